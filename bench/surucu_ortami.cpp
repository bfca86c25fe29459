// Entry of the benchmark build of the program: fills the POSIX drive table from
// SENVAR_BENCH_SURUCULER, then runs the program's own main unchanged.
//
//   SENVAR_BENCH_SURUCULER="E=/path/to/folder;F=/other/folder"
//
// makes each letter a removable drive whose root is the folder.

#include "platform/posix/surucu_tablosu.hpp"

#include <cstdlib>
#include <string_view>

#undef main

int senvarAsilMain(int argc, char** argv);

int main(int argc, char** argv) {
  char const* deger = std::getenv("SENVAR_BENCH_SURUCULER");
  std::string_view kalan = deger ? deger : "";
  while (!kalan.empty()) {
    auto const son = kalan.find(';');
    std::string_view const girdi = kalan.substr(0, son);
    kalan = son == std::string_view::npos ? std::string_view{} : kalan.substr(son + 1);
    if (girdi.size() > 2 && girdi[1] == '=') {
      platform::surucuEkle(girdi[0], std::string(girdi.substr(2)), platform::SurucuTuru::cikarilabilir);
    }
  }
  return senvarAsilMain(argc, argv);
}

// The Windows path rules: cleaning is idempotent, an outside path joined under a root never climbs
// out of it, and the small readers never fail on any text.

#include "temel/kokler.hpp"
#include "temel/winyol.hpp"
#include "gerekli.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool ayiriciMi(char c) { return c == '\\' || c == '/'; }

// True when `yol` is `kok` itself or lies below it.
bool altindaMi(std::string_view yol, std::string_view kok) {
  if (yol == kok) return true;
  if (!yol.starts_with(kok)) return false;
  return kok.ends_with('\\') || yol[kok.size()] == '\\';
}

// True when an element of the cleaned relative path climbs ("..") or stays ("." or empty).
bool tirmanirMi(std::string_view temiz) { return temiz == ".." || temiz.starts_with("..\\"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* veri, std::size_t boyut) {
  std::string_view const yol(reinterpret_cast<char const*>(veri), boyut);

  std::string const temiz = temizle(yol);
  GEREKLI(temizle(temiz) == temiz);
  // What is checked is what is opened: the routes refuse a control byte (a NUL above all) in the
  // text as it came, and cleaning and the base name never bring one in, so neither what is checked
  // nor what is opened holds one.
  if (!denetimKarakteriVarMi(yol)) {
    GEREKLI(!denetimKarakteriVarMi(temiz));
    GEREKLI(!denetimKarakteriVarMi(tabanAdi(yol)));
  }
  GEREKLI(!temiz.empty());
  GEREKLI(temiz.find('/') == std::string::npos);

  std::string_view const hacim = hacimAdi(yol);
  GEREKLI(yol.starts_with(hacim));
  std::string_view const uz = uzanti(yol);
  GEREKLI(yol.ends_with(uz));
  GEREKLI(uz.empty() || (uz.front() == '.' && uz.find_first_of("\\/") == std::string_view::npos));
  std::string const taban = tabanAdi(yol);
  GEREKLI(!taban.empty());
  GEREKLI(taban == "\\" || taban.find_first_of("\\/") == std::string::npos);
  // A base name is its own base name, unless it reads as a volume ("c:" of "a\..\c:").
  if (hacimAdi(taban).empty()) GEREKLI(tabanAdi(taban) == taban);

  // A name from outside, reduced to its base name, lands in the drive's root folder.
  std::string const hedef = yolBirlestir("E:", taban);
  GEREKLI(hedef == "E:\\" || hedef == "E:\\" + taban);

  // An outside relative path that does not itself start by climbing stays below every root.
  static std::array<std::string_view, 5> const kokler{"C:\\CNC", "C:\\", "\\\\pc\\pay\\cnc", "D:/a/b/", "/srv/cnc"};
  bool const goreliMi = hacim.empty() && (yol.empty() || !ayiriciMi(yol.front()));
  for (auto const kok : kokler) {
    std::string const temizKok = temizle(kok);
    std::string const birlesik = yolBirlestir(kok, yol);
    GEREKLI(hacimAdi(birlesik) == hacimAdi(temizKok));
    if (goreliMi && !tirmanirMi(temiz)) GEREKLI(altindaMi(birlesik, temizKok));
    // Whatever the path, the root test admits only what lies below the root.
    if (kokIzinliMi(temiz, {std::string(kok)})) {
      std::string kucukKok = temizKok;
      while (!kucukKok.empty() && kucukKok.back() == '\\') kucukKok.pop_back();
      GEREKLI(temiz.size() >= kucukKok.size() + 1);
      std::string_view kalan = std::string_view(temiz).substr(kucukKok.size() + 1);
      GEREKLI(!tirmanirMi(kalan) && kalan.find("\\..\\") == std::string_view::npos && !kalan.ends_with("\\.."));
    }
  }
  aygitYoluMu(yol);
  aygitYoluMu(temiz);
  return 0;
}

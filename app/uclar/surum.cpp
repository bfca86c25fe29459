#include "uclar/surum.hpp"

#include "http/yanit_bicimleri.hpp"

#include <cstdint>

#ifndef SENVAR_SURUM
#error "SENVAR_SURUM comes from project() in CMakeLists.txt"
#endif

namespace {

// What the web application's requests and answers look like; raised when a route or an answer
// changes in a way an existing caller would notice.
constexpr std::int64_t apiSurumu = 2;

}  // namespace

std::string_view programSurumu() { return SENVAR_SURUM; }

Beklenen<void> surumSun(Nesil&, Istek&, Yanit& yanit) {
  return yazJSON(yanit, 200, [](JsonYazici& y) {
    y.nesneBasla();
    y.anahtar("ad");
    y.metin("Senvar Dosya Sunucusu");
    y.anahtar("surum");
    y.metin(programSurumu());
    y.anahtar("api");
    y.tamsayi(apiSurumu);
    y.nesneBitir();
  });
}

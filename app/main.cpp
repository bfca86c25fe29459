#include "config.hpp"
#include "log.hpp"
#include "platform.hpp"
#include "sunucu.hpp"

#include <cstdio>
#include <cstdlib>

int main() {
  platform::hataModunuAyarla();
  platform::cikisHazirla();
  sunucu& s = proxySunucu();
  s.token = yeniToken();

  auto [cfg, varMi, hata] = configOku();
  if (hata) logYaz("ayar okunamadı, varsayılanlar kullanılıyor: " + platform::hataMetni(hata));
  if (!varMi) {
    if (auto yazmaHatasi = configYaz(cfg)) logYaz("ayar yazılamadı: " + platform::hataMetni(yazmaHatasi));
  }
  if (auto baslatmaHatasi = s.ilkBaslat(cfg)) logYaz("sunucu başlatılamadı: " + baslatmaHatasi.Metin);

  platform::cikisBekle();
  // Quitting ends the process at once: nothing is stopped or written first.
  std::fflush(stderr);
  std::_Exit(0);
}

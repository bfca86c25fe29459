#include "program/komut_satiri.hpp"

#include "ayarlar/autostart.hpp"
#include "ayarlar/config.hpp"
#include "platform/platform.hpp"
#include "temel/log.hpp"

#include <string_view>

KomutSatiri komutSatiriniCoz(std::span<char const* const> argumanlar) {
  constexpr std::string_view secenek = "--windows-acilis=";
  KomutSatiri k;
  for (char const* arguman : argumanlar) {
    std::string_view const a = arguman ? arguman : "";
    if (a == std::string(secenek) + "1") {
      k.WindowsAcilis = true;
    } else if (a == std::string(secenek) + "0") {
      k.WindowsAcilis = false;
    } else {
      k.Bilinmeyen = a;
      break;
    }
  }
  return k;
}

int windowsAcilisiniKaydet(bool acik) {
  int kod = cikisTamam;
  auto [cfg, varMi, hata] = configOku();
  if (hata && varMi) {
    logYaz("ayar dosyası okunamadı, dokunulmadı: " + platform::hataMetni(hata));
    kod = cikisAyarCozulemedi;
  } else {
    cfg.WindowsAcilis = acik;
    if (auto yazmaHatasi = hata ? hata : configYaz(cfg)) {
      logYaz("ayar yazılamadı: " + platform::hataMetni(yazmaHatasi));
      kod = cikisAyarYazilamadi;
    }
  }
  if (auto kayitHatasi = otomatikBaslatAyarla(acik)) {
    logYaz("Windows açılış ayarı yapılamadı: " + platform::hataMetni(kayitHatasi));
    if (kod == cikisTamam) kod = cikisKayitYapilamadi;
  }
  return kod;
}

#include "program/komut_satiri.hpp"

#include "config/autostart.hpp"
#include "config/config.hpp"
#include "platform/platform.hpp"
#include "temel/log.hpp"

#include <string_view>

#ifndef SENVAR_SURUM
#error "SENVAR_SURUM comes from project() in CMakeLists.txt"
#endif

KomutSatiri komutSatiriniCoz(std::span<char const* const> argumanlar) {
  constexpr std::string_view secenek = "--windows-acilis=";
  KomutSatiri k;
  for (char const* arguman : argumanlar) {
    std::string_view const a = arguman ? arguman : "";
    if (a == std::string(secenek) + "1") {
      k.WindowsAcilis = true;
    } else if (a == std::string(secenek) + "0") {
      k.WindowsAcilis = false;
    } else if (a == "--help" || a == "-h" || a == "/?") {
      k.Yardim = true;
    } else if (a == "--version") {
      k.Surum = true;
    } else {
      k.Bilinmeyen = a;
      break;
    }
  }
  return k;
}

std::string yardimMetni() {
  return "Senvar Dosya Sunucusu " SENVAR_SURUM "\n"
         "\n"
         "Kullanım: senvar-dosya-sunucusu.exe [seçenek]\n"
         "\n"
         "Seçeneksiz başlatılınca bildirim alanında (tepside) çalışır ve ayarlardaki adreste\n"
         "dinler (ilk çalıştırmada 127.0.0.1:7777).\n"
         "\n"
         "  --windows-acilis=1  Windows açılışında başlatmayı açar (ayar dosyasına ve Run\n"
         "                      kaydına yazar) ve çıkar\n"
         "  --windows-acilis=0  Windows açılışında başlatmayı kapatır ve çıkar\n"
         "  --help              bu metni gösterir ve çıkar\n"
         "  --version           sürümü gösterir ve çıkar\n"
         "\n"
         "Ayar dosyası: %APPDATA%\\Senvar\\file-server.json\n"
         "Günlük:       %LOCALAPPDATA%\\Senvar\\file-server.log\n";
}

std::string surumMetni() { return "Senvar Dosya Sunucusu " SENVAR_SURUM "\n"; }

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

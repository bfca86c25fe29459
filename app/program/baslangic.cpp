#include "program/baslangic.hpp"

#include "ayarlar/config.hpp"
#include "platform/platform.hpp"
#include "temel/durum_metni.hpp"
#include "temel/log.hpp"
#include "temel/winyol.hpp"

#include <thread>

Baslangic baslangicYap(sunucu& s) {
  auto [cfg, varMi, hata] = configOku();
  if (hata) logYaz("ayar okunamadı, varsayılanlar kullanılıyor: " + platform::hataMetni(hata));
  if (!varMi) {
    if (auto yazmaHatasi = configYaz(cfg)) logYaz("ayar yazılamadı: " + platform::hataMetni(yazmaHatasi));
  }
  Baslangic sonuc{calisiyorMetni(cfg.Dinle), !varMi};
  std::string const dinle = cfg.Dinle;
  if (auto baslatmaHatasi = s.ilkBaslat(std::move(cfg))) {
    logYaz("sunucu başlatılamadı: " + baslatmaHatasi.Metin);
    sonuc.IlkMetin = baslatilamadiMetni(dinle);
    sonuc.SayfayiAc = true;
  }
  return sonuc;
}

void logDosyasiniBaslat() {
  // Without a console the lines would be lost; a file that cannot be had changes nothing else.
  auto ayarYolu = configYolu();
  if (!ayarYolu) return;
  std::string const klasor = ayarYolu->substr(0, ayarYolu->size() - tabanAdi(*ayarYolu).size());
  if (platform::klasorOlustur(klasor)) return;
  logDosyasiAc(yolBirlestir(klasor, "file-server.log"));
}

void ayarSayfasiniGecikmeliAc(sunucu& s, std::function<void(std::string const&)> ac,
                              std::chrono::milliseconds gecikme) {
  std::thread([&s, ac = std::move(ac), gecikme] {
    std::this_thread::sleep_for(gecikme);
    ac(s.ayarURL());
  }).detach();
}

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
  std::string const ayarKlasoru =
      ayarYolu ? ayarYolu->substr(0, ayarYolu->size() - tabanAdi(*ayarYolu).size()) : std::string();
  std::string const yerel = platform::ortamDegiskeni("LOCALAPPDATA");
  std::string const klasor = yerel.empty() ? ayarKlasoru : yolBirlestir(yerel, "Senvar");
  if (klasor.empty() || platform::klasorOlustur(klasor)) return;
  std::string const yol = yolBirlestir(klasor, logDosyasiAdi);
  if (!ayarKlasoru.empty()) eskiLoguTasi(ayarKlasoru, klasor);
  logDosyasiAc(yol);
}

void eskiLoguTasi(std::string const& eskiKlasor, std::string const& klasor) {
  for (char const* ad : {logDosyasiAdi, "file-server.log.1"}) {
    std::string const eski = yolBirlestir(eskiKlasor, ad), yeni = yolBirlestir(klasor, ad);
    if (eski == yeni || !platform::durum(eski)) continue;
    // A log already in the new place is never replaced: the old one then stays where it is.
    auto const hedef = platform::durum(yeni);
    if (!hedef && platform::bulunamadiMi(hedef.error())) platform::tasi(eski, yeni);
  }
}

void ayarSayfasiniGecikmeliAc(sunucu& s, std::function<void(std::string const&)> ac,
                              std::chrono::milliseconds gecikme) {
  std::thread([&s, ac = std::move(ac), gecikme] {
    std::this_thread::sleep_for(gecikme);
    ac(s.ayarURL());
  }).detach();
}

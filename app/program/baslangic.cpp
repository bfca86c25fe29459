#include "program/baslangic.hpp"

#include "config/config.hpp"
#include "platform/dinleyici_secenegi.hpp"
#include "platform/platform.hpp"
#include "temel/adres.hpp"
#include "temel/durum_metni.hpp"
#include "temel/log.hpp"
#include "temel/winyol.hpp"

#include <thread>

namespace {

// Starts `s` on `cfg`, trying an address in use again until `bekleme` has passed: an upgrade or a
// quick stop and start finds the copy before still ending. Logged once.
MetinliHata kullanimdaysaBekleyerekBaslat(sunucu& s, Config const& cfg, std::chrono::milliseconds bekleme) {
  auto const son = std::chrono::steady_clock::now() + bekleme;
  MetinliHata hata = s.ilkBaslat(cfg);
  if (!hata || !platform::adresKullanimdaMi(hata.Kod) || bekleme.count() <= 0) return hata;
  logYaz("adres kullanımda, yeniden deneniyor: " + cfg.Dinle);
  while (hata && platform::adresKullanimdaMi(hata.Kod) && std::chrono::steady_clock::now() < son) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hata = s.ilkBaslat(cfg);
  }
  return hata;
}

}  // namespace

std::string baskaOturumMetni(platform::BaskaOturumdakiDinleyen const& d, std::string_view dinle) {
  std::string const kim = d.BuProgramMi ? "bu program" : "bir program (süreç " + std::to_string(d.Surec) + ")";
  return "adresi başka bir Windows oturumundaki " + kim + " kullanıyor (oturum " + std::to_string(d.Oturum) +
         "): " + std::string(dinle);
}

Baslangic baslangicYap(sunucu& s, std::chrono::milliseconds kullanimdaBekleme) {
  // This is the user's only instance and nothing has been saved yet: a leftover is a kill's.
  configArtiklariniSil();
  auto [cfg, varMi, hata] = configOku();
  if (hata) logYaz("ayar okunamadı, varsayılanlar kullanılıyor: " + platform::hataMetni(hata));
  if (!varMi) {
    if (auto yazmaHatasi = configYaz(cfg)) logYaz("ayar yazılamadı: " + platform::hataMetni(yazmaHatasi));
  }
  Baslangic sonuc{calisiyorMetni(cfg.Dinle), !varMi};
  if (auto baslatmaHatasi = kullanimdaysaBekleyerekBaslat(s, cfg, kullanimdaBekleme)) {
    logYaz("sunucu başlatılamadı: " + baslatmaHatasi.Metin);
    if (platform::adresKullanimdaMi(baslatmaHatasi.Kod)) {
      if (auto nokta = dinlemeNoktasi(cfg.Dinle)) {
        if (auto sahibi = platform::baskaOturumdakiDinleyen(*nokta)) logYaz(baskaOturumMetni(*sahibi, cfg.Dinle));
      }
    }
    sonuc.IlkMetin = baslatilamadiMetni(cfg.Dinle);
    sonuc.SayfayiAc = true;
    // The page must not open at the address that another program holds: its token would go there.
    if (auto yedek = s.ayarlariYedekteSun()) {
      logYaz("ayar sayfası geçici adreste sunuluyor: " + *yedek);
    } else {
      logYaz("ayar sayfası için adres açılamadı: " + yedek.error().Metin);
    }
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
    if (eski == yeni || !platform::dosyaDurumu(eski)) continue;
    // A log already in the new place is never replaced: the old one then stays where it is.
    auto const hedef = platform::dosyaDurumu(yeni);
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

#include "program/baslangic.hpp"

#include "config/config.hpp"
#include "http/dinleyici.hpp"
#include "platform/dinleyici_secenegi.hpp"
#include "program/port_engeli.hpp"
#include "platform/platform.hpp"
#include "temel/adres.hpp"
#include "temel/durum_metni.hpp"
#include "temel/log.hpp"
#include "temel/winyol.hpp"

#include <optional>
#include <thread>
#include <vector>

namespace {

struct Engel {
  PortEngeliTuru Tur = PortEngeliTuru::diger;
  platform::PortDinleyeni Dinleyen;
};

// What stands in the way of listening on `dinle`, from the failure and the table of listeners.
Engel engelBul(MetinliHata const& hata, std::string const& dinle) {
  Engel e;
  bool const kullanimda = platform::adresKullanimdaMi(hata.Kod);
  bool const reddedildi = platform::erisimReddiMi(hata.Kod);
  if (kullanimda || reddedildi) {
    if (auto nokta = dinlemeNoktasi(dinle)) e.Dinleyen = platform::portuDinleyen(*nokta);
  }
  e.Tur = portEngeliTuru(kullanimda, reddedildi, e.Dinleyen);
  return e;
}

// A free address to suggest on the listen address's host: a few usual ports, then the ones after
// the configured port.
std::optional<std::string> bosAdresOner(std::string const& dinle) {
  auto const parcalar = adresBol(dinle);
  if (!parcalar) return std::nullopt;
  std::string const host = parcalar->Host == "localhost" ? "localhost" : "127.0.0.1";
  long const port = tamsayiCoz(parcalar->Port).value_or(0);
  std::vector<long> adaylar = {7777, 7778, 7779, 8777, 9777};
  for (long p = port + 1; p <= port + 10 && p <= 65535; ++p) adaylar.push_back(p);
  for (long const p : adaylar) {
    if (p == port || p < 1024) continue;
    std::string const aday = host + ":" + std::to_string(p);
    if (dinlenebilirMi(aday)) return aday;
  }
  return std::nullopt;
}

// Starts `s` on `cfg`, trying an address in use again until `bekleme` has passed: an upgrade or a
// quick stop and start finds the copy before still ending. Logged once. A port that Windows
// reserved is not tried again: nothing frees it.
MetinliHata kullanimdaysaBekleyerekBaslat(sunucu& s, Config const& cfg, std::chrono::milliseconds bekleme) {
  auto const son = std::chrono::steady_clock::now() + bekleme;
  MetinliHata hata = s.ilkBaslat(cfg);
  if (!hata || !platform::adresKullanimdaMi(hata.Kod) || bekleme.count() <= 0) return hata;
  if (engelBul(hata, cfg.Dinle).Tur == PortEngeliTuru::ayrilmis) return hata;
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

Baslangic baslangicYap(sunucu& s, std::chrono::milliseconds kullanimdaBekleme, YenidenDenemePlani plan) {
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
    Engel const engel = engelBul(baslatmaHatasi, cfg.Dinle);
    if (engel.Tur == PortEngeliTuru::kullanimda) {
      if (auto nokta = dinlemeNoktasi(cfg.Dinle)) {
        if (auto sahibi = platform::baskaOturumdakiDinleyen(*nokta)) logYaz(baskaOturumMetni(*sahibi, cfg.Dinle));
      }
    }
    std::optional<std::string> const oneri =
        engel.Tur == PortEngeliTuru::kullanimda ? std::nullopt : bosAdresOner(cfg.Dinle);
    sonuc.IlkMetin = baslatilamadiMetni(cfg.Dinle);
    if (engel.Tur == PortEngeliTuru::ayrilmis) {
      sonuc.IlkMetin = ayrilmisPortMetni(cfg.Dinle);
      logYaz("Windows bu portu ayırmış, yeniden denenmiyor; başka bir port seçilmeli" +
             (oneri ? " (örneğin " + *oneri + ")" : std::string()) + ": " + cfg.Dinle);
    }
    sonuc.SayfayiAc = true;
    // The page must not open at the address that another program holds: its token would go there.
    if (auto yedek = s.ayarlariYedekteSun()) {
      logYaz("ayar sayfası geçici adreste sunuluyor: " + *yedek);
    } else {
      logYaz("ayar sayfası için adres açılamadı: " + yedek.error().Metin);
    }
    s.yedekDurumuAyarla(sonuc.IlkMetin,
                        portEngeliAciklamasi(engel.Tur, cfg.Dinle, engel.Dinleyen, platform::hataMetni(baslatmaHatasi.Kod), oneri));
    // Another program's hold ends by itself; the program then moves there without a click.
    if (engel.Tur == PortEngeliTuru::kullanimda) s.adresiYenidenDene(plan);
  }
  return sonuc;
}

std::string logDosyasiniBaslat() {
  // Without a console the lines would be lost; a file that cannot be had changes nothing else.
  auto ayarYolu = configYolu();
  std::string const ayarKlasoru =
      ayarYolu ? ayarYolu->substr(0, ayarYolu->size() - tabanAdi(*ayarYolu).size()) : std::string();
  std::string const yerel = platform::ortamDegiskeni("LOCALAPPDATA");
  std::string const klasor = yerel.empty() ? ayarKlasoru : yolBirlestir(yerel, "Senvar");
  if (klasor.empty() || platform::klasorOlustur(klasor)) return {};
  std::string const yol = yolBirlestir(klasor, logDosyasiAdi);
  if (!ayarKlasoru.empty()) eskiLoguTasi(ayarKlasoru, klasor);
  if (logDosyasiAc(yol)) return {};
  return yol;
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

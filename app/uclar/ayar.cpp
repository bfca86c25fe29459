#include "uclar/ayar.hpp"

#include "config/autostart.hpp"
#include "config/config.hpp"
#include "config/dogrula.hpp"
#include "http/dinleyici.hpp"
#include "http/is_havuzu.hpp"
#include "http/yanit_bicimleri.hpp"
#include "platform/platform.hpp"
#include "temel/adres.hpp"
#include "temel/durum_metni.hpp"
#include "temel/gomulu.hpp"
#include "temel/log.hpp"
#include "uclar/everything_yoklama.hpp"
#include "uclar/nesil.hpp"

#include <boost/url/parse.hpp>

#include <optional>
#include <vector>

namespace {

// Only this much of a save's body is read; a value that has not ended by then is refused.
constexpr std::size_t kaydetGovdeSiniri = 64 * 1024;

constexpr std::string_view tokenBasligi = "X-Ayar-Token";

struct KayitSonucu {
  unsigned Durum = 200;
  std::string Hata;
  bool AdresDegisti = false;
};

// The blocking part of a save, on the pool.
KayitSonucu kaydetmeAdimlari(Nesil& nesil, Config& yeni) {
  if (auto hata = dogrula(yeni)) return {400, hata.Metin};

  // One save at a time from here on: two saves never interleave their file and registry writes,
  // and their restarts are queued in the same order.
  KayitBaglantilari& kayit = *nesil.Kayit;
  std::lock_guard sira(kayit.Sira);
  // Another spelling of the same socket counts as a change: the trial then meets the open
  // listener and the save is refused, rather than failing at the restart.
  // On the settings-only listener every address is a change: the one that could not be opened
  // is tried again before the page is told to stay.
  bool const degisti = yeni.Dinle != nesil.Dinlenen;
  if (degisti && !dinlenebilirMi(yeni.Dinle)) return {409, portAcilamadiMetni(yeni.Dinle)};

  if (auto hata = configYaz(yeni)) logYaz("ayar dosyaya yazılamadı: " + platform::hataMetni(hata));
  if (auto hata = otomatikBaslatAyarla(yeni.WindowsAcilis)) {
    logYaz("Windows açılış ayarı yapılamadı: " + platform::hataMetni(hata));
  }
  kayit.durumAyarla(calisiyorMetni(yeni.Dinle));
  if (kayit.Sirala) kayit.Sirala(yeni);
  return {200, {}, degisti};
}

// The answer to a settings link without this run's token: most often a bookmark, or a tab the
// browser restored, from an earlier start. It names no address and repeats nothing of the request.
constexpr std::string_view eskiBaglantiHTML = R"(<!doctype html>
<html lang="tr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>Senvar Dosya Sunucusu — Eski bağlantı</title>
<style>
  :root { --bg: #f5f6f8; --kart: #ffffff; --yazi: #1f2328; --soluk: #6b7280; --cizgi: #d8dce3; }
  @media (prefers-color-scheme: dark) {
    :root { --bg: #15171c; --kart: #1d2028; --yazi: #e6e8ec; --soluk: #9aa1ad; --cizgi: #333845; color-scheme: dark; }
  }
  body { margin: 0; background: var(--bg); color: var(--yazi);
         font: 14px/1.5 "Segoe UI", system-ui, sans-serif; }
  main { max-width: 520px; margin: 32px auto; padding: 0 16px; }
  .kart { background: var(--kart); border: 1px solid var(--cizgi); border-radius: 10px; padding: 20px; }
  h1 { font-size: 18px; margin: 0 0 8px; }
  p { margin: 8px 0 0; }
  .soluk { color: var(--soluk); }
</style>
</head>
<body>
<main><div class="kart">
<h1>Bu ayar bağlantısı eski</h1>
<p>Bu bağlantı Senvar Dosya Sunucusu'nun daha önceki bir açılışına ait. Program her açılışta ayar sayfası için yeni bir bağlantı verir; eski bağlantılar (yer imleri, tarayıcının yeniden açtığı sekmeler) artık çalışmaz.</p>
<p>Ayar sayfasını açmak için ekranın sağ altındaki bildirim alanında Senvar Dosya Sunucusu simgesine tıklayın ve menüden <b>"Ayarlar"</b> seçeneğini seçin.</p>
<p class="soluk">Bu sekmeyi kapatabilirsiniz.</p>
</div></main>
</body>
</html>
)";

// One probe as both Everything routes write it.
void yoklamaYaz(JsonYazici& y, EverythingYoklamasi const& s) {
  y.nesneBasla();
  y.anahtar("adres");
  y.metin(s.Adres);
  y.anahtar("durum");
  y.metin(yoklamaSonucuAdi(s.Yanitlayan));
  y.anahtar("sureMs");
  y.tamsayi(s.SureMs);
  y.anahtar("mesaj");
  y.metin(s.Mesaj);
  y.nesneBitir();
}

}  // namespace

bool tokenEsitMi(std::string_view token, std::string_view sunulan) {
  // The loop runs over the token's own length whatever is presented, and differences are
  // gathered rather than acted on, so the time taken tells nothing about where they are.
  volatile unsigned char fark = token.empty() || sunulan.size() != token.size() ? 1 : 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    unsigned char const s = i < sunulan.size() ? static_cast<unsigned char>(sunulan[i]) : 0;
    fark = static_cast<unsigned char>(fark | (static_cast<unsigned char>(token[i]) ^ s));
  }
  return fark == 0;
}

std::string ayarAdresi(std::string_view dinle, std::string_view token) {
  return "http://" + std::string(dinle) + "/ayar?t=" + std::string(token);
}

bool yetkiliIstek(Nesil const& nesil, Istek const& istek) { return hostIzinliMi(istek.host(), nesil.Dinlenen); }

bool ayarSayfasiKorumasi(Nesil const& nesil, Istek const& istek, Yanit&) { return yetkiliIstek(nesil, istek); }

bool ayarApiKorumasi(Nesil const& nesil, Istek const& istek, Yanit&) {
  auto const baslik = istek.baslik().find(tokenBasligi);
  std::string_view const sunulan =
      baslik == istek.baslik().end() ? std::string_view{} : std::string_view(baslik->value());
  return yetkiliIstek(nesil, istek) && tokenEsitMi(nesil.Token, sunulan);
}

Beklenen<void> ayarSayfa(Nesil& nesil, Istek& istek, Yanit& yanit) {
  auto& b = yanit.basliklar();
  if (!tokenEsitMi(nesil.Token, ilkDeger(istek.sorgu(), "t"))) {
    b.set(http::field::content_type, "text/html; charset=utf-8");
    b.set(http::field::cache_control, "no-store");
    b.set("X-Content-Type-Options", "nosniff");
    // Inline style only: the page runs nothing and loads nothing.
    b.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    co_await yanit.gonder(403, eskiBaglantiHTML);
    co_return;
  }
  b.set(http::field::content_type, "text/html; charset=utf-8");
  b.set(http::field::cache_control, "no-store");
  b.set("Content-Security-Policy", "default-src 'self' 'unsafe-inline'");
  co_await yanit.gonder(200, ayarHTML());
}

Beklenen<void> ayarApi(Nesil& nesil, Istek&, Yanit& yanit) {
  return yazJSON(yanit, 200, [&nesil](JsonYazici& y) { configJsonaYaz(y, nesil.Cfg); });
}

Beklenen<void> kaydet(Nesil& nesil, Istek& istek, Yanit& yanit) {
  // The new settings start from zero values, not from the defaults: what the page leaves out
  // stays empty and is caught by the validation.
  Config yeni;
  // A broken body is decoded as far as it came: a value complete before the break still counts.
  auto const govde = co_await istek.sinirliOku(kaydetGovdeSiniri, ButceTuru::ayar);
  if (govde.ButceYok) {
    co_await yazHata(yanit, 503, "sunucu meşgul");
    co_return;
  }
  if (jsonIlkDegeriniCoz(govde.Metin, configAlanlari(yeni))) {
    co_await yazHata(yanit, 400, "geçersiz istek");
    co_return;
  }

  KayitSonucu const sonuc = co_await havuzda(nesil.Havuz, [&nesil, &yeni] { return kaydetmeAdimlari(nesil, yeni); });
  if (sonuc.Durum != 200) {
    co_await yazHata(yanit, sonuc.Durum, sonuc.Hata);
    co_return;
  }
  std::string const yeniAdres = sonuc.AdresDegisti ? ayarAdresi(yeni.Dinle, nesil.Token) : std::string();
  co_await yazJSON(yanit, 200, [&yeniAdres](JsonYazici& y) {
    y.nesneBasla();
    y.anahtar("ok");
    y.mantiksal(true);
    if (!yeniAdres.empty()) {
      y.anahtar("yeniAdres");
      y.metin(yeniAdres);
    }
    y.nesneBitir();
  });
  // The restart closes every connection, this one too: the answer goes out first.
  if (nesil.Kayit->Zamanla) nesil.Kayit->Zamanla();
}

Beklenen<void> durumSun(Nesil& nesil, Istek&, Yanit& yanit) {
  SunucuDurumu const d = nesil.Kayit->durumOku();
  bool const gecici = nesil.YalnizcaAyar;
  std::string const yeniAdres = gecici && d.Sunuluyor ? ayarAdresi(d.Dinle, nesil.Token) : std::string();
  return yazJSON(yanit, 200, [&](JsonYazici& y) {
    y.nesneBasla();
    y.anahtar("durum");
    y.metin(d.Metin);
    y.anahtar("aciklama");
    y.metin(gecici && !d.Sunuluyor ? d.Aciklama : std::string());
    y.anahtar("gecici");
    y.mantiksal(gecici);
    if (!d.Log.empty()) {
      y.anahtar("log");
      y.metin(d.Log);
    }
    if (!yeniAdres.empty()) {
      y.anahtar("yeniAdres");
      y.metin(yeniAdres);
    }
    y.nesneBitir();
  });
}

Beklenen<void> everythingSina(Nesil& nesil, Istek& istek, Yanit& yanit) {
  auto const& sorgu = istek.sorgu();
  if (sorgu.find("adres") == sorgu.end()) {
    EverythingYoklamasi const sonuc = co_await everythingYokla(nesil.Giden, nesil.Hedef);
    co_await yazJSON(yanit, 200, [&sonuc](JsonYazici& y) { yoklamaYaz(y, sonuc); });
    co_return;
  }
  std::string adres = ilkDeger(sorgu, "adres");
  if (MetinliHata const hata = everythingAdresiDogrula(adres)) {
    co_await yazHata(yanit, 400, hata.Metin);
    co_return;
  }
  // The check has parsed the same text already.
  auto const url = boost::urls::parse_uri_reference(adres);
  if (!url) {
    co_await yazHata(yanit, 400, url.error().message());
    co_return;
  }
  EverythingYoklamasi const sonuc = co_await everythingYokla(nesil.Giden, *url);
  co_await yazJSON(yanit, 200, [&sonuc](JsonYazici& y) { yoklamaYaz(y, sonuc); });
}

Beklenen<void> everythingBul(Nesil& nesil, Istek&, Yanit& yanit) {
  std::vector<EverythingYoklamasi> denenenler;
  std::optional<std::string> bulunan;
  for (auto const& adres : aranacakAdresler(nesil.Hedef.buffer())) {
    denenenler.push_back(co_await everythingYokla(nesil.Giden, adres));
    if (denenenler.back().Yanitlayan == YoklamaSonucu::tamam) {
      bulunan = denenenler.back().Adres;
      break;
    }
  }
  co_await yazJSON(yanit, 200, [&](JsonYazici& y) {
    y.nesneBasla();
    y.anahtar("adres");
    if (bulunan)
      y.metin(*bulunan);
    else
      y.bos();
    y.anahtar("denenenler");
    y.diziBasla();
    for (auto const& s : denenenler) yoklamaYaz(y, s);
    y.diziBitir();
    y.nesneBitir();
  });
}

// The settings routes of the server instance: the page at "/ayar" and the API below "/ayar/api/",
// with their Host and token guards, the save sequence and the delayed restart.

#include "program/sunucu.hpp"

#include "temel/adres.hpp"
#include "ayarlar/autostart.hpp"
#include "ayarlar/dogrula.hpp"
#include "temel/gomulu.hpp"
#include "http/is_havuzu.hpp"
#include "http/yanit_bicimleri.hpp"
#include "temel/json_oku.hpp"
#include "temel/log.hpp"
#include "platform/platform.hpp"
#include "program/tray.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>

namespace {

// Only this much of a save's body is read; a value that has not ended by then is refused.
constexpr std::size_t kaydetGovdeSiniri = 64 * 1024;

constexpr auto uygulamaGecikmesi = std::chrono::milliseconds(300);

constexpr std::string_view tokenBasligi = "X-Ayar-Token";

std::string portAcilamadi(std::string_view dinle) {
  return "port " + std::string(dinle) + " açılamadı (başka bir program kullanıyor olabilir)";
}

// Opens a listener on the address and closes it again: can the restart listen there?
bool denemeDinle(std::string const& dinle) {
  auto nokta = dinlemeNoktasi(dinle);
  if (!nokta) return false;
  asio::io_context io;
  asio::ip::tcp::acceptor ln(io);
  if (platform::dinleyiciAc(ln, *nokta)) return false;
  error_code yoksay;
  ln.close(yoksay);
  return true;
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

struct sunucu::KayitSonucu {
  unsigned Durum = 200;
  std::string Hata;
  bool AdresDegisti = false;
};

bool sunucu::yetkiliIstek(Istek const& istek) {
  std::string dinle;
  {
    std::lock_guard kilit(mu);
    dinle = cfg.Dinle;
  }
  return hostIzinliMi(istek.host(), dinle);
}

asio::awaitable<void> sunucu::ayarSayfa(Istek& istek, Yanit& yanit) {
  if (istek.yontem() != "GET") {
    co_await hataYaz(yanit, 405, "yalnızca GET");
    co_return;
  }
  bool const yetkili = co_await havuzda([&] { return yetkiliIstek(istek); });
  std::string const sunulan = ilkDeger(istek.sorgu(), "t");
  if (!yetkili || !tokenEsitMi(token, sunulan)) {
    co_await hataYaz(yanit, 403, "yetkisiz");
    co_return;
  }
  auto& b = yanit.basliklar();
  b.set(http::field::content_type, "text/html; charset=utf-8");
  b.set(http::field::cache_control, "no-store");
  b.set("Content-Security-Policy", "default-src 'self' 'unsafe-inline'");
  co_await yanit.gonder(200, ayarHTML());
}

asio::awaitable<void> sunucu::ayarApi(Istek& istek, Yanit& yanit) {
  bool const yetkili = co_await havuzda([&] { return yetkiliIstek(istek); });
  auto const baslik = istek.baslik().find(tokenBasligi);
  std::string_view const sunulan =
      baslik == istek.baslik().end() ? std::string_view{} : std::string_view(baslik->value());
  if (!yetkili || !tokenEsitMi(token, sunulan)) {
    co_await hataYaz(yanit, 403, "yetkisiz");
    co_return;
  }
  std::string const& yol = istek.yol();
  if (yol == "/ayar/api/config") {
    if (istek.yontem() != "GET") {
      co_await hataYaz(yanit, 405, "yalnızca GET");
      co_return;
    }
    Config const gecerli = co_await havuzda([&] {
      std::lock_guard kilit(mu);
      return cfg;
    });
    co_await yazJSON(yanit, 200, [&](JsonYazici& y) { configJsonaYaz(y, gecerli); });
  } else if (yol == "/ayar/api/kaydet") {
    if (istek.yontem() != "POST") {
      co_await hataYaz(yanit, 405, "yalnızca POST");
      co_return;
    }
    co_await kaydet(istek, yanit);
  } else {
    co_await hataYaz(yanit, 404, "404 page not found");
  }
}

asio::awaitable<void> sunucu::kaydet(Istek& istek, Yanit& yanit) {
  // The new settings start from zero values, not from the defaults: what the page leaves out
  // stays empty and is caught by the validation.
  Config yeni;

  std::string govde(kaydetGovdeSiniri, '\0');
  std::size_t okunan = 0;
  while (okunan < govde.size()) {
    auto parca = co_await istek.govdeOku(asio::buffer(govde.data() + okunan, govde.size() - okunan));
    // A broken body is decoded as far as it came: a value complete before the break still counts.
    if (!parca || *parca == 0) break;
    okunan += *parca;
  }
  govde.resize(okunan);

  std::array<JsonAlani, 5> const alanlar{{
      {"dinle", [&](auto const& d) { return jsonMetinOku(d, yeni.Dinle); }},
      {"everything", [&](auto const& d) { return jsonMetinOku(d, yeni.Everything); }},
      {"izinliKoken", [&](auto const& d) { return jsonMetinOku(d, yeni.IzinliKoken); }},
      {"kokler", [&](auto const& d) { return jsonMetinListesiOku(d, yeni.Kokler); }},
      {"windowsAcilis", [&](auto const& d) { return jsonMantiksalOku(d, yeni.WindowsAcilis); }},
  }};
  if (jsonIlkDegeriniCoz(govde, alanlar)) {
    co_await yazHata(yanit, 400, "geçersiz istek");
    co_return;
  }

  KayitSonucu const sonuc = co_await havuzda([&] { return kaydetmeAdimlari(yeni); });
  if (sonuc.Durum != 200) {
    co_await yazHata(yanit, sonuc.Durum, sonuc.Hata);
    co_return;
  }
  std::string const yeniAdres = sonuc.AdresDegisti ? "http://" + yeni.Dinle + "/ayar?t=" + token : std::string();
  co_await yazJSON(yanit, 200, [&](JsonYazici& y) {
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
  asio::co_spawn(io_, uygulamaGorevi(), [](std::exception_ptr e) {
    if (e) logYaz("ayarlar uygulanamadı: beklenmeyen hata");
  });
}

sunucu::KayitSonucu sunucu::kaydetmeAdimlari(Config& yeni) {
  if (auto hata = dogrula(yeni)) return {400, hata.Metin};

  // One save at a time from here on: two saves never interleave their file and registry writes,
  // and their restarts are queued in the same order.
  std::lock_guard kaydetKilidi(kaydetMu_);
  std::string eski;
  {
    std::lock_guard kilit(mu);
    eski = cfg.Dinle;
  }
  // Another spelling of the same socket counts as a change: the trial then meets the open
  // listener and the save is refused, rather than failing at the restart.
  bool const degisti = yeni.Dinle != eski;
  if (degisti && !denemeDinle(yeni.Dinle)) return {409, portAcilamadi(yeni.Dinle)};

  if (auto hata = configYaz(yeni)) logYaz("ayar dosyaya yazılamadı: " + platform::hataMetni(hata));
  if (auto hata = otomatikBaslatAyarla(yeni.WindowsAcilis)) {
    logYaz("Windows açılış ayarı yapılamadı: " + platform::hataMetni(hata));
  }
  trayDurumAyarla("Çalışıyor: " + yeni.Dinle);
  {
    std::lock_guard kilit(uygulamaMu_);
    uygulanacaklar_.push_back(yeni);
  }
  return {200, {}, degisti};
}

asio::awaitable<void> sunucu::uygulamaGorevi() {
  asio::steady_timer bekle(io_, uygulamaGecikmesi);
  co_await bekle.async_wait(asio::as_tuple(asio::use_awaitable));
  // The restart waits for the old server's connections to close on this thread: it runs on the
  // pool. The result is a token value only because the pool hands a value back.
  co_await havuzda([this] {
    siradakiniUygula();
    return true;
  });
}

void sunucu::siradakiniUygula() {
  // Each apply task takes the oldest waiting settings, so the restarts follow the order of the
  // saves whichever task's timer fires first.
  std::lock_guard kilit(uygulamaMu_);
  if (kapaniyor_ || uygulanacaklar_.empty()) return;
  Config yeni = std::move(uygulanacaklar_.front());
  uygulanacaklar_.pop_front();
  std::string const adres = yeni.Dinle;
  if (auto hata = uygula(std::move(yeni))) {
    logYaz("sunucu yeniden kurulamadı: " + hata.Metin);
    trayDurumAyarla("Başlatılamadı: " + adres);
  } else {
    // Normally the save has shown this already; after an earlier restart failed in between,
    // the status would otherwise keep naming that failure while this address serves.
    trayDurumAyarla("Çalışıyor: " + adres);
  }
}

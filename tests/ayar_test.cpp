#include "program/sunucu.hpp"

#include "uclar/ayar.hpp"

#include "platform/autostart.hpp"
#include "config/config.hpp"
#include "temel/gomulu.hpp"
#include "temel/log.hpp"
#include "platform/platform.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

constexpr std::string_view token = "0123456789abcdef0123456789abcdef";

// Waits until `kosul` holds; false when it still does not after a generous while.
bool bekle(std::function<bool()> const& kosul) {
  auto const son = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!kosul()) {
    if (std::chrono::steady_clock::now() > son) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string adres(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }

// A save body with the members in the page's order.
std::string kayitGovdesi(std::string_view dinle, std::string_view koken = "https://uygulama.example",
                         bool acilis = false) {
  return "{\"dinle\":\"" + std::string(dinle) + "\",\"everything\":\"http://127.0.0.1:8888\",\"izinliKoken\":\"" +
         std::string(koken) +
         "\",\"kokler\":[\"  D:\\\\Projeler \",\"\"],\"windowsAcilis\":" + (acilis ? "true" : "false") + "}";
}

// What that body becomes once validated.
Config kayitAyari(std::string_view dinle, std::string_view koken = "https://uygulama.example", bool acilis = false) {
  return Config{std::string(dinle), "http://127.0.0.1:8888", std::string(koken),
                std::vector<std::string>{"D:\\Projeler"}, acilis};
}

class AyarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ortamDegiskeniAyarla("AppData", appData.yol().c_str());
    ASSERT_FALSE(platform::otomatikBaslatKaldir());
    port = bosPort();
    cfg = varsayilanConfig();
    cfg.Dinle = adres(port);
    cfg.IzinliKoken = "https://uygulama.example";
    // The status operation as start-up wires it, here a recorder in place of the tray.
    s.durumAyarlayiciBagla([this](std::string const& metin) {
      std::lock_guard k(logMu);
      durumlar.push_back(metin);
    });
  }
  void TearDown() override { ortamDegiskeniAyarla("AppData", nullptr); }

  void baslat() {
    // On a free port of the address's host: another program may take the chosen one meanwhile.
    std::string const host = cfg.Dinle.substr(0, cfg.Dinle.rfind(':'));
    port = bosPortaBaslat(
        cfg, [this](Config const& c) { return s.ilkBaslat(c); }, host);
    ASSERT_NE(port, 0);
  }

  // A raw request to `hedefPort` with the given Host, extra header lines and body.
  HamYanit istek(std::string_view yontem, std::string_view hedef, std::string_view ek = "", std::string_view govde = "",
                 std::string host = "", unsigned short hedefPort = 0) {
    if (hedefPort == 0) hedefPort = port;
    return istekGonder(hedefPort, yontem, hedef, ek, govde, true, host);
  }
  HamYanit kaydet(std::string_view govde, unsigned short hedefPort = 0) {
    return istek("POST", "/ayar/api/kaydet", "X-Ayar-Token: " + std::string(token) + "\r\n", govde, "", hedefPort);
  }

  Config gecerliAyar() { return s.gecerliConfig(); }
  std::optional<std::string> dosya() {
    auto yol = configYolu();
    if (!yol) return std::nullopt;
    auto icerik = platform::dosyaOku(*yol);
    if (!icerik) return std::nullopt;
    return *icerik;
  }
  std::optional<std::string> acilisDegeri() {
    auto d = platform::otomatikBaslatDegeri();
    return d ? *d : std::nullopt;
  }
  std::vector<std::string> durumMetinleri() {
    std::lock_guard k(logMu);
    return durumlar;
  }
  std::vector<std::string> logSatirlari() { return log.olaylar(); }

  GeciciKlasor appData;
  // Before the server: its restarts may still report while it goes.
  std::mutex logMu;
  std::vector<std::string> durumlar;
  LogYakalayici log;
  sunucu s{std::string(token)};
  unsigned short port = 0;
  Config cfg;
};

void duzMetinHatasi(HamYanit const& y, unsigned durum, std::string_view govde) {
  EXPECT_EQ(y.Durum, durum);
  EXPECT_EQ(y.Govde, govde);
  EXPECT_EQ(y.baslik("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(y.baslik("x-content-type-options"), "nosniff");
}

// The answer to a settings link of an earlier start: a Turkish page that tells where the settings
// open, which runs nothing, loads nothing and repeats no part of the request.
void eskiBaglantiSayfasi(HamYanit const& y) {
  EXPECT_EQ(y.Durum, 403u);
  EXPECT_EQ(y.baslik("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(y.baslik("cache-control"), "no-store");
  EXPECT_EQ(y.baslik("x-content-type-options"), "nosniff");
  EXPECT_EQ(y.baslik("content-security-policy"), "default-src 'none'; style-src 'unsafe-inline'");
  EXPECT_TRUE(y.Govde.starts_with("<!doctype html>")) << y.Govde;
  EXPECT_NE(y.Govde.find("<html lang=\"tr\">"), std::string::npos);
  EXPECT_NE(y.Govde.find("daha önceki bir açılışına ait"), std::string::npos) << y.Govde;
  EXPECT_NE(y.Govde.find("\"Ayarlar\""), std::string::npos) << y.Govde;
  EXPECT_EQ(y.Govde.find("<script"), std::string::npos);
  EXPECT_EQ(y.Govde.find("yanlis"), std::string::npos);
  EXPECT_EQ(y.Govde.find(std::string(token.substr(1))), std::string::npos);
}

void jsonCevabi(HamYanit const& y, unsigned durum, std::string_view govde) {
  EXPECT_EQ(y.Durum, durum);
  EXPECT_EQ(y.Govde, govde);
  EXPECT_EQ(y.baslik("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(y.baslik("cache-control"), "no-store");
}

}  // namespace

TEST(TokenEsitligi, YalnizcaAyniVeBosOlmayanToken) {
  struct Satir {
    std::string_view token, sunulan;
    bool esit;
  };
  Satir const satirlar[] = {
      {"abc", "abc", true},   {"abc", "abd", false}, {"abc", "ab", false},
      {"abc", "abcd", false}, {"abc", "", false},    {"", "", false},
      {"", "x", false},       {"abc", "ABC", false}, {"abc", std::string_view("ab\0", 3), false},
      {"a", "a", true},
  };
  for (auto const& r : satirlar) {
    EXPECT_EQ(tokenEsitMi(r.token, r.sunulan), r.esit) << r.token << " / " << r.sunulan;
  }
}

TEST_F(AyarTest, KorumalarYontemlerVeYollar) {
  baslat();
  std::string const p = std::to_string(port);
  std::string const t = "X-Ayar-Token: " + std::string(token) + "\r\n";
  std::string const yabanciKoken = "Origin: https://baska.example\r\n";
  struct Satir {
    std::string yontem, hedef, host, ek;
    unsigned durum;
    std::string govde;  // "" for the page and the settings answer, checked elsewhere
  };
  std::string const sayfa = "/ayar?t=" + std::string(token);
  std::string const eskiBaglanti = "(eski bağlantı sayfası)";
  Satir const satirlar[] = {
      {"GET", sayfa, "", "", 200, ""},
      {"GET", sayfa, "localhost:" + p, "", 200, ""},
      {"GET", sayfa, "", yabanciKoken, 200, ""},
      {"GET", "/ayar?t=%30" + std::string(token.substr(1)), "", "", 200, ""},
      {"GET", sayfa + "&t=yanlis", "", "", 200, ""},
      {"GET", "http://" + adres(port) + sayfa, "kotu.example", "", 200, ""},
      {"GET", "http://kotu.example:" + p + sayfa, "", "", 403, "yetkisiz\n"},
      // A link without this run's token gets the page that says where the settings open.
      {"GET", "/ayar?t=yanlis&t=" + std::string(token), "", "", 403, eskiBaglanti},
      {"GET", sayfa + "+", "", "", 403, eskiBaglanti},
      {"GET", "/ayar", "", "", 403, eskiBaglanti},
      {"GET", "/ayar?t=", "", "", 403, eskiBaglanti},
      {"GET", "/ayar?t=" + std::string(token.substr(1)), "", "", 403, eskiBaglanti},
      {"GET", "/ayar?t=" + std::string(token.substr(1)), "localhost:" + p, "", 403, eskiBaglanti},
      {"GET", sayfa, "LOCALHOST:" + p, "", 403, "yetkisiz\n"},
      {"GET", sayfa, "127.0.0.1", "", 403, "yetkisiz\n"},
      {"GET", sayfa, "kotu.example:" + p, "", 403, "yetkisiz\n"},
      {"POST", sayfa, "kotu.example", "", 405, "yalnızca GET\n"},
      {"HEAD", sayfa, "", "", 405, ""},
      {"GET", "/ayar/api/config", "", t, 200, ""},
      {"GET", "/ayar/api/config", "", "x-ayar-token: " + std::string(token) + "\r\n", 200, ""},
      {"GET", "/ayar/api/config", "", t + "X-Ayar-Token: yanlis\r\n", 200, ""},
      {"GET", "/ayar/api/config", "", t + yabanciKoken, 200, ""},
      {"GET", "/ayar/api/config", "", "X-Ayar-Token: yanlis\r\n" + t, 403, "yetkisiz\n"},
      {"GET", "/ayar/api/config", "", "", 403, "yetkisiz\n"},
      {"GET", "/ayar/api/config", "", "X-Ayar-Token: \r\n", 403, "yetkisiz\n"},
      {"GET", "/ayar/api/config", "", "X-Ayar-Token: " + std::string(token) + "0\r\n", 403, "yetkisiz\n"},
      {"GET", "/ayar/api/config", "kotu.example:" + p, t, 403, "yetkisiz\n"},
      {"GET", "/ayar/api/diger", "", "", 403, "yetkisiz\n"},
      {"GET", "/ayar/api/diger", "", t, 404, "404 page not found\n"},
      {"POST", "/ayar/api/", "", t, 404, "404 page not found\n"},
      {"GET", "/ayar/api/config/", "", t, 404, "404 page not found\n"},
      {"GET", "/ayar/api/Config", "", t, 404, "404 page not found\n"},
      {"POST", "/ayar/api/config", "", t, 405, "yalnızca GET\n"},
      {"HEAD", "/ayar/api/config", "", t, 405, ""},
      {"GET", "/ayar/api/kaydet", "", t, 405, "yalnızca POST\n"},
      {"PUT", "/ayar/api/kaydet", "", t, 405, "yalnızca POST\n"},
      {"POST", "/ayar/api/kaydet", "", "", 403, "yetkisiz\n"},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.yontem + " " + r.hedef + " Host=" + r.host + " " + r.ek);
    auto y = istek(r.yontem, r.hedef, r.ek, "", r.host);
    ASSERT_TRUE(y.Tamam);
    EXPECT_EQ(y.Durum, r.durum);
    // The settings routes are same-origin only: no CORS headers, whatever the request's Origin.
    EXPECT_FALSE(y.baslikVarMi("access-control-allow-origin"));
    if (r.govde == eskiBaglanti) {
      eskiBaglantiSayfasi(y);
    } else if (r.durum >= 400) {
      EXPECT_EQ(y.Govde, r.govde);
      EXPECT_EQ(y.baslik("content-type"), "text/plain; charset=utf-8");
      EXPECT_EQ(y.baslik("x-content-type-options"), "nosniff");
    }
  }
  EXPECT_EQ(gecerliAyar(), cfg);
  EXPECT_FALSE(dosya());
}

TEST_F(AyarTest, BosTokenHicbirIstegeIzinVermez) {
  sunucu bos{""};
  ASSERT_FALSE(bos.ilkBaslat(cfg));
  for (std::string_view hedef : {"/ayar", "/ayar?t=", "/ayar?t"}) {
    SCOPED_TRACE(std::string(hedef));
    eskiBaglantiSayfasi(istek("GET", hedef));
  }
  for (std::string_view ek : {"", "X-Ayar-Token: \r\n", "X-Ayar-Token:\r\n"}) {
    SCOPED_TRACE(std::string(ek));
    duzMetinHatasi(istek("GET", "/ayar/api/config", ek), 403, "yetkisiz\n");
    duzMetinHatasi(istek("POST", "/ayar/api/kaydet", ek, kayitGovdesi(adres(port))), 403, "yetkisiz\n");
  }
  EXPECT_FALSE(dosya());
}

TEST_F(AyarTest, LocalhostDinlenirkenSayisalHostReddedilir) {
  cfg.Dinle = "localhost:" + std::to_string(port);
  baslat();
  std::string const sayfa = "/ayar?t=" + std::string(token);
  EXPECT_EQ(istek("GET", sayfa, "", "", "localhost:" + std::to_string(port)).Durum, 200u);
  duzMetinHatasi(istek("GET", sayfa, "", "", adres(port)), 403, "yetkisiz\n");
}

TEST_F(AyarTest, SayfaBasliklariVeBaytlari) {
  baslat();
  auto y = istek("GET", "/ayar?t=" + std::string(token));
  ASSERT_EQ(y.Durum, 200u);
  EXPECT_EQ(y.baslik("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(y.baslik("cache-control"), "no-store");
  EXPECT_EQ(y.baslik("content-security-policy"), "default-src 'self' 'unsafe-inline'");
  EXPECT_EQ(y.Govde, ayarHTML());
  EXPECT_EQ(y.Govde.find(token), std::string::npos);
  // The page as built: self-contained, with the form's ids and the texts it shows.
  for (std::string_view parca :
       {"<title>Senvar Dosya Sunucusu — Ayarlar</title>", "id=\"dinle\"", "id=\"everything\"", "id=\"koken\"",
        "id=\"kokler\"", "id=\"acilis\"", "id=\"mesaj\"", "id=\"kapat\"", "id=\"kaydet\"", "Kaydediliyor…",
        "Kaydedildi, sunucu yeni ayarlarla çalışıyor.", "Bağlantı hatası.", "id=\"everythingDurum\"", ">Sına</button>",
        ">Bul</button>", "\"/ayar/api/everything?adres=\"", "\"/ayar/api/everything/bul\"",
        "\"Everything yanıt veriyor (\"", "\"Bu adreste Everything yanıt vermiyor: \"",
        "\"Everything'e ulaşılamadı: \"", "\"Everything bulundu: \"", "\". Kaydetmeyi unutmayın.\"",
        "\"Everything bulunamadı. Everything'de Tools → Options → HTTP Server'ı etkinleştirin.\"",
        // The version comes with the page, written in by the build.
        "Sürüm <span id=\"surum\">" SENVAR_SURUM "</span>"}) {
    EXPECT_NE(y.Govde.find(parca), std::string::npos) << parca;
  }
  EXPECT_EQ(y.Govde.find("@PROJECT_VERSION@"), std::string::npos);
  for (std::string_view dis : {"src=\"http", "href=\"http", "@import", "url("}) {
    EXPECT_EQ(y.Govde.find(dis), std::string::npos) << dis;
  }
}

TEST_F(AyarTest, AyarCevabiYururluktekiAyarlar) {
  std::string const t = "X-Ayar-Token: " + std::string(token) + "\r\n";
  struct Satir {
    std::optional<std::vector<std::string>> kokler;
    std::string_view json;
  };
  Satir const satirlar[] = {
      {std::nullopt, "null"},
      {std::vector<std::string>{}, "[]"},
      {std::vector<std::string>{"D:\\Projeler", "E:\\Çizim"}, "[\"D:\\\\Projeler\",\"E:\\\\Çizim\"]"},
  };
  cfg.IzinliKoken = "https://a.example/<&>";
  cfg.WindowsAcilis = true;
  baslat();
  for (auto const& r : satirlar) {
    SCOPED_TRACE(std::string(r.json));
    Config c = cfg;
    c.Kokler = r.kokler;
    ASSERT_FALSE(s.uygula(c));
    jsonCevabi(
        istek("GET", "/ayar/api/config", t), 200,
        "{\"dinle\":\"" + cfg.Dinle +
            "\",\"everything\":\"http://127.0.0.1:8888\",\"izinliKoken\":\"https://a.example/\\u003c\\u0026\\u003e\","
            "\"kokler\":" +
            std::string(r.json) + ",\"windowsAcilis\":true}\n");
  }
}

TEST_F(AyarTest, AyniAdresleKaydetDosyayiYazarVeYenidenBaslatir) {
  baslat();
  auto y = kaydet(kayitGovdesi("  " + cfg.Dinle + " ", " https://yeni.example ", true));
  jsonCevabi(y, 200, "{\"ok\":true}\n");
  EXPECT_EQ(dosya(), "{\n  \"dinle\": \"" + cfg.Dinle +
                         "\",\n  \"everything\": \"http://127.0.0.1:8888\",\n  \"izinliKoken\": "
                         "\"https://yeni.example\",\n  \"kokler\": [\n    \"D:\\\\Projeler\"\n  ],\n  "
                         "\"windowsAcilis\": true\n}");
  auto deger = acilisDegeri();
  ASSERT_TRUE(deger);
  EXPECT_TRUE(deger->starts_with("\"") && deger->ends_with("\"")) << *deger;

  Config const beklenen = kayitAyari(cfg.Dinle, "https://yeni.example", true);
  ASSERT_TRUE(bekle([&] { return gecerliAyar() == beklenen; }));
  // Served again on the same address, with the new allowed origin.
  auto arama = istek("OPTIONS", "/", "Origin: https://yeni.example\r\n");
  EXPECT_EQ(arama.Durum, 204u);
  EXPECT_EQ(arama.baslik("access-control-allow-origin"), "https://yeni.example");

  // Switching start with Windows off again removes the entry.
  jsonCevabi(kaydet(kayitGovdesi(cfg.Dinle)), 200, "{\"ok\":true}\n");
  EXPECT_FALSE(acilisDegeri());
  EXPECT_TRUE(logSatirlari().empty());
}

TEST_F(AyarTest, AdresDegisinceYeniAdreseTasinir) {
  baslat();
  unsigned short const yeniPort = bosPort();
  auto y = kaydet(kayitGovdesi(adres(yeniPort)));
  jsonCevabi(y, 200,
             "{\"ok\":true,\"yeniAdres\":\"http://" + adres(yeniPort) + "/ayar?t=" + std::string(token) + "\"}\n");
  EXPECT_NE(dosya()->find("\"dinle\": \"" + adres(yeniPort) + "\""), std::string::npos);

  std::string const sayfa = "/ayar?t=" + std::string(token);
  ASSERT_TRUE(bekle([&] { return istek("GET", sayfa, "", "", "", yeniPort).Durum == 200; }));
  EXPECT_FALSE(baglanabilirMi(port));
  EXPECT_EQ(s.ayarURL(), "http://" + adres(yeniPort) + sayfa);
  EXPECT_EQ(gecerliAyar(), kayitAyari(adres(yeniPort)));
  // The old address in a page's Host no longer passes.
  EXPECT_EQ(istek("GET", sayfa, "", "", adres(port), yeniPort).Durum, 403u);
  EXPECT_TRUE(logSatirlari().empty());
  // The restart names the address it listens on, as the first start did.
  EXPECT_EQ(log.mesajlar(), (std::vector<std::string>{"dinleniyor: " + adres(port) + "\n",
                                                       "dinleniyor: " + adres(yeniPort) + "\n"}));
}

TEST_F(AyarTest, DoluAdresHicbirSeyiDegistirmez) {
  baslat();
  asio::io_context io;
  asio::ip::tcp::acceptor baskasi = yerelDinleyici(io);
  unsigned short const doluPort = baskasi.local_endpoint().port();
  struct Satir {
    std::string dinle;
  };
  // The second row names this server's own socket in another spelling: the trial meets it.
  Satir const satirlar[] = {{adres(doluPort)}, {"localhost:" + std::to_string(port)}};
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.dinle);
    jsonCevabi(kaydet(kayitGovdesi(r.dinle, "https://yeni.example", true)), 409,
               "{\"hata\":\"port " + r.dinle + " açılamadı (başka bir program kullanıyor olabilir)\"}\n");
  }
  EXPECT_FALSE(dosya());
  EXPECT_FALSE(acilisDegeri());
  EXPECT_EQ(gecerliAyar(), cfg);
  EXPECT_EQ(istek("GET", "/ayar?t=" + std::string(token)).Durum, 200u);
  EXPECT_TRUE(logSatirlari().empty());
}

TEST_F(AyarTest, GecersizGovdeler) {
  baslat();
  std::string const dinle = cfg.Dinle;
  struct Satir {
    std::string govde;
    std::string_view hata;
  };
  Satir const satirlar[] = {
      {"", "geçersiz istek"},
      {"   ", "geçersiz istek"},
      {"ayar", "geçersiz istek"},
      {"{\"dinle\":", "geçersiz istek"},
      {"[1]", "geçersiz istek"},
      {"\"metin\"", "geçersiz istek"},
      {"{\"windowsAcilis\":1}", "geçersiz istek"},
      {"{\"windowsAcilis\":\"true\"}", "geçersiz istek"},
      {"{\"kokler\":\"D:\\\\\"}", "geçersiz istek"},
      {"{\"kokler\":[1]}", "geçersiz istek"},
      {"{\"dinle\":7777}", "geçersiz istek"},
      // The record starts empty, not from the defaults, so a body that names nothing fails the
      // validation of the listen address.
      {"{}", "dinleme adresi 127.0.0.1:7777 biçiminde olmalı"},
      {"null", "dinleme adresi 127.0.0.1:7777 biçiminde olmalı"},
      {"{\"DINLE\":\"127.0.0.1:80\"}", "port 1024-65535 aralığında olmalı"},
      {"{\"dinle\":\"" + dinle + "\",\"dinle\":\"127.0.0.1:1\"}", "port 1024-65535 aralığında olmalı"},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.govde);
    jsonCevabi(kaydet(r.govde), 400, "{\"hata\":\"" + std::string(r.hata) + "\"}\n");
  }
  EXPECT_FALSE(dosya());
  EXPECT_EQ(gecerliAyar(), cfg);
}

TEST_F(AyarTest, GovdeSiniri64KiB) {
  baslat();
  // A body whose object closes on byte `kapanis`, followed by more bytes that are never read.
  auto govde = [&](std::size_t kapanis) {
    std::string bas = kayitGovdesi(cfg.Dinle);
    bas.pop_back();
    bas += ",\"dolgu\":\"";
    std::string g = bas + std::string(kapanis - bas.size() - 2, 'x') + "\"}";
    EXPECT_EQ(g.size(), kapanis);
    return g + std::string(100 * 1024, '!');
  };
  // The refused one first: the accepted one restarts the server a moment later.
  jsonCevabi(kaydet(govde(64 * 1024 + 1)), 400, "{\"hata\":\"geçersiz istek\"}\n");
  jsonCevabi(kaydet(govde(64 * 1024)), 200, "{\"ok\":true}\n");
}

TEST_F(AyarTest, EszamanliKayitlarSirayla) {
  baslat();
  // Saves that differ in the allowed origin and in start with Windows, sent at the same moment.
  constexpr int sayi = 2;
  std::vector<HamYanit> yanitlar(sayi);
  {
    std::promise<void> basla;
    std::shared_future<void> const isaret = basla.get_future().share();
    std::vector<std::thread> isler;
    for (int i = 0; i < sayi; ++i) {
      isler.emplace_back([&, i] {
        std::string const govde = kayitGovdesi(cfg.Dinle, "https://k" + std::to_string(i) + ".example", i % 2 == 0);
        isaret.wait();
        yanitlar[i] = kaydet(govde);
      });
    }
    basla.set_value();
    for (auto& is : isler) is.join();
  }
  for (auto const& y : yanitlar) jsonCevabi(y, 200, "{\"ok\":true}\n");

  // The file and the start-with-Windows entry come from the same save, the last one.
  auto metin = dosya();
  ASSERT_TRUE(metin);
  Config sonKayit;
  ASSERT_FALSE(configCoz(*metin, sonKayit));
  EXPECT_EQ(acilisDegeri().has_value(), sonKayit.WindowsAcilis);
  EXPECT_EQ(configMetni(sonKayit), *metin);

  // The restarts follow the saves, so the last one to run puts the file's settings in force.
  // A save made afterwards is applied after all of them.
  ASSERT_TRUE(bekle([&] { return gecerliAyar() == sonKayit; }));
  jsonCevabi(kaydet(kayitGovdesi(cfg.Dinle, "https://son.example")), 200, "{\"ok\":true}\n");
  ASSERT_TRUE(bekle([&] { return gecerliAyar() == kayitAyari(cfg.Dinle, "https://son.example"); }));
  EXPECT_TRUE(logSatirlari().empty());
}

// The status follows the saves and the restarts through the operation start-up wired in: the save
// shows the address at once, the restart once more; a refused save shows nothing.
TEST_F(AyarTest, DurumKayitVeYenidenBaslatmaylaGelir) {
  baslat();
  jsonCevabi(kaydet("{\"dinle\": 5}"), 400, "{\"hata\":\"geçersiz istek\"}\n");
  EXPECT_TRUE(durumMetinleri().empty());
  jsonCevabi(kaydet(kayitGovdesi(cfg.Dinle)), 200, "{\"ok\":true}\n");
  EXPECT_EQ(durumMetinleri(), std::vector<std::string>{"Çalışıyor: " + cfg.Dinle});
  ASSERT_TRUE(bekle([&] { return durumMetinleri().size() == 2; }));
  EXPECT_EQ(durumMetinleri()[1], "Çalışıyor: " + cfg.Dinle);
}

TEST_F(AyarTest, YenidenKurulamazsaLogVeEskiAdres) {
  baslat();
  unsigned short const yeniPort = bosPort();
  jsonCevabi(kaydet(kayitGovdesi(adres(yeniPort))), 200,
             "{\"ok\":true,\"yeniAdres\":\"http://" + adres(yeniPort) + "/ayar?t=" + std::string(token) + "\"}\n");
  // Another program takes the new port between the save's trial and the restart, which waits
  // 300 ms after the answer.
  asio::io_context io;
  asio::ip::tcp::acceptor baskasi(io);
  if (platform::dinleyiciAc(baskasi, {asio::ip::make_address("127.0.0.1"), yeniPort})) {
    ASSERT_TRUE(bekle([&] { return gecerliAyar() == kayitAyari(adres(yeniPort)); }));
    GTEST_SKIP() << "the restart ran before this test could take the port";
  }
  ASSERT_TRUE(bekle([&] { return !logSatirlari().empty(); }));
  auto satirlar = logSatirlari();
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_NE(satirlar[0].find(" sunucu yeniden kurulamadı: port " + adres(yeniPort) + " açılamadı"), std::string::npos)
      << satirlar[0];
  EXPECT_EQ(gecerliAyar(), cfg);
  EXPECT_EQ(istek("GET", "/ayar?t=" + std::string(token)).Durum, 200u);
  EXPECT_EQ(durumMetinleri(),
            (std::vector<std::string>{"Çalışıyor: " + adres(yeniPort), "Başlatılamadı: " + adres(yeniPort)}));
}

TEST_F(AyarTest, KapanirkenBekleyenYenidenBaslatmaCalismaz) {
  // The instance goes away with a restart still waiting: nothing runs on the stopped server.
  auto ayri = std::make_unique<sunucu>(std::string(token));
  ASSERT_FALSE(ayri->ilkBaslat(cfg));
  jsonCevabi(kaydet(kayitGovdesi(cfg.Dinle)), 200, "{\"ok\":true}\n");
  ayri.reset();
  EXPECT_FALSE(baglanabilirMi(port));
}

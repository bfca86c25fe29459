#include "program/baslangic.hpp"
#include "config/config.hpp"
#include "temel/log.hpp"
#include "platform/platform.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

struct BaslangicTest : ::testing::Test {
  GeciciKlasor appData;
  std::string ayarDosyasi = appData.alt("Senvar\\file-server.json");
  LogYakalayici log;
  std::string const token = "0123456789abcdef0123456789abcdef";
  sunucu s{token};

  void SetUp() override { ortamDegiskeniAyarla("AppData", appData.yol().c_str()); }

  void ayarYaz(std::string_view metin) {
    ASSERT_FALSE(platform::klasorOlustur(appData.alt("Senvar")));
    ASSERT_FALSE(platform::dosyaYazAtomik(ayarDosyasi, metin));
  }
  std::string ayarlarIle(std::string const& dinle) {
    Config cfg = varsayilanConfig();
    cfg.Dinle = dinle;
    return configMetni(cfg);
  }
};

// Holds a port the way another program would. The default port may be held by a test running
// beside this one: wait for it, so that it is not set free in the middle of this test; when it
// never comes free, whoever has it keeps it taken for us.
// Port 0 holds one the system chooses.
struct DoluPort {
  asio::io_context io;
  asio::ip::tcp::acceptor ln{io};
  explicit DoluPort(unsigned short port) {
    for (int i = 0; i < 300; ++i) {
      boost::system::error_code h;
      ln.open(asio::ip::tcp::v4(), h);
      ln.bind({asio::ip::make_address_v4("127.0.0.1"), port}, h);
      if (!h) ln.listen(asio::socket_base::max_listen_connections, h);
      if (!h) return;
      ln.close(h);
      std::this_thread::sleep_for(100ms);
    }
  }
};

TEST_F(BaslangicTest, SonrakiBaslatmaBosPortlaHicbirSeyAcmaz) {
  std::string const dinle = "127.0.0.1:" + std::to_string(bosPort());
  std::string const metin = ayarlarIle(dinle);
  ayarYaz(metin);
  Baslangic const b = baslangicYap(s);
  auto const loglar = log.mesajlar();
  EXPECT_EQ(b.IlkMetin, "Çalışıyor: " + dinle);
  EXPECT_FALSE(b.SayfayiAc);
  // One line, once serving has begun, naming the address listened on.
  EXPECT_EQ(loglar, std::vector<std::string>{"dinleniyor: " + dinle + "\n"});
  EXPECT_EQ(*platform::dosyaOku(ayarDosyasi), metin);
  EXPECT_EQ(httpGet(static_cast<unsigned short>(std::stoi(dinle.substr(10))), "/ayar/api").Durum, 301u);
}

TEST_F(BaslangicTest, DoluPortBasarisizligiGosterirVeSayfayiAcar) {
  DoluPort dolu(0);
  unsigned short const port = dolu.ln.local_endpoint().port();
  std::string const dinle = "127.0.0.1:" + std::to_string(port);
  ayarYaz(ayarlarIle(dinle));
  Baslangic const b = baslangicYap(s, 0ms);
  auto const loglar = log.mesajlar();
  EXPECT_EQ(b.IlkMetin, "Başlatılamadı: " + dinle);
  EXPECT_TRUE(b.SayfayiAc);
  ASSERT_EQ(loglar.size(), 2u);
  EXPECT_TRUE(loglar[0].starts_with("sunucu başlatılamadı: " + dinle + " dinlenemedi: ")) << loglar[0];
  // The instance keeps the settings, but the page opens on a port of its own, not at the address
  // that the other program holds.
  EXPECT_TRUE(loglar[1].starts_with("ayar sayfası geçici adreste sunuluyor: 127.0.0.1:")) << loglar[1];
  std::string const url = s.ayarURL();
  EXPECT_TRUE(url.starts_with("http://127.0.0.1:") && url.ends_with("/ayar?t=" + token)) << url;
  EXPECT_NE(url, "http://" + dinle + "/ayar?t=" + token);
  EXPECT_EQ(s.gecerliConfig().Dinle, dinle);
}

TEST_F(BaslangicTest, IlkCalistirmaVarsayilanlariYazarVeSayfayiAcar) {
  // The defaults listen on 127.0.0.1:7777; held here so that the outcome does not depend on
  // whoever else uses that port on this machine.
  DoluPort dolu(7777);
  Baslangic const b = baslangicYap(s, 0ms);
  auto const loglar = log.mesajlar();
  EXPECT_EQ(b.IlkMetin, "Başlatılamadı: 127.0.0.1:7777");
  EXPECT_TRUE(b.SayfayiAc);
  EXPECT_EQ(*platform::dosyaOku(ayarDosyasi), configMetni(varsayilanConfig()));
  ASSERT_EQ(loglar.size(), 2u);
  EXPECT_TRUE(loglar[0].starts_with("sunucu başlatılamadı: 127.0.0.1:7777")) << loglar[0];
}

TEST_F(BaslangicTest, CozulemeyenDosyaDokunulmadanKalir) {
  DoluPort dolu(7777);
  ayarYaz("{\"dinle\": 5");
  Baslangic const b = baslangicYap(s, 0ms);
  auto const loglar = log.mesajlar();
  ASSERT_EQ(loglar.size(), 3u);
  EXPECT_TRUE(loglar[0].starts_with("ayar okunamadı, varsayılanlar kullanılıyor: ")) << loglar[0];
  EXPECT_TRUE(loglar[1].starts_with("sunucu başlatılamadı: 127.0.0.1:7777")) << loglar[1];
  EXPECT_EQ(*platform::dosyaOku(ayarDosyasi), "{\"dinle\": 5");
  // Opened only because the start failed.
  EXPECT_TRUE(b.SayfayiAc);
}

TEST_F(BaslangicTest, AppDataYoksaIkiLogSatiriVeVarsayilanlar) {
  DoluPort dolu(7777);
  ortamDegiskeniAyarla("AppData", nullptr);
  Baslangic const b = baslangicYap(s, 0ms);
  auto const loglar = log.mesajlar();
  // Reading and writing the settings each give a line; the third is the held port's, the fourth
  // the settings page's own port.
  ASSERT_EQ(loglar.size(), 4u);
  EXPECT_TRUE(loglar[0].starts_with("ayar okunamadı, varsayılanlar kullanılıyor: ")) << loglar[0];
  EXPECT_TRUE(loglar[1].starts_with("ayar yazılamadı: ")) << loglar[1];
  EXPECT_TRUE(loglar[2].starts_with("sunucu başlatılamadı: 127.0.0.1:7777")) << loglar[2];
  EXPECT_EQ(b.IlkMetin, "Başlatılamadı: 127.0.0.1:7777");
  EXPECT_TRUE(b.SayfayiAc);
}

TEST_F(BaslangicTest, GecikmeliAcmaAdresiAcildigiAndaAlir) {
  // Starts that fail keep their settings: the address in force changes without a listener.
  Config cfg = varsayilanConfig();
  DoluPort ilk(7777);
  ASSERT_TRUE(s.ilkBaslat(cfg));
  // Shared with the opening thread, which may still be on its way out when the test ends.
  auto acilan = std::make_shared<std::promise<std::string>>();
  auto sonuc = acilan->get_future();
  ayarSayfasiniGecikmeliAc(
      s, [acilan](std::string const& adres) { acilan->set_value(adres); }, 1s);
  {
    // A save moves the server before the page opens: the page goes to the new address.
    DoluPort sonraki(8123);
    cfg.Dinle = "localhost:8123";
    ASSERT_TRUE(s.ilkBaslat(cfg));
  }
  ASSERT_EQ(sonuc.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(sonuc.get(), "http://localhost:8123/ayar?t=0123456789abcdef0123456789abcdef");
}

// A copy that is still ending holds the address for a moment: the first start waits for it,
// logging that once.
TEST_F(BaslangicTest, KullanimdakiAdresKisaSureYenidenDenenir) {
  auto dolu = std::make_unique<DoluPort>(0);
  unsigned short const port = dolu->ln.local_endpoint().port();
  std::string const dinle = "127.0.0.1:" + std::to_string(port);
  ayarYaz(ayarlarIle(dinle));
  std::thread birakan([&dolu] {
    std::this_thread::sleep_for(600ms);
    dolu.reset();
  });
  Baslangic const b = baslangicYap(s, 5s);
  birakan.join();
  EXPECT_EQ(b.IlkMetin, "Çalışıyor: " + dinle);
  EXPECT_FALSE(b.SayfayiAc);
  EXPECT_EQ(log.mesajlar(), (std::vector<std::string>{"adres kullanımda, yeniden deneniyor: " + dinle + "\n",
                                                     "dinleniyor: " + dinle + "\n"}));
  EXPECT_EQ(s.port(), port);
}

TEST_F(BaslangicTest, KullanimdakiAdresSuresiBitinceBaslatilamadi) {
  DoluPort dolu(0);
  std::string const dinle = "127.0.0.1:" + std::to_string(dolu.ln.local_endpoint().port());
  ayarYaz(ayarlarIle(dinle));
  auto const once = std::chrono::steady_clock::now();
  Baslangic const b = baslangicYap(s, 500ms);
  EXPECT_GE(std::chrono::steady_clock::now() - once, 500ms);
  EXPECT_EQ(b.IlkMetin, "Başlatılamadı: " + dinle);
  auto const loglar = log.mesajlar();
  ASSERT_EQ(loglar.size(), 3u);
  EXPECT_EQ(loglar[0], "adres kullanımda, yeniden deneniyor: " + dinle + "\n");
  EXPECT_TRUE(loglar[1].starts_with("sunucu başlatılamadı: " + dinle)) << loglar[1];
}

// The settings-only port: the page and its API with the same guards, the Host being the address
// served; the web application's routes are not served there.
TEST_F(BaslangicTest, YedekAdresYalnizcaAyarlariSunar) {
  DoluPort dolu(0);
  std::string const dinle = "127.0.0.1:" + std::to_string(dolu.ln.local_endpoint().port());
  ayarYaz(ayarlarIle(dinle));
  ASSERT_TRUE(baslangicYap(s, 0ms).SayfayiAc);
  std::string const url = s.ayarURL();
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  std::string const yedek = url.substr(7, url.find('/', 7) - 7);
  auto const port = static_cast<unsigned short>(std::stoi(yedek.substr(10)));
  EXPECT_EQ(s.port(), 0u);
  std::string const tokenBasligi = "X-Ayar-Token: " + token + "\r\n";
  struct Satir {
    std::string_view yontem;
    std::string hedef, ek, host;
    unsigned durum;
  };
  Satir const satirlar[] = {
      {"GET", "/ayar?t=" + token, "", yedek, 200},
      {"GET", "/ayar?t=" + token, "", "localhost:" + yedek.substr(10), 200},
      {"GET", "/ayar?t=yanlis", "", yedek, 403},
      // The address that could not be opened is not the one served here.
      {"GET", "/ayar?t=" + token, "", dinle, 403},
      {"GET", "/ayar/api/config", tokenBasligi, yedek, 200},
      {"GET", "/ayar/api/config", "", yedek, 403},
      {"GET", "/ayar/api/config", tokenBasligi, "kotu.example:" + yedek.substr(10), 403},
      {"GET", "/?search=a", "Origin: https://senvar.com.tr\r\n", yedek, 404},
      {"OPTIONS", "/", "Origin: https://senvar.com.tr\r\n", yedek, 404},
      {"GET", "/usb", "", yedek, 404},
      {"POST", "/usb/yaz?surucu=E:&ad=a", "", yedek, 404},
      {"GET", "/dosya?yol=C:%5Ca.nc", "", yedek, 404},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(std::string(r.yontem) + " " + r.hedef + " " + r.host);
    auto y = istekGonder(port, r.yontem, r.hedef, r.ek, "", true, r.host);
    EXPECT_EQ(y.Durum, r.durum);
    if (r.durum == 404) { EXPECT_EQ(y.Govde, "404 page not found\n"); }
  }
  auto const ayar = istekGonder(port, "GET", "/ayar/api/config", tokenBasligi, "", true, yedek);
  EXPECT_NE(ayar.Govde.find("\"dinle\":\"" + dinle + "\""), std::string::npos) << ayar.Govde;

  // A restart onto a free address serves there and ends the settings-only port.
  Config yeni = s.gecerliConfig();
  yeni.Dinle = "127.0.0.1:" + std::to_string(bosPort());
  ASSERT_FALSE(s.uygula(yeni));
  EXPECT_EQ(s.ayarURL(), "http://" + yeni.Dinle + "/ayar?t=" + token);
  EXPECT_FALSE(baglanabilirMi(port));
  EXPECT_EQ(istekGonder(s.port(), "GET", "/ayar?t=" + token, "", "", true, yeni.Dinle).Durum, 200u);
}

// Another program holds the address at start and then lets it go: the program moves there by
// itself, the page on the temporary port first says why it is there and then where to go, and that
// port ends a while after the move.
TEST_F(BaslangicTest, BosalanAyarliAdreseKendisiGecer) {
  std::mutex durumMu;
  std::vector<std::string> durumlar;
  s.durumAyarlayiciBagla([&](std::string const& metin) {
    std::lock_guard k(durumMu);
    durumlar.push_back(metin);
  });
  auto dolu = std::make_unique<DoluPort>(0);
  unsigned short const port = dolu->ln.local_endpoint().port();
  std::string const dinle = "127.0.0.1:" + std::to_string(port);
  ayarYaz(ayarlarIle(dinle));
  YenidenDenemePlani const plan{.Sik = 50ms, .SikSure = 200ms, .Seyrek = 100ms, .YedekKapanis = 500ms};
  Baslangic const b = baslangicYap(s, 0ms, plan);
  ASSERT_TRUE(b.SayfayiAc);
  EXPECT_EQ(b.IlkMetin, "Başlatılamadı: " + dinle);
  std::string const url = s.ayarURL();
  std::string const yedek = url.substr(7, url.find('/', 7) - 7);
  auto const yedekPort = static_cast<unsigned short>(std::stoi(yedek.substr(10)));
  std::string const tokenBasligi = "X-Ayar-Token: " + token + "\r\n";
  auto durum = [&] { return istekGonder(yedekPort, "GET", "/ayar/api/durum", tokenBasligi, "", true, yedek); };

  auto const once = durum();
  ASSERT_EQ(once.Durum, 200u);
  EXPECT_TRUE(once.Govde.starts_with("{\"durum\":\"Başlatılamadı: " + dinle + "\",\"aciklama\":\"Bu sayfa geçici bir "
                                     "adreste açıldı, çünkü ayarlardaki " + dinle))
      << once.Govde;
  EXPECT_NE(once.Govde.find("O programı kapatın"), std::string::npos) << once.Govde;
  EXPECT_TRUE(once.Govde.ends_with(",\"gecici\":true}\n")) << once.Govde;
  // Held past the frequent tries, so that the sparse ones find it free.
  std::this_thread::sleep_for(plan.SikSure);
  EXPECT_EQ(s.port(), 0u);

  dolu.reset();
  ASSERT_TRUE(kosulBekle([&] { return s.port() == port; }, 10s));
  EXPECT_EQ(s.ayarURL(), "http://" + dinle + "/ayar?t=" + token);
  auto const loglar = log.mesajlar();
  EXPECT_EQ(loglar.back(), "dinleniyor: " + dinle + "\n");
  // The status follows the server's start.
  EXPECT_TRUE(kosulBekle([&] {
    std::lock_guard k(durumMu);
    return !durumlar.empty() && durumlar.back() == "Çalışıyor: " + dinle;
  }));
  EXPECT_EQ(istekGonder(port, "GET", "/ayar?t=" + token, "", "", true, dinle).Durum, 200u);
  // The page still open on the temporary port learns where to go.
  auto const sonra = durum();
  EXPECT_EQ(sonra.Govde, "{\"durum\":\"Çalışıyor: " + dinle + "\",\"aciklama\":\"\",\"gecici\":true,\"yeniAdres\":\"http://" +
                             dinle + "/ayar?t=" + token + "\"}\n");
  ASSERT_TRUE(kosulBekle([&] { return !baglanabilirMi(yedekPort); }, 10s));
  EXPECT_EQ(s.port(), port);
}

TEST(BaskaOturum, LogSatiri) {
  EXPECT_EQ(baskaOturumMetni({2, 4321, true}, "127.0.0.1:7777"),
            "adresi başka bir Windows oturumundaki bu program kullanıyor (oturum 2): 127.0.0.1:7777");
  EXPECT_EQ(baskaOturumMetni({3, 99, false}, "127.0.0.1:7777"),
            "adresi başka bir Windows oturumundaki bir program (süreç 99) kullanıyor (oturum 3): 127.0.0.1:7777");
}

// The log of an earlier version, kept beside the settings, moves to the PC's folder once; a log
// already there is never replaced, and the old file then stays.
TEST(EskiLog, BirKezTasinirVarOlanUzerineYazilmaz) {
  struct Satir {
    std::optional<std::string> eski, eski1, yeni, yeni1;  // the files before; nothing: absent
    std::optional<std::string> eskiSonra, eski1Sonra, yeniSonra, yeni1Sonra;
  };
  Satir const satirlar[] = {
      {"a", "b", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "a", "b"},
      {"a", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "a", std::nullopt},
      {"a", "b", "c", std::nullopt, "a", std::nullopt, "c", "b"},
      {std::nullopt, std::nullopt, "c", "d", std::nullopt, std::nullopt, "c", "d"},
  };
  for (auto const& s : satirlar) {
    GeciciKlasor eski, yeni;
    auto yaz = [](std::string const& yol, std::optional<std::string> const& metin) {
      if (metin) { ASSERT_FALSE(platform::dosyaYazAtomik(yol, *metin)); }
    };
    auto oku = [](std::string const& yol) -> std::optional<std::string> {
      auto metin = platform::dosyaOku(yol);
      return metin ? std::optional<std::string>(*metin) : std::nullopt;
    };
    yaz(eski.alt("file-server.log"), s.eski);
    yaz(eski.alt("file-server.log.1"), s.eski1);
    yaz(yeni.alt("file-server.log"), s.yeni);
    yaz(yeni.alt("file-server.log.1"), s.yeni1);
    eskiLoguTasi(eski.yol(), yeni.yol());
    EXPECT_EQ(oku(eski.alt("file-server.log")), s.eskiSonra);
    EXPECT_EQ(oku(eski.alt("file-server.log.1")), s.eski1Sonra);
    EXPECT_EQ(oku(yeni.alt("file-server.log")), s.yeniSonra);
    EXPECT_EQ(oku(yeni.alt("file-server.log.1")), s.yeni1Sonra);
  }
  // The same folder (no LOCALAPPDATA): nothing moves.
  GeciciKlasor ayni;
  ASSERT_FALSE(platform::dosyaYazAtomik(ayni.alt("file-server.log"), "a"));
  eskiLoguTasi(ayni.yol(), ayni.yol());
  EXPECT_EQ(*platform::dosyaOku(ayni.alt("file-server.log")), "a");
}

}  // namespace

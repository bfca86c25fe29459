#include "program/baslangic.hpp"
#include "ayarlar/config.hpp"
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
  Baslangic const b = baslangicYap(s);
  auto const loglar = log.mesajlar();
  EXPECT_EQ(b.IlkMetin, "Başlatılamadı: " + dinle);
  EXPECT_TRUE(b.SayfayiAc);
  ASSERT_EQ(loglar.size(), 1u);
  EXPECT_TRUE(loglar[0].starts_with("sunucu başlatılamadı: " + dinle + " dinlenemedi: ")) << loglar[0];
  // The instance keeps the settings: the page opened goes to that same address.
  EXPECT_EQ(s.ayarURL(), "http://" + dinle + "/ayar?t=" + token);
}

TEST_F(BaslangicTest, IlkCalistirmaVarsayilanlariYazarVeSayfayiAcar) {
  // The defaults listen on 127.0.0.1:7777; held here so that the outcome does not depend on
  // whoever else uses that port on this machine.
  DoluPort dolu(7777);
  Baslangic const b = baslangicYap(s);
  auto const loglar = log.mesajlar();
  EXPECT_EQ(b.IlkMetin, "Başlatılamadı: 127.0.0.1:7777");
  EXPECT_TRUE(b.SayfayiAc);
  EXPECT_EQ(*platform::dosyaOku(ayarDosyasi), configMetni(varsayilanConfig()));
  ASSERT_EQ(loglar.size(), 1u);
  EXPECT_TRUE(loglar[0].starts_with("sunucu başlatılamadı: 127.0.0.1:7777")) << loglar[0];
}

TEST_F(BaslangicTest, CozulemeyenDosyaDokunulmadanKalir) {
  DoluPort dolu(7777);
  ayarYaz("{\"dinle\": 5");
  Baslangic const b = baslangicYap(s);
  auto const loglar = log.mesajlar();
  ASSERT_EQ(loglar.size(), 2u);
  EXPECT_TRUE(loglar[0].starts_with("ayar okunamadı, varsayılanlar kullanılıyor: ")) << loglar[0];
  EXPECT_TRUE(loglar[1].starts_with("sunucu başlatılamadı: 127.0.0.1:7777")) << loglar[1];
  EXPECT_EQ(*platform::dosyaOku(ayarDosyasi), "{\"dinle\": 5");
  // Opened only because the start failed.
  EXPECT_TRUE(b.SayfayiAc);
}

TEST_F(BaslangicTest, AppDataYoksaIkiLogSatiriVeVarsayilanlar) {
  DoluPort dolu(7777);
  ortamDegiskeniAyarla("AppData", nullptr);
  Baslangic const b = baslangicYap(s);
  auto const loglar = log.mesajlar();
  // Reading and writing the settings each give a line; the third is the held port's.
  ASSERT_EQ(loglar.size(), 3u);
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
      if (metin) ASSERT_FALSE(platform::dosyaYazAtomik(yol, *metin));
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

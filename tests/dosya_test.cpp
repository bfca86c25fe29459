// File delivery: the device-name rule, the open-for-reading platform handle, and
// GET "/dosya" over loopback against files in a temporary folder.

#include "uclar/dosya.hpp"

#include "config/config.hpp"
#include "platform/dosya_okuma.hpp"
#include "http/is_havuzu.hpp"
#include "platform/platform.hpp"
#include "temel/sorgu.hpp"
#include "program/sunucu.hpp"
#include "temel/winyol.hpp"
#include "yardimci.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(AygitYoluMu, Tablo) {
  struct Satir {
    std::string_view yol;
    bool aygit;
  };
  Satir const satirlar[] = {
      {"C:\\CNC\\COM1.txt", true},
      {"C:\\CNC\\AUX.nc", true},
      {"C:\\CNC\\NUL.txt", true},
      {"C:\\CNC\\CON.gcode", true},
      {"C:\\CNC\\LPT1.nc", true},
      {"C:\\CNC\\com0.nc", true},
      {"C:\\CNC\\lpt9.tar.nc", true},
      {"C:\\CNC\\prn.NC", true},
      {"C:\\CNC\\Com\xC2\xB9.txt", true},
      {"C:\\CNC\\LPT\xC2\xB3.nc", true},
      {"C:\\CNC\\nul .txt", true},
      {"C:\\CNC\\CON. .nc", true},
      {"C:\\CNC\\aux:akim.nc", true},
      {"C:\\CNC\\CONOUT$.txt", true},
      {"C:/CNC/alt/com5.gcode", true},
      {"C:NUL.nc", true},
      {"NUL.nc", true},
      {"\\\\.\\COM1", true},
      {"\\\\?\\C:\\CNC\\a.nc", true},
      {"//./PhysicalDrive0", true},
      {"\\??\\C:\\CNC\\a.nc", true},
      {"\\\\.", true},
      {"C:\\CNC\\a.nc", false},
      {"C:\\CNC\\COM10.nc", false},
      {"C:\\CNC\\COM.nc", false},
      {"C:\\CNC\\CONSOL.nc", false},
      {"C:\\CNC\\xCOM1.nc", false},
      {"C:\\CNC\\COM\xC2\xB4.nc", false},
      {"C:\\CNC\\COM\xE2\x81\xB4.nc", false},
      {"C:\\CNC\\NULL.txt", false},
      {"C:\\CON\\a.nc", false},
      {"C:\\CNC\\.nc", false},
      {"\\\\sunucu\\pay\\a.nc", false},
      {"\\\\.x\\pay\\a.nc", false},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(std::string(s.yol));
    EXPECT_EQ(aygitYoluMu(s.yol), s.aygit);
  }
}

// The platform handle reads a file to its end in the chunks asked for and tells a folder apart.
TEST(OkunanDosya, AcDurumOku) {
  GeciciKlasor kok;
  std::string icerik;
  for (int i = 0; i < 70000; ++i) icerik.push_back(static_cast<char>(i * 7 % 256));
  ASSERT_FALSE(platform::dosyaYazAtomik(kok.alt("a.nc"), icerik));

  auto dosya = platform::OkunanDosya::ac(kok.alt("a.nc"));
  ASSERT_TRUE(dosya) << dosya.error().message();
  auto durum = dosya->dosyaDurumu();
  ASSERT_TRUE(durum);
  EXPECT_TRUE(durum->DiskDosyasiMi);
  EXPECT_FALSE(durum->KlasorMu);
  EXPECT_EQ(durum->Boyut, icerik.size());
  std::string okunan;
  char tampon[4096];
  for (;;) {
    auto n = dosya->oku(tampon);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    okunan.append(tampon, *n);
  }
  EXPECT_EQ(okunan, icerik);

  auto klasor = platform::OkunanDosya::ac(kok.yol());
  ASSERT_TRUE(klasor) << klasor.error().message();
  auto klasorDurumu = klasor->dosyaDurumu();
  ASSERT_TRUE(klasorDurumu);
  EXPECT_TRUE(klasorDurumu->KlasorMu);
  EXPECT_FALSE(klasorDurumu->DiskDosyasiMi);

  auto yok = platform::OkunanDosya::ac(kok.alt("yok.nc"));
  ASSERT_FALSE(yok);
  EXPECT_TRUE(platform::bulunamadiMi(yok.error()));
}

// A server whose only root is a temporary folder ("kok" inside it, so that siblings exist).
class DosyaSunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kok = gecici.alt("kok");
    ASSERT_FALSE(platform::klasorOlustur(kok));
    port = bosPort();
    cfg = varsayilanConfig();
    cfg.Dinle = "127.0.0.1:" + std::to_string(port);
    cfg.Kokler = std::vector<std::string>{kok};
  }
  void baslat() {
    // On a free port of the address's host: another program may take the chosen one meanwhile.
    std::string const host = cfg.Dinle.substr(0, cfg.Dinle.rfind(':'));
    port = bosPortaBaslat(
        cfg, [this](Config const& c) { return s.ilkBaslat(c); }, host);
    ASSERT_NE(port, 0);
  }
  void yaz(std::string const& yol, std::string_view icerik) {
    ASSERT_FALSE(platform::dosyaYazAtomik(yol, icerik)) << yol;
  }
  HamYanit iste(std::string_view yol) { return httpGet(port, "/dosya?yol=" + formKodla(yol)); }
  std::string icinde(std::string_view ad) const { return kok + "\\" + std::string(ad); }

  GeciciKlasor gecici;
  std::string kok;
  sunucu s;
  unsigned short port = 0;
  Config cfg;
};

void hataBekle(HamYanit const& y, unsigned durum, std::string_view mesaj) {
  EXPECT_EQ(y.Durum, durum);
  EXPECT_EQ(y.Govde, std::string(mesaj) + "\n");
  EXPECT_EQ(y.baslik("content-type"), "text/plain; charset=utf-8");
  EXPECT_FALSE(y.baslikVarMi("cache-control"));
}

void dosyaBekle(HamYanit const& y, std::string_view icerik) {
  EXPECT_TRUE(y.Tamam);
  EXPECT_EQ(y.Durum, 200u);
  EXPECT_EQ(y.baslik("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(y.baslik("cache-control"), "no-store");
  EXPECT_EQ(y.baslik("content-length"), std::to_string(icerik.size()));
  EXPECT_FALSE(y.baslikVarMi("x-content-type-options"));
  EXPECT_TRUE(y.Govde == icerik) << "gövde " << y.Govde.size() << " bayt, beklenen " << icerik.size();
}

TEST_F(DosyaSunTest, DosyaOldugu_GibiSunulur) {
  std::string icerik = "G0 X0 Y0\r\nG1 Z-1 F100 ; çğıöşü\n";
  icerik += std::string("\0\xff\xfe\x80 son", 9);
  yaz(icinde("Parça 1.nc"), icerik);
  yaz(icinde("bos.gcode"), "");
  baslat();

  dosyaBekle(iste(icinde("Parça 1.nc")), icerik);
  // Forward slashes and "." elements are cleaned away before anything else.
  dosyaBekle(iste(kok + "/./Parça 1.nc"), icerik);
  dosyaBekle(iste(icinde("bos.gcode")), "");
}

TEST_F(DosyaSunTest, BuyukDosyaBozulmadanSunulur) {
  // Around the first piece (64 KiB), and one that takes more than one job of the system's sending.
  std::string icerik(20 * 1024 * 1024 + 123, '\0');
  std::uint32_t x = 12345;
  for (auto& c : icerik) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  std::size_t const boylar[] = {65535, 65536, 65537, 3 * 65536 + 7, icerik.size()};
  for (std::size_t boy : boylar)
    yaz(icinde("b" + std::to_string(boy) + ".txt"), std::string_view(icerik).substr(0, boy));
  baslat();
  for (std::size_t boy : boylar) {
    SCOPED_TRACE(boy);
    dosyaBekle(iste(icinde("b" + std::to_string(boy) + ".txt")), std::string_view(icerik).substr(0, boy));
  }
}

TEST_F(DosyaSunTest, IstemciAkisOrtasindaGiderseSunucuSurer) {
  yaz(icinde("buyuk.nc"), std::string(32 * 1024 * 1024, 'x'));
  baslat();
  for (bool sifirla : {false, true}) {
    asio::io_context io;
    asio::ip::tcp::socket soket(io);
    yereleBaglan(soket, port);
    std::string const istek = "GET /dosya?yol=" + formKodla(icinde("buyuk.nc")) +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    asio::write(soket, asio::buffer(istek));
    std::array<char, 256 * 1024> tampon;
    adimBekle(soket, [&](auto bitis) { asio::async_read(soket, asio::buffer(tampon), bitis); });
    // Gone with a reset, or with a plain close of a socket that still has unread bytes.
    if (sifirla) soket.set_option(asio::socket_base::linger(true, 0));
    soket.close();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  dosyaBekle(iste(icinde("buyuk.nc")), std::string(32 * 1024 * 1024, 'x'));
}

// Each step's failure, in the order the steps run: type, root, device name, open, status.
TEST_F(DosyaSunTest, HataYanitlariSirasiyla) {
  ASSERT_FALSE(platform::klasorOlustur(icinde("x.nc")));
  ASSERT_FALSE(platform::klasorOlustur(gecici.alt("kok2")));
  yaz(gecici.alt("gizli.txt"), "gizli");
  yaz(gecici.alt("kok2\\a.nc"), "komşu");
  yaz(icinde("a.nc.bak"), "yedek");
  baslat();

  constexpr std::string_view tur = "izinli olmayan dosya türü";
  constexpr std::string_view disinda = "izinli klasör dışında";
  constexpr std::string_view acilamadi = "dosya açılamadı";
  constexpr std::string_view gecersiz = "geçersiz dosya";
  struct Satir {
    std::string yol;
    unsigned durum;
    std::string_view mesaj;
  };
  Satir const satirlar[] = {
      {"", 403, tur},
      {icinde("a.nc.bak"), 403, tur},
      {icinde("x.ngc"), 403, tur},
      {icinde("x."), 403, tur},
      {icinde("x"), 403, tur},
      {gecici.alt("gizli.exe"), 403, tur},
      {gecici.alt("gizli.txt"), 403, disinda},
      {icinde("..\\gizli.txt"), 403, disinda},
      {icinde("..\\..\\..\\gizli.txt"), 403, disinda},
      {gecici.alt("kok2\\a.nc"), 403, disinda},
      {"C:\\CNC\\a.nc", 403, disinda},
      {icinde("PARCA.NC"), 404, acilamadi},
      {icinde("x.Gcode"), 404, acilamadi},
      {icinde("not.TXT"), 404, acilamadi},
      {icinde(".nc"), 404, acilamadi},
      {icinde("yok\\a.nc"), 404, acilamadi},
      {icinde("x.nc"), 400, gecersiz},
      {icinde("x.nc\\"), 400, gecersiz},
      {icinde("COM1.txt"), 400, gecersiz},
      {icinde("aux.nc"), 400, gecersiz},
      {icinde("NUL.gcode"), 400, gecersiz},
      {icinde("con .txt"), 400, gecersiz},
      {icinde("Com\xC2\xB9.nc"), 400, gecersiz},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.yol);
    hataBekle(iste(r.yol), r.durum, r.mesaj);
  }
  hataBekle(httpGet(port, "/dosya"), 403, tur);
}

// The system reads a path only up to a NUL: a path holding any control byte is refused as a
// type that is never served, even where the text before the NUL names a file below a root.
TEST_F(DosyaSunTest, DenetimKarakterliYolReddedilir) {
  using namespace std::string_literals;
  yaz(icinde("gizli.ini"), "gizli");
  yaz(icinde("a.nc"), "program");
  yaz(gecici.alt("win.ini"), "[fonts]");
  baslat();
  for (std::string const& yol : {gecici.alt("win.ini") + "\0.txt"s, icinde("gizli.ini") + "\0.nc"s,
                                icinde("a.nc") + "\0"s, icinde("a.nc") + "\0.nc"s, icinde("a\x01.nc"),
                                icinde("a.nc\t"), icinde("a\n.nc"), icinde("a\x7F.nc"), icinde("\x1F\\a.nc"),
                                "\0"s}) {
    SCOPED_TRACE(testing::PrintToString(yol));
    hataBekle(iste(yol), 403, "izinli olmayan dosya türü");
  }
  dosyaBekle(iste(icinde("a.nc")), "program");
}

// A root of a hand-edited file that holds a control byte admits nothing, and a list left without
// roots so admits nothing rather than every drive.
TEST_F(DosyaSunTest, DenetimKarakterliKokHicbirSeyKabulEtmez) {
  using namespace std::string_literals;
  yaz(icinde("a.nc"), "program");
  for (std::string const& bozuk : {kok + "\0"s, kok + "\0\\x"s, kok + "\x01"s, kok + "\n"s}) {
    SCOPED_TRACE(testing::PrintToString(bozuk));
    sunucu yeni;
    cfg.Kokler = std::vector<std::string>{bozuk};
    port = bosPortaBaslat(cfg, [&yeni](Config const& c) { return yeni.ilkBaslat(c); });
    ASSERT_NE(port, 0);
    hataBekle(iste(icinde("a.nc")), 403, "izinli klasör dışında");
  }
  cfg.Kokler = std::vector<std::string>{kok + "\0"s, kok};
  baslat();
  dosyaBekle(iste(icinde("a.nc")), "program");
}

// A root that admits every rooted path would also admit the device namespace; that is refused
// before anything is opened.
TEST_F(DosyaSunTest, AygitAlaniAcilmaz) {
  yaz(icinde("a.nc"), "G0");
  cfg.Kokler = std::vector<std::string>{kok, "\\"};
  baslat();
  hataBekle(iste("\\\\?\\" + icinde("a.nc")), 400, "geçersiz dosya");
  hataBekle(iste("//./" + icinde("a.nc")), 400, "geçersiz dosya");
  dosyaBekle(iste(icinde("a.nc")), "G0");
}

// Three of the pool's four threads stuck in a drive that hangs (a medium removed mid-read): files
// from other folders are still served.
TEST_F(DosyaSunTest, AsiliSurucuDigerBaglantilariBeklemez) {
  yaz(icinde("a.nc"), "G0 X1");
  baslat();
  std::mutex m;
  std::condition_variable degisti;
  int asili = 0;
  bool birakildi = false;
  asio::io_context io;
  auto is = asio::make_work_guard(io);
  for (int i = 0; i < 3; ++i)
    asio::co_spawn(
        io,
        [&]() -> Beklenen<void> {
          co_await havuzda(IsHavuzu::surec(), [&] {
            std::unique_lock kilit(m);
            ++asili;
            degisti.notify_all();
            degisti.wait(kilit, [&] { return birakildi; });
            return 0;
          });
        },
        asio::detached);
  std::thread ag([&io] { io.run(); });
  {
    std::unique_lock kilit(m);
    EXPECT_TRUE(degisti.wait_for(kilit, std::chrono::seconds(10), [&] { return asili == 3; }));
  }
  for (int i = 0; i < 3; ++i) dosyaBekle(iste(icinde("a.nc")), "G0 X1");
  {
    std::lock_guard kilit(m);
    birakildi = true;
    degisti.notify_all();
  }
  is.reset();
  ag.join();
}

}  // namespace

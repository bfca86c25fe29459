// File delivery on POSIX: only ordinary files are read, whatever the name and the extension say,
// and only where their real path lies below a root's.

#include "uclar/dosya.hpp"

#include "config/config.hpp"
#include "platform/platform.hpp"
#include "platform/posix/surucu_tablosu.hpp"
#include "temel/kokler.hpp"
#include "temel/sorgu.hpp"
#include "temel/winyol.hpp"
#include "program/sunucu.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(DosyaSunPosix, YalnizcaSiradanDosyaOkunur) {
  GeciciKlasor kok;
  // Every one of these opens; none may be read. The FIFO has no writer: opening it must not wait.
  ASSERT_EQ(::mkfifo((kok.yol() + "/boru.nc").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", (kok.yol() + "/bos.nc").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (kok.yol() + "/sifir.txt").c_str()), 0);
  // An ordinary file under a Windows device name is still refused: the rule is Windows'.
  ASSERT_FALSE(platform::dosyaYazAtomik(kok.alt("COM1.txt"), "G0"));

  Config cfg = varsayilanConfig();
  cfg.Kokler = std::vector<std::string>{kok.yol()};
  sunucu s;
  unsigned short const port = bosPortaBaslat(cfg, [&s](Config const& c) { return s.ilkBaslat(c); });
  ASSERT_NE(port, 0);

  for (std::string_view ad : {"boru.nc", "bos.nc", "sifir.txt", "COM1.txt"}) {
    SCOPED_TRACE(std::string(ad));
    auto y = httpGet(port, "/dosya?yol=" + formKodla(kok.alt(ad)));
    EXPECT_EQ(y.Durum, 400u);
    EXPECT_EQ(y.Govde, "geçersiz dosya\n");
  }
}

}  // namespace

namespace {

// What was opened is checked, not only what was asked: links inside the root are followed to
// where they lead, and names are compared byte for byte, as this file system does.
TEST(DosyaSunPosix, AcilaninSonYoluDenetlenir) {
  GeciciKlasor gecici;
  // The root's own name holds a Turkish İ; its neighbour differs by it only ("IŞ").
  std::string const kok = gecici.yol() + "/\xC4\xB0\xC5\x9E";
  std::string const komsu = gecici.yol() + "/I\xC5\x9E";
  ASSERT_FALSE(platform::klasorOlustur(kok + "/alt"));
  ASSERT_FALSE(platform::klasorOlustur(komsu));
  ASSERT_FALSE(platform::klasorOlustur(gecici.yol() + "/dis"));
  ASSERT_FALSE(platform::dosyaYazAtomik(kok + "/a.nc", "G0 icerde"));
  ASSERT_FALSE(platform::dosyaYazAtomik(komsu + "/k.nc", "komsu"));
  ASSERT_FALSE(platform::dosyaYazAtomik(gecici.yol() + "/dis/gizli.nc", "gizli"));
  ASSERT_FALSE(platform::dosyaYazAtomik(gecici.yol() + "/dis/gizli.ini", "gizli"));
  auto bagla = [&](std::string const& hedef, std::string const& ad) {
    ASSERT_EQ(::symlink(hedef.c_str(), (kok + "/" + ad).c_str()), 0) << ad;
  };
  bagla(gecici.yol() + "/dis/gizli.nc", "disari.nc");
  bagla("../dis/gizli.ini", "disari.txt");
  bagla(gecici.yol() + "/dis", "klasor");
  bagla("a.nc", "ayni.nc");
  bagla("../\xC4\xB0\xC5\x9E/a.nc", "dolasik.gcode");
  bagla(komsu + "/k.nc", "komsuya.nc");
  // A root reached through a link of its own is the folder it leads to.
  std::string const kokBagi = gecici.yol() + "/kok-bagi";
  ASSERT_EQ(::symlink(kok.c_str(), kokBagi.c_str()), 0);

  Config cfg = varsayilanConfig();
  cfg.Kokler = std::vector<std::string>{kok, kokBagi, gecici.yol() + "/yok"};
  sunucu s;
  unsigned short const port = bosPortaBaslat(cfg, [&s](Config const& c) { return s.ilkBaslat(c); });
  ASSERT_NE(port, 0);

  constexpr std::string_view tur = "izinli olmayan dosya türü\n";
  constexpr std::string_view disinda = "izinli klasör dışında\n";
  struct Satir {
    std::string yol;
    unsigned durum;
    std::string_view govde;
  };
  Satir const satirlar[] = {
      {kok + "/a.nc", 200, "G0 icerde"},
      {kok + "/ayni.nc", 200, "G0 icerde"},
      {kok + "/dolasik.gcode", 200, "G0 icerde"},
      {kokBagi + "/a.nc", 200, "G0 icerde"},
      {kok + "/disari.nc", 403, disinda},
      {kok + "/disari.txt", 403, tur},
      {kok + "/klasor/gizli.nc", 403, disinda},
      {kokBagi + "/disari.nc", 403, disinda},
      {kok + "/komsuya.nc", 403, disinda},
      // The root test lower-cases both İ and I to i: the neighbour passes it, and only the final
      // path's check refuses it.
      {komsu + "/k.nc", 403, disinda},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.yol);
    auto y = httpGet(port, "/dosya?yol=" + formKodla(r.yol));
    EXPECT_EQ(y.Durum, r.durum);
    EXPECT_EQ(y.Govde, r.govde);
  }
  EXPECT_TRUE(kokIzinliMi(temizle(komsu + "/k.nc"), {kok}));
}

}  // namespace

namespace {

// With no root folders set, the roots are the drives: what was opened must lie on one of them.
TEST(DosyaSunPosix, VarsayilanKoklerdeSonYolSurucudeOlmali) {
  GeciciKlasor c, dis;
  ASSERT_FALSE(platform::dosyaYazAtomik(c.yol() + "/a.nc", "G0 C"));
  ASSERT_FALSE(platform::dosyaYazAtomik(dis.yol() + "/gizli.nc", "gizli"));
  ASSERT_EQ(::symlink((dis.yol() + "/gizli.nc").c_str(), (c.yol() + "/disari.nc").c_str()), 0);
  platform::surucuTablosunuTemizle();
  platform::surucuEkle('C', c.yol(), platform::SurucuTuru::sabit);

  Config cfg = varsayilanConfig();
  sunucu s;
  unsigned short const port = bosPortaBaslat(cfg, [&s](Config const& c) { return s.ilkBaslat(c); });
  ASSERT_NE(port, 0);
  auto y = httpGet(port, "/dosya?yol=" + formKodla("C:\\a.nc"));
  EXPECT_EQ(y.Durum, 200u);
  EXPECT_EQ(y.Govde, "G0 C");
  y = httpGet(port, "/dosya?yol=" + formKodla("C:\\disari.nc"));
  EXPECT_EQ(y.Durum, 403u);
  EXPECT_EQ(y.Govde, "izinli klasör dışında\n");
  platform::surucuTablosunuTemizle();
}

}  // namespace

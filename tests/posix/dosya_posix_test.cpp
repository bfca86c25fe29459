// File delivery on POSIX: only ordinary files are read, whatever the name and the extension say.

#include "ayarlar/config.hpp"
#include "platform/platform.hpp"
#include "temel/sorgu.hpp"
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

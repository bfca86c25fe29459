// The Win32 file services: a device opens but is never taken for a disk file; paths longer than
// the classic limit are read.

#include "platform/dosya_okuma.hpp"

#include "config/config.hpp"
#include "platform/platform.hpp"
#include "platform/win/genis.hpp"
#include "program/sunucu.hpp"
#include "temel/sorgu.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace {

TEST(OkunanDosyaWin, AygitDiskDosyasiSayilmaz) {
  for (char const* yol : {"NUL", "\\\\.\\NUL"}) {
    SCOPED_TRACE(yol);
    auto dosya = platform::OkunanDosya::ac(yol);
    ASSERT_TRUE(dosya) << dosya.error().message();
    auto durum = dosya->dosyaDurumu();
    ASSERT_TRUE(durum) << durum.error().message();
    EXPECT_FALSE(durum->DiskDosyasiMi);
    EXPECT_FALSE(durum->KlasorMu);
  }
}

}  // namespace

namespace {

// A folder below the test's temporary folder whose path, with a file in it, is far longer than
// the 259 characters of the classic limit: made through the long form, as Explorer or a copy tool
// on a workshop's file server would make it.
std::string derinKlasor(GeciciKlasor const& kok) {
  std::string yol = kok.yol();
  for (int i = 0; i < 6; ++i) {
    yol += "\\" + std::string(60, static_cast<char>('a' + i));
    std::wstring const uzun = L"\\\\?\\" + std::filesystem::path(std::u8string(yol.begin(), yol.end())).wstring();
    EXPECT_TRUE(CreateDirectoryW(uzun.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << yol;
  }
  return yol;
}

// The long form: the system's file functions take a path past MAX_PATH only in it.
TEST(UzunYolWin, UzunYolBicimi) {
  std::wstring const uzunAd(250, L'a');
  struct Satir {
    std::wstring yol;
    std::wstring beklenen;
  };
  Satir const satirlar[] = {
      {L"C:\\CNC\\a.nc", L"C:\\CNC\\a.nc"},
      {L"C:\\" + uzunAd + L"\\a.nc", L"\\\\?\\C:\\" + uzunAd + L"\\a.nc"},
      {L"d:/" + uzunAd + L"/a.nc", L"\\\\?\\d:\\" + uzunAd + L"\\a.nc"},
      {L"\\\\sunucu\\pay\\" + uzunAd + L"\\a.nc", L"\\\\?\\UNC\\sunucu\\pay\\" + uzunAd + L"\\a.nc"},
      {L"\\\\?\\C:\\" + uzunAd, L"\\\\?\\C:\\" + uzunAd},
      {L"\\\\.\\C:\\" + uzunAd, L"\\\\.\\C:\\" + uzunAd},
      {L"goreli\\" + uzunAd, L"goreli\\" + uzunAd},
      {std::wstring(247, L'b'), std::wstring(247, L'b')},
  };
  for (auto const& s : satirlar) {
    EXPECT_EQ(platform::win::uzunYolBicimi(s.yol), s.beklenen) << s.yol.size();
  }
}

TEST(UzunYolWin, KlasikSinirdanUzunYolOkunur) {
  GeciciKlasor kok;
  std::string const klasor = derinKlasor(kok);
  std::string const dosya = klasor + "\\parca.nc";
  ASSERT_GT(dosya.size(), 300u);
  ASSERT_FALSE(platform::dosyaYazAtomik(dosya, "G0 X0")) << dosya.size();
  auto okunan = platform::dosyaOku(dosya);
  ASSERT_TRUE(okunan) << okunan.error().message();
  EXPECT_EQ(*okunan, "G0 X0");
  auto acik = platform::OkunanDosya::ac(dosya);
  ASSERT_TRUE(acik) << acik.error().message();
  auto durum = platform::dosyaDurumu(dosya);
  ASSERT_TRUE(durum) << durum.error().message();
  EXPECT_EQ(durum->Boyut, 5u);
}

// Through the server, as the web application asks for it: the root is the test's folder.
TEST(UzunYolWin, DosyaRotasiUzunYoluSunar) {
  GeciciKlasor kok;
  std::string const dosya = derinKlasor(kok) + "\\parca.nc";
  ASSERT_FALSE(platform::dosyaYazAtomik(dosya, "G1 Z-1"));
  Config cfg = varsayilanConfig();
  cfg.Kokler = std::vector<std::string>{kok.yol()};
  sunucu s;
  unsigned short const port = bosPortaBaslat(cfg, [&s](Config const& c) { return s.ilkBaslat(c); });
  ASSERT_NE(port, 0);
  // What was opened is served only once the system has named its final path; Wine's
  // GetFinalPathNameByHandleW gives up past MAX_PATH (ERROR_MORE_DATA whatever the buffer).
  auto sonYol = platform::OkunanDosya::ac(dosya)->sonYol();
  if (!sonYol && sonYol.error().value() == ERROR_MORE_DATA)
    GTEST_SKIP() << "the system names no final path this long";
  ASSERT_TRUE(sonYol) << sonYol.error().message();
  auto y = httpGet(port, "/dosya?yol=" + formKodla(dosya));
  EXPECT_EQ(y.Durum, 200u) << y.Govde;
  EXPECT_EQ(y.Govde, "G1 Z-1");
}

}  // namespace

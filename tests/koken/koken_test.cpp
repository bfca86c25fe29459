// A build given another allowed origin (SENVAR_DENEME_KOKENI, see CMakeLists.txt here): the
// defaults carry it, and a first run writes it into the settings file.

#include "config/config.hpp"
#include "platform/platform.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

TEST(IzinliKokenSecenegi, IlkCalistirmaAyarDosyasinaYazar) {
  EXPECT_EQ(varsayilanIzinliKoken(), SENVAR_DENEME_KOKENI);
  EXPECT_EQ(varsayilanConfig().IzinliKoken, SENVAR_DENEME_KOKENI);

  auto const klasor = std::filesystem::temp_directory_path() / ("senvar-koken-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(klasor);
  auto const u8 = klasor.u8string();
  std::string const appData(u8.begin(), u8.end());
  ortamDegiskeniAyarla("AppData", appData.c_str());

  // What start-up does on a first run: no file, so the defaults are written.
  auto okuma = configOku();
  EXPECT_FALSE(okuma.varMi);
  ASSERT_FALSE(configYaz(okuma.Cfg));
  auto metin = platform::dosyaOku(appData + "\\Senvar\\file-server.json");
  ASSERT_TRUE(metin);
  EXPECT_NE(metin->find("\n  \"izinliKoken\": \"" SENVAR_DENEME_KOKENI "\",\n"), std::string::npos) << *metin;
  // And the next start reads it back.
  auto ikinci = configOku();
  EXPECT_TRUE(ikinci.varMi);
  EXPECT_EQ(ikinci.Cfg.IzinliKoken, SENVAR_DENEME_KOKENI);

  ortamDegiskeniAyarla("AppData", nullptr);
  std::error_code yoksay;
  std::filesystem::remove_all(klasor, yoksay);
}

}  // namespace

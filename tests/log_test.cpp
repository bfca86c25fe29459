#include "log.hpp"

#include <gtest/gtest.h>

#include <regex>

TEST(LogSatiri, Bicim) {
  std::tm z{};
  z.tm_year = 2026 - 1900;
  z.tm_mon = 0;
  z.tm_mday = 2;
  z.tm_hour = 3;
  z.tm_min = 4;
  z.tm_sec = 5;
  EXPECT_EQ(logSatiri(z, "sunucu durdu: x"), "2026/01/02 03:04:05 sunucu durdu: x\n");
  EXPECT_EQ(logSatiri(z, "satır\n"), "2026/01/02 03:04:05 satır\n");
  EXPECT_EQ(logSatiri(z, ""), "2026/01/02 03:04:05 \n");
}

TEST(LogYaz, AliciSatiriAlir) {
  std::string alinan;
  logAliciAyarla([&](std::string_view s) { alinan = s; });
  logYaz("ayar yazılamadı: x");
  logAliciAyarla(nullptr);
  EXPECT_TRUE(std::regex_match(alinan, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ayar yazılamadı: x\n)")))
      << alinan;
}

/*
 * Checks how log lines are formed, where they go and how they are held back. A message gets a time
 * stamp and one line feed, then passes to the current receiver, which is either a function or a
 * file that is moved to a ".1" name once it passes its size limit. The receiver is shared by the
 * whole process, so tests that install one clear it with nullptr before they end. The rate limiter
 * sits in front of this path and takes its time as an argument, so it can be tested without
 * waiting.
 */
#include "temel/log.hpp"
#include "platform/platform.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <regex>

TEST(LogSatiri, Bicim) {
  std::tm z{};
  // std::tm counts years from 1900 and months from 0, so month 0 is January and must print as 01.
  z.tm_year = 2026 - 1900;
  z.tm_mon = 0;
  z.tm_mday = 2;
  z.tm_hour = 3;
  z.tm_min = 4;
  z.tm_sec = 5;
  EXPECT_EQ(logSatiri(z, "sunucu durdu: x"), "2026/01/02 03:04:05 sunucu durdu: x\n");
  // A message that already ends in a line feed gets no second one, and an empty message still
  // keeps the blank after the stamp.
  EXPECT_EQ(logSatiri(z, "satır\n"), "2026/01/02 03:04:05 satır\n");
  EXPECT_EQ(logSatiri(z, ""), "2026/01/02 03:04:05 \n");
}

TEST(LogYaz, AliciSatiriAlir) {
  std::string alinan;
  // The lambda refers to a local variable, so the receiver must be cleared before this function
  // returns.
  logAliciAyarla([&](std::string_view s) { alinan = s; });
  logYaz("ayar yazılamadı: x");
  logAliciAyarla(nullptr);
  // The time can't be known beforehand, so only its shape is checked; regex_match must cover the
  // whole text, which rules out extra lines.
  EXPECT_TRUE(std::regex_match(alinan, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ayar yazılamadı: x\n)")))
      << alinan;
}

TEST(LogDosyasi, SatirlarDosyayaEklenirSiniriGecinceBirKenaraAlinir) {
  GeciciKlasor klasor;
  std::string const yol = klasor.alt("file-server.log");
  ASSERT_FALSE(platform::dosyaYazAtomik(yol + ".1", "eski yedek\n"));
  ASSERT_FALSE(platform::dosyaYazAtomik(yol, "önceki satır\n"));
  // Each line is 20 bytes of time stamp, the message and a line feed: 40 bytes here.
  ASSERT_FALSE(logDosyasiAc(yol, 100));
  std::string const mesaj(19, 'a');
  logYaz(mesaj);  // 15 + 40 = 55 (the old line holds two 2-byte letters)
  logYaz(mesaj);  // 95
  EXPECT_EQ(platform::dosyaOku(yol)->size(), 95u);
  EXPECT_EQ(*platform::dosyaOku(yol + ".1"), "eski yedek\n");
  // The line that crosses the limit is written first and the file moved after it, so no line is
  // split: 95 + 40 = 135 bytes go to ".1" and replace the old backup there. The next line starts a
  // new file.
  logYaz(mesaj);  // 135: passes the limit, moved aside
  logYaz("b");
  logAliciAyarla(nullptr);
  auto const yedek = *platform::dosyaOku(yol + ".1");
  EXPECT_EQ(yedek.size(), 135u);
  EXPECT_TRUE(yedek.starts_with("önceki satır\n"));
  auto const yeni = *platform::dosyaOku(yol);
  EXPECT_TRUE(std::regex_match(yeni, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} b\n)"))) << yeni;
}

TEST(LogDosyasi, BuyukDosyaAcilistaKenaraAlinirAcilamayanDosyaHicbirSeyDegistirmez) {
  GeciciKlasor klasor;
  std::string const yol = klasor.alt("file-server.log");
  ASSERT_FALSE(platform::dosyaYazAtomik(yol, std::string(200, 'x')));
  // The 200 bytes already exceed the limit of 100, so opening alone moves the file aside and
  // begins an empty one.
  ASSERT_FALSE(logDosyasiAc(yol, 100));
  logAliciAyarla(nullptr);
  EXPECT_EQ(platform::dosyaOku(yol + ".1")->size(), 200u);
  EXPECT_EQ(platform::dosyaOku(yol)->size(), 0u);

  std::string alinan;
  logAliciAyarla([&](std::string_view s) { alinan = s; });
  // The folder "yok" doesn't exist, so the open fails; the receiver set just before must still get
  // the next line.
  EXPECT_TRUE(logDosyasiAc(klasor.alt("yok\\file-server.log")));
  logYaz("c");
  logAliciAyarla(nullptr);
  EXPECT_FALSE(alinan.empty()) << "a failed open replaced the receiver";
}

// A burst is logged once a second: the first line at once, the rest counted into the next line.
TEST(SeyrekLog, BirSaniyedeEnFazlaBirSatir) {
  LogYakalayici log;
  SeyrekLog seyrek(std::chrono::seconds(1));
  using std::chrono::milliseconds;
  auto const t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  // Traced: 0 is written at once, 1, 500 and 999 are counted, and 1000 is a full second later, so
  // it is written with the count 3. Then 1001 and 1500 are counted, and 5000 carries 2. The count
  // starts again after each written line.
  for (int ms : {0, 1, 500, 999, 1000, 1001, 1500, 5000})
    seyrek.yaz("kabul: " + std::to_string(ms), t0 + milliseconds(ms));
  EXPECT_EQ(log.mesajlar(), (std::vector<std::string>{"kabul: 0\n", "kabul: 1000 (3 benzeri daha)\n",
                                                      "kabul: 5000 (2 benzeri daha)\n"}));
}

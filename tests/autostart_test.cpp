// Registering and unregistering the start-at-logon entry, read back through the platform layer
// (the in-process stand-in natively, the real Run key under Wine).

#include "config/autostart.hpp"

#include "platform/autostart.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The result has two layers: the outer one fails when the entry cannot be read, the inner one is
// empty when there is no entry. A read error also returns empty, but fails the test first.
std::optional<std::string> kayitliDeger() {
  auto deger = platform::otomatikBaslatDegeri();
  EXPECT_TRUE(deger) << platform::hataMetni(deger.error());
  return deger ? *deger : std::nullopt;
}

// Each test using this fixture starts and ends without an entry. The setter returns an error code,
// so false means success, and a failed removal in SetUp keeps the test body from running.
class OtomatikBaslatTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(otomatikBaslatAyarla(false)); }
  void TearDown() override { EXPECT_FALSE(otomatikBaslatAyarla(false)); }
};

TEST(CalisanProgramYolu, VarOlanBirDosya) {
  auto yol = platform::calisanProgramYolu();
  ASSERT_TRUE(yol) << platform::hataMetni(yol.error());
  auto d = platform::dosyaDurumu(*yol);
  ASSERT_TRUE(d) << *yol << ": " << platform::hataMetni(d.error());
  EXPECT_FALSE(d->KlasorMu);
  EXPECT_GT(d->Boyut, 0u);
}

TEST_F(OtomatikBaslatTest, KaydetIkiKezSonraKaldir) {
  auto yol = platform::calisanProgramYolu();
  ASSERT_TRUE(yol);
  // The entry holds the path in quotes, which keeps a path with spaces in one piece.
  std::string const beklenen = "\"" + *yol + "\"";

  ASSERT_EQ(kayitliDeger(), std::nullopt);
  // Registering twice writes the same data again.
  for (int i = 0; i < 2; ++i) {
    auto hata = otomatikBaslatAyarla(true);
    ASSERT_FALSE(hata) << platform::hataMetni(hata);
    EXPECT_EQ(kayitliDeger(), beklenen);
  }

  auto hata = otomatikBaslatAyarla(false);
  ASSERT_FALSE(hata) << platform::hataMetni(hata);
  EXPECT_EQ(kayitliDeger(), std::nullopt);
}

// SetUp has already removed the entry, so both removals here meet a missing one and must still
// report no error.
TEST_F(OtomatikBaslatTest, KayitYokkenKaldirmakBasari) {
  ASSERT_EQ(kayitliDeger(), std::nullopt);
  for (int i = 0; i < 2; ++i) {
    auto hata = otomatikBaslatAyarla(false);
    EXPECT_FALSE(hata) << platform::hataMetni(hata);
    EXPECT_EQ(kayitliDeger(), std::nullopt);
  }
}

}  // namespace

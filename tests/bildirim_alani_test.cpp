#include "platform/bildirim_alani.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// A shell that answers as told and writes down the calls it got.
class SahteAlan final : public platform::BildirimAlani {
 public:
  SahteAlan(bool ekleCevabi, bool degistirCevabi, bool surumCevabi)
      : ekleCevabi_(ekleCevabi), degistirCevabi_(degistirCevabi), surumCevabi_(surumCevabi) {}
  bool ekle() override {
    cagrilar += "ekle ";
    return ekleCevabi_;
  }
  bool degistir() override {
    cagrilar += "degistir ";
    return degistirCevabi_;
  }
  bool surumAyarla() override {
    cagrilar += "surum ";
    return surumCevabi_;
  }
  std::string cagrilar;

 private:
  bool ekleCevabi_, degistirCevabi_, surumCevabi_;
};

}  // namespace

// A retried add changes the icon first: after a NIM_ADD answered FALSE that Explorer took later,
// NIM_ADD would fail for ever, and the tooltip and version 4 would never arrive.
TEST(BildirimAlani, EklemeVeYeniden) {
  struct Satir {
    char const* ne;
    bool oncekiBasarisiz, ekle, degistir, surum;
    std::string cagrilar;
    bool ikonVar, surum4, yenidenDene;
  };
  Satir const satirlar[] = {
      {"first add taken", false, true, false, true, "ekle surum ", true, true, false},
      {"first add taken, no version 4", false, true, false, false, "ekle surum ", true, false, false},
      {"first add refused", false, false, true, true, "ekle ", false, false, true},
      {"retry: the shell took the earlier add", true, false, true, true, "degistir surum ", true, true, false},
      {"retry: the shell took it, no version 4", true, false, true, false, "degistir surum ", true, false, false},
      {"retry: not there, the add is taken now", true, true, false, true, "degistir ekle surum ", true, true, false},
      {"retry: shell still starting", true, false, false, true, "degistir ekle ", false, false, true},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.ne);
    SahteAlan alan(r.ekle, r.degistir, r.surum);
    platform::IkonEklemeSonucu const s = platform::bildirimAlaninaEkle(alan, r.oncekiBasarisiz);
    EXPECT_EQ(alan.cagrilar, r.cagrilar);
    EXPECT_EQ(s.IkonVar, r.ikonVar);
    EXPECT_EQ(s.Surum4, r.surum4);
    EXPECT_EQ(s.YenidenDene, r.yenidenDene);
  }
}

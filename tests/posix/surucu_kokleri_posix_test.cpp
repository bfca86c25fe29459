#include "uclar/surucu_tarama.hpp"
#include "uclar/usb.hpp"

#include "platform/posix/surucu_tablosu.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SurucuKokleriPosix : public testing::Test {
 protected:
  void TearDown() override { platform::surucuTablosunuTemizle(); }
};

// The program's own scan over the drive table: a drive of each way of asking, with and without
// its folder.
TEST_F(SurucuKokleriPosix, HerTurdenSurucuDurumuOkunursaKoktur) {
  GeciciKlasor c, e, u;
  platform::surucuTablosunuTemizle();
  platform::surucuEkle('C', c.yol(), platform::SurucuTuru::sabit);
  platform::surucuEkle('E', e.yol(), platform::SurucuTuru::cikarilabilir);
  platform::surucuEkle('F', e.alt("yok"), platform::SurucuTuru::cikarilabilir);
  platform::surucuEkle('U', u.yol(), platform::SurucuTuru::bilinmiyor);
  platform::surucuEkle('V', u.alt("yok"), platform::SurucuTuru::bilinmiyor);
  platform::surucuEkle('X', u.yol(), platform::SurucuTuru::kokYok);

  EXPECT_EQ(surucuKokleri(), (std::vector<std::string>{"C:\\", "E:\\", "U:\\"}));
  EXPECT_EQ(cikarilabilirSurucular(), (std::vector<std::string>{"E:"}));
}

}  // namespace

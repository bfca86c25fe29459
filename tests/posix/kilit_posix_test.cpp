#include "platform/yeniden_dene.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// An open file stops neither rename(2) nor unlink(2): no failure here is one to wait out, not even
// those whose names recall the Windows ones.
TEST(KilitPosix, HicbirHataGeciciSayilmaz) {
  int const kodlar[] = {0, EACCES, EPERM, EBUSY, ETXTBSY, EAGAIN, ENOENT, EEXIST, EROFS};
  for (int kod : kodlar) {
    EXPECT_FALSE(platform::gecicideKilitliMi(boost::system::error_code(kod, boost::system::system_category())))
        << kod;
  }
}

}  // namespace

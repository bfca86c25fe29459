// The Win32 open-for-reading handle: a device opens but is never taken for a disk file.

#include "platform/dosya_okuma.hpp"

#include <gtest/gtest.h>

namespace {

TEST(OkunanDosyaWin, AygitDiskDosyasiSayilmaz) {
  for (char const* yol : {"NUL", "\\\\.\\NUL"}) {
    SCOPED_TRACE(yol);
    auto dosya = platform::OkunanDosya::ac(yol);
    ASSERT_TRUE(dosya) << dosya.error().message();
    auto durum = dosya->durum();
    ASSERT_TRUE(durum) << durum.error().message();
    EXPECT_FALSE(durum->DiskDosyasiMi);
    EXPECT_FALSE(durum->KlasorMu);
  }
}

}  // namespace

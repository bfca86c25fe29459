#include "platform/tepsi.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The system's tray runs once per process, so one test walks through its life: a second start
// handing over to it, then the end of the user's logon running the exit action.
TEST(WinTepsi, IkinciBaslatmaDevredilirOturumSonuCikisEyleminiCalistirir) {
  if (!GetEnvironmentVariableW(L"DISPLAY", nullptr, 0)) GTEST_SKIP() << "no display to make windows on";
  platform::Tray& tray = platform::sistemTray();
  std::promise<void> hazir, ikinci;
  std::atomic<int> cikislar{0};
  platform::ikinciBaslatmaAyarla([&] { ikinci.set_value(); });
  ASSERT_TRUE(platform::tekOrnegiAl());

  std::thread dongu([&] {
    tray.calistir(
        [&] {
          tray.ipucuAyarla("Senvar Dosya Sunucusu — Çalışıyor: 127.0.0.1:7777");
          tray.ogeyiKapat(tray.ogeEkle("Çalışıyor: 127.0.0.1:7777", ""));
          tray.ayracEkle();
          hazir.set_value();
        },
        [&] { ++cikislar; });
  });
  ASSERT_EQ(hazir.get_future().wait_for(30s), std::future_status::ready);
  HWND const pencere = FindWindowW(L"SenvarDosyaSunucusu", nullptr);
  ASSERT_NE(pencere, nullptr);

  // A second start finds the running one, asks it, and is told to end.
  EXPECT_FALSE(platform::tekOrnegiAl());
  EXPECT_EQ(ikinci.get_future().wait_for(30s), std::future_status::ready);

  EXPECT_TRUE(SendMessageW(pencere, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
  SendMessageW(pencere, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  dongu.join();
  EXPECT_EQ(cikislar, 1);
  EXPECT_EQ(FindWindowW(L"SenvarDosyaSunucusu", nullptr), nullptr);
  // The tray has ended: nobody waits for clicks any more.
  EXPECT_FALSE(tray.tiklamaBekle());
}

}  // namespace

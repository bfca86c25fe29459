#include "platform/tray.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The system's tray runs once per process, so one test walks through its life: a second start
// handing over to it, then the end of the user's logon running the exit action.
TEST(WinTray, IkinciBaslatmaDevredilirOturumSonuCikisEyleminiCalistirir) {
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

  // The shell's answer about the program's icon (window and id 1): a change that changes nothing
  // succeeds only while the icon is there.
  auto ikonVarMi = [&] {
    NOTIFYICONDATAW veri{};
    veri.cbSize = sizeof veri;
    veri.hWnd = pencere;
    veri.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &veri) != FALSE;
  };
  auto ikonuSil = [&] {
    NOTIFYICONDATAW veri{};
    veri.cbSize = sizeof veri;
    veri.hWnd = pencere;
    veri.uID = 1;
    return Shell_NotifyIconW(NIM_DELETE, &veri) != FALSE;
  };
  auto bekle = [](auto kosul) {
    for (int i = 0; i < 100 && !kosul(); ++i) Sleep(100);
    return kosul();
  };
  // Shown, retried until the shell takes it if the first add came too early.
  ASSERT_TRUE(bekle(ikonVarMi));

  // Explorer restarts and has forgotten the icon: "TaskbarCreated" brings it back.
  UINT const gorevCubuguYenilendi = RegisterWindowMessageW(L"TaskbarCreated");
  ASSERT_TRUE(ikonuSil());
  EXPECT_FALSE(ikonVarMi());
  SendMessageW(pencere, gorevCubuguYenilendi, 0, 0);
  EXPECT_TRUE(ikonVarMi());
  // The same message while the icon is still there (a change of the display's scale, a remote
  // desktop's reconnection): it stays.
  SendMessageW(pencere, gorevCubuguYenilendi, 0, 0);
  EXPECT_TRUE(ikonVarMi());
  SendMessageW(pencere, WM_DPICHANGED, MAKEWPARAM(144, 144), 0);
  EXPECT_TRUE(ikonVarMi());
  // A status change that finds the icon gone puts it back.
  ASSERT_TRUE(ikonuSil());
  tray.ipucuAyarla("Senvar Dosya Sunucusu — Başlatılamadı: 127.0.0.1:7777");
  EXPECT_TRUE(bekle(ikonVarMi));

  // A second start finds the running one, asks it, and is told to end.
  EXPECT_FALSE(platform::tekOrnegiAl());
  EXPECT_EQ(ikinci.get_future().wait_for(30s), std::future_status::ready);

  EXPECT_TRUE(SendMessageW(pencere, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
  SendMessageW(pencere, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  dongu.join();
  EXPECT_EQ(cikislar, 1);
  EXPECT_EQ(FindWindowW(L"SenvarDosyaSunucusu", nullptr), nullptr);
  // The icon went with the logon's end.
  EXPECT_FALSE(ikonVarMi());
  // The tray has ended: nobody waits for clicks any more.
  EXPECT_FALSE(tray.tiklamaBekle());
}

}  // namespace

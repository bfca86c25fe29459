// The tray on Win32: a hidden top-level window (so that it hears the taskbar's restart and the end
// of the logon) owning one notification-area icon. Every Shell_NotifyIconW call and the menu run
// on the window's thread; other threads only change the kept state and post a message.

#include "platform/tray.hpp"

#include "platform/bildirim_alani.hpp"
#include "platform/tek_ornek.hpp"
#include "platform/win/genis.hpp"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

using win::genis;

constexpr wchar_t pencereSinifi[] = L"SenvarDosyaSunucusu";
constexpr UINT ikonMesaji = WM_APP + 1;            // mouse events on the icon
constexpr UINT guncelleMesaji = WM_APP + 2;        // icon or hover text changed
constexpr UINT bitirMesaji = WM_APP + 3;           // end request
constexpr UINT ikinciBaslatmaMesaji = WM_APP + 4;  // another start of the program for this user
constexpr UINT ikonKimligi = 1;
// A failed NIM_ADD (early in a logon, while the shell is still starting) is tried again this often.
constexpr UINT yenidenDeneZamanlayicisi = 1;
constexpr UINT yenidenDeneAraligi = 3000;
static_assert(zatenVarHatasi == ERROR_ALREADY_EXISTS && erisimReddiHatasi == ERROR_ACCESS_DENIED);

std::mutex ikinciBaslatmaMu;
std::function<void()> ikinciBaslatmaEylemi;

std::wstring genisMetin(std::string const& metin) {
  auto sonuc = genis(metin);
  return sonuc ? std::move(*sonuc) : std::wstring();
}

// A menu title shows "&" only when written twice.
std::wstring menuMetni(std::wstring const& metin) {
  std::wstring sonuc;
  for (wchar_t c : metin) {
    if (c == L'&') sonuc += L'&';
    sonuc += c;
  }
  return sonuc;
}

// Picks the image of an ICO file that best fits `boyut` pixels: that size at the most colours,
// else the smallest larger one, else the largest; makes an icon of it.
HICON icodanIkon(std::string_view ico, int boyut) {
  auto u16 = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(ico[i]) | static_cast<unsigned char>(ico[i + 1]) << 8);
  };
  auto u32 = [&](std::size_t i) { return u16(i) | u16(i + 2) << 16; };
  if (ico.size() < 6 || u16(0) != 0 || u16(2) != 1) return nullptr;
  std::size_t const sayi = u16(4);
  if (ico.size() < 6 + 16 * sayi) return nullptr;
  long enIyi = -1;
  int enIyiBoyut = 0;
  unsigned enIyiBit = 0;
  for (std::size_t i = 0; i < sayi; ++i) {
    std::size_t const g = 6 + 16 * i;
    int const b = ico[g] == 0 ? 256 : static_cast<unsigned char>(ico[g]);
    unsigned const bit = u16(g + 6);
    std::size_t const uzunluk = u32(g + 8), konum = u32(g + 12);
    if (konum > ico.size() || uzunluk > ico.size() - konum) continue;
    auto daha = [&] {
      if (enIyi < 0) return true;
      bool const buYeter = b >= boyut, oYeter = enIyiBoyut >= boyut;
      if (buYeter != oYeter) return buYeter;
      if (b != enIyiBoyut) return buYeter ? b < enIyiBoyut : b > enIyiBoyut;
      return bit > enIyiBit;
    };
    if (daha()) {
      enIyi = static_cast<long>(i);
      enIyiBoyut = b;
      enIyiBit = bit;
    }
  }
  if (enIyi < 0) return nullptr;
  std::size_t const g = 6 + 16 * static_cast<std::size_t>(enIyi);
  auto* veri = reinterpret_cast<BYTE*>(const_cast<char*>(ico.data() + u32(g + 12)));
  return CreateIconFromResourceEx(veri, u32(g + 8), TRUE, 0x00030000, boyut, boyut, LR_DEFAULTCOLOR);
}

// The size of the notification area's icons at the window's DPI. GetSystemMetrics alone answers
// for the DPI the process started at; the DPI functions are looked up, since Windows 10 before
// 1607 lacks them.
int ikonBoyutu(HWND pencere) {
  using GetDpiForWindowTuru = UINT(WINAPI*)(HWND);
  using GetSystemMetricsForDpiTuru = int(WINAPI*)(int, UINT);
  static auto const islevler = [] {
    HMODULE const user32 = GetModuleHandleW(L"user32.dll");
    auto bul = [&](char const* ad) {
      return user32 ? reinterpret_cast<void*>(GetProcAddress(user32, ad)) : nullptr;
    };
    return std::pair(reinterpret_cast<GetDpiForWindowTuru>(bul("GetDpiForWindow")),
                     reinterpret_cast<GetSystemMetricsForDpiTuru>(bul("GetSystemMetricsForDpi")));
  }();
  if (pencere && islevler.first && islevler.second) {
    if (UINT const dpi = islevler.first(pencere)) {
      if (int const boyut = islevler.second(SM_CXSMICON, dpi); boyut > 0) return boyut;
    }
  }
  int const boyut = GetSystemMetrics(SM_CXSMICON);
  return boyut > 0 ? boyut : 16;
}

// The menu title: "&" written twice shows as itself, and a "&" before the first letter of an
// entry that can be chosen lets the keyboard choose it; the text shown stays the same.
std::wstring menuBasligi(std::wstring const& metin, bool kisayol) {
  std::wstring sonuc = menuMetni(metin);
  if (kisayol && !sonuc.empty() && sonuc[0] != L'&') sonuc.insert(0, 1, L'&');
  return sonuc;
}

// The shell calls for one icon's data.
class KabukAlani final : public BildirimAlani {
 public:
  explicit KabukAlani(NOTIFYICONDATAW& veri) : veri_(veri) {}
  bool ekle() override { return Shell_NotifyIconW(NIM_ADD, &veri_) != FALSE; }
  bool degistir() override { return Shell_NotifyIconW(NIM_MODIFY, &veri_) != FALSE; }
  bool surumAyarla() override {
    veri_.uVersion = NOTIFYICON_VERSION_4;
    return Shell_NotifyIconW(NIM_SETVERSION, &veri_) != FALSE;
  }

 private:
  NOTIFYICONDATAW& veri_;
};

struct OgeBilgisi {
  std::wstring Baslik;
  bool Acik = true;
  bool Ayrac = false;
};

class WinTray final : public Tray {
 public:
  boost::system::error_code calistir(std::function<void()> hazir, std::function<void()> cikis) override {
    cikis_ = std::move(cikis);
    HINSTANCE const modul = GetModuleHandleW(nullptr);
    WNDCLASSEXW sinif{};
    sinif.cbSize = sizeof sinif;
    sinif.lpfnWndProc = &WinTray::pencereIslevi;
    sinif.hInstance = modul;
    sinif.lpszClassName = pencereSinifi;
    RegisterClassExW(&sinif);
    gorevCubuguYenilendi_ = RegisterWindowMessageW(L"TaskbarCreated");
    // A top-level window that is never shown: a message-only window would not hear broadcasts.
    HWND const pencere = CreateWindowExW(0, pencereSinifi, L"Senvar Dosya Sunucusu", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                         nullptr, modul, this);
    // Without a desktop (a service, a scheduled task run whether the user is logged on or not)
    // no window can be made, and no icon would ever show.
    if (!pencere) {
      auto const hata = win::sonHata();
      return hata ? hata : boost::system::error_code(ERROR_INVALID_WINDOW_HANDLE, boost::system::system_category());
    }
    {
      std::lock_guard kilit(mu_);
      pencere_ = pencere;
      if (bitirildi_) PostMessageW(pencere, bitirMesaji, 0, 0);
    }
    // A copy started elevated would otherwise not hear Explorer's restart, nor a second start
    // of the user's: the filter lets these two through from lower integrity levels.
    if (gorevCubuguYenilendi_) ChangeWindowMessageFilterEx(pencere, gorevCubuguYenilendi_, MSGFLT_ALLOW, nullptr);
    ChangeWindowMessageFilterEx(pencere, ikinciBaslatmaMesaji, MSGFLT_ALLOW, nullptr);
    ikonuEkle();
    // The ready action runs even when the taskbar is not there yet (early in a logon): the icon
    // comes with "TaskbarCreated", from the state kept meanwhile.
    std::thread(std::move(hazir)).detach();

    MSG mesaj;
    while (GetMessageW(&mesaj, nullptr, 0, 0) > 0) {
      TranslateMessage(&mesaj);
      DispatchMessageW(&mesaj);
    }
    {
      std::lock_guard kilit(mu_);
      pencere_ = nullptr;
      bitti_ = true;
    }
    cv_.notify_all();
    if (!cikisCalisti_) cikis_();
    return {};
  }

  void ikonAyarla(std::string_view ico) override {
    std::lock_guard kilit(mu_);
    // Kept whole: the image is picked again whenever the display's scale changes.
    ico_.assign(ico);
    HICON const yeni = icodanIkon(ico_, ikonBoyutu(pencere_));
    if (!yeni) return;
    // The old one is destroyed with the window: Explorer may still be drawing it.
    eskiIkonlar_.push_back(std::exchange(ikon_, yeni));
    if (pencere_) PostMessageW(pencere_, guncelleMesaji, 0, 0);
  }

  void ipucuAyarla(std::string const& metin) override {
    std::wstring genisIpucu = genisMetin(metin);
    std::lock_guard kilit(mu_);
    ipucu_ = std::move(genisIpucu);
    if (pencere_) PostMessageW(pencere_, guncelleMesaji, 0, 0);
  }

  Oge ogeEkle(std::string const& baslik, std::string const&) override {
    // The Windows tray menu shows no tooltips for its items.
    std::lock_guard kilit(mu_);
    ogeler_.push_back({genisMetin(baslik)});
    return static_cast<Oge>(ogeler_.size() - 1);
  }

  void ogeyiKapat(Oge oge) override {
    std::lock_guard kilit(mu_);
    if (gecerli(oge)) ogeler_[oge].Acik = false;
  }

  void ogeBaslikAyarla(Oge oge, std::string const& baslik) override {
    std::wstring genisBaslik = genisMetin(baslik);
    std::lock_guard kilit(mu_);
    if (gecerli(oge)) ogeler_[oge].Baslik = std::move(genisBaslik);
  }

  void ayracEkle() override {
    std::lock_guard kilit(mu_);
    ogeler_.push_back({L"", false, true});
  }

  std::optional<Oge> tiklamaBekle() override {
    std::unique_lock kilit(mu_);
    if (bitti_) return std::nullopt;
    bekleyenVar_ = true;
    cv_.wait(kilit, [&] { return tiklanan_.has_value() || bitti_; });
    bekleyenVar_ = false;
    return std::exchange(tiklanan_, std::nullopt);
  }

  void bitir() override {
    std::lock_guard kilit(mu_);
    if (std::exchange(bitirildi_, true)) return;
    if (pencere_) PostMessageW(pencere_, bitirMesaji, 0, 0);
  }

 private:
  bool gecerli(Oge oge) const { return oge >= 0 && static_cast<std::size_t>(oge) < ogeler_.size(); }

  NOTIFYICONDATAW ikonVerisi(UINT bayraklar) {
    NOTIFYICONDATAW veri{};
    veri.cbSize = sizeof veri;
    veri.hWnd = hwnd_;
    veri.uID = ikonKimligi;
    veri.uFlags = bayraklar;
    veri.uCallbackMessage = ikonMesaji;
    // Until the ready action hands over the icon, the executable's own one stands in.
    veri.hIcon = ikon_ ? ikon_ : LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!veri.hIcon) veri.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // The tray shows at most 127 characters; a longer text is cut there.
    std::size_t const n = std::min<std::size_t>(ipucu_.size(), std::size(veri.szTip) - 1);
    std::memcpy(veri.szTip, ipucu_.data(), n * sizeof(wchar_t));
    return veri;
  }

  // Window thread only from here on.

  // The image for the size at the window's present DPI, when the ready action has handed one over.
  void ikonuYenidenSec() {
    std::lock_guard kilit(mu_);
    if (ico_.empty()) return;
    if (HICON const yeni = icodanIkon(ico_, ikonBoyutu(hwnd_))) eskiIkonlar_.push_back(std::exchange(ikon_, yeni));
  }

  // NIF_SHOWTIP: with version 4 the shell shows the hover text only when asked to.
  static constexpr UINT tumBayraklar = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;

  void ikonuEkle() {
    NOTIFYICONDATAW veri;
    {
      std::lock_guard kilit(mu_);
      veri = ikonVerisi(tumBayraklar);
    }
    KabukAlani alan(veri);
    IkonEklemeSonucu const sonuc = bildirimAlaninaEkle(alan, eklemeBasarisiz_);
    ikonVar_ = sonuc.IkonVar;
    eklemeBasarisiz_ = sonuc.YenidenDene;
    if (sonuc.YenidenDene) {
      // The shell may still be starting: tried again until it takes the icon.
      SetTimer(hwnd_, yenidenDeneZamanlayicisi, yenidenDeneAraligi, nullptr);
      return;
    }
    KillTimer(hwnd_, yenidenDeneZamanlayicisi);
    surum4_ = sonuc.Surum4;
  }

  // Changes the icon in place; when the shell no longer has it, adds it again.
  void ikonuGuncelle() {
    if (!ikonVar_) return ikonuEkle();
    NOTIFYICONDATAW veri;
    {
      std::lock_guard kilit(mu_);
      veri = ikonVerisi(tumBayraklar);
    }
    if (Shell_NotifyIconW(NIM_MODIFY, &veri)) return;
    ikonVar_ = false;
    ikonuEkle();
  }

  void ikonuKaldir() {
    KillTimer(hwnd_, yenidenDeneZamanlayicisi);
    NOTIFYICONDATAW veri{};
    veri.cbSize = sizeof veri;
    veri.hWnd = hwnd_;
    veri.uID = ikonKimligi;
    // Also when the last add seemed to fail: a shell that took it late must not keep a dead icon.
    Shell_NotifyIconW(NIM_DELETE, &veri);
    ikonVar_ = false;
  }

  // `konum`: where the menu opens; nothing for the mouse pointer's place.
  void menuyuGoster(std::optional<POINT> konum) {
    if (menuAcik_) return;
    HMENU const menu = CreatePopupMenu();
    if (!menu) return;
    {
      std::lock_guard kilit(mu_);
      for (std::size_t i = 0; i < ogeler_.size(); ++i) {
        auto const& oge = ogeler_[i];
        if (oge.Ayrac) {
          AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
          AppendMenuW(menu, MF_STRING | (oge.Acik ? 0 : MF_GRAYED), i + 1, menuBasligi(oge.Baslik, oge.Acik).c_str());
        }
      }
    }
    if (!konum) {
      POINT imlec{};
      GetCursorPos(&imlec);
      konum = imlec;
    }
    // Without becoming the foreground window, the menu would not close when the user clicks
    // elsewhere; the empty message afterwards lets it close on the next click too.
    SetForegroundWindow(hwnd_);
    menuAcik_ = true;
    UINT const hizalama = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    int const secim = static_cast<int>(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | hizalama, konum->x,
                         konum->y, hwnd_, nullptr));
    menuAcik_ = false;
    PostMessageW(hwnd_, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (secim <= 0) {
      // Closed without a choice (Escape, a click elsewhere): the keyboard focus goes back to the
      // icon, where the user left it.
      if (ikonVar_) {
        NOTIFYICONDATAW veri{};
        veri.cbSize = sizeof veri;
        veri.hWnd = hwnd_;
        veri.uID = ikonKimligi;
        Shell_NotifyIconW(NIM_SETFOCUS, &veri);
      }
      return;
    }
    std::lock_guard kilit(mu_);
    Oge const oge = secim - 1;
    // A click nobody waits for (the loop still busy with the previous one) is dropped.
    if (!gecerli(oge) || !ogeler_[oge].Acik || !bekleyenVar_ || tiklanan_) return;
    tiklanan_ = oge;
    cv_.notify_all();
  }

  void sonlandir() {
    ikonuKaldir();
    DestroyWindow(hwnd_);
  }

  // A message of the icon: the menu opens on a click or the keyboard's choice.
  void ikonOlayi(WPARAM w, LPARAM l) {
    if (surum4_) {
      // Version 4: the event in the low word, the anchor (the pointer, or the icon when the
      // keyboard chose it) in wParam. A left button's release gives NIN_SELECT, a right one's
      // WM_CONTEXTMENU, so the button messages themselves are left alone.
      switch (LOWORD(l)) {
        case WM_CONTEXTMENU:
        case NIN_SELECT:
        case NIN_KEYSELECT:
          menuyuGoster(POINT{GET_X_LPARAM(w), GET_Y_LPARAM(w)});
      }
      return;
    }
    switch (LOWORD(l)) {
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_CONTEXTMENU:
      case NIN_SELECT:
      case NIN_KEYSELECT:
        menuyuGoster(std::nullopt);
    }
  }

  // A second start of the program asked this one to act: its action runs off the window's thread.
  static void ikinciBaslatmayaGec() {
    std::function<void()> eylem;
    {
      std::lock_guard kilit(ikinciBaslatmaMu);
      eylem = ikinciBaslatmaEylemi;
    }
    if (eylem) std::thread(std::move(eylem)).detach();
  }

  // The window is gone: the icons it kept are freed and its message loop ends.
  void pencereGitti() {
    std::lock_guard kilit(mu_);
    for (HICON ikon : eskiIkonlar_) {
      if (ikon) DestroyIcon(ikon);
    }
    eskiIkonlar_.clear();
    PostQuitMessage(0);
  }

  LRESULT mesajIsle(HWND pencere, UINT mesaj, WPARAM w, LPARAM l) {
    switch (mesaj) {
      case ikonMesaji:
        ikonOlayi(w, l);
        return 0;
      case WM_TIMER:
        if (w == yenidenDeneZamanlayicisi) {
          if (!ikonVar_) ikonuEkle();
          if (ikonVar_) KillTimer(hwnd_, yenidenDeneZamanlayicisi);
          return 0;
        }
        return DefWindowProcW(pencere, mesaj, w, l);
      case WM_DPICHANGED:
        ikonuYenidenSec();
        ikonuGuncelle();
        return 0;
      case guncelleMesaji:
        ikonuGuncelle();
        return 0;
      case bitirMesaji:
        sonlandir();
        return 0;
      case ikinciBaslatmaMesaji:
        ikinciBaslatmayaGec();
        return 0;
      case WM_CLOSE:
        // Someone asks us to quit (an installer, for one): like "Kapat".
        bitir();
        return 0;
      case WM_QUERYENDSESSION:
        return TRUE;
      case WM_ENDSESSION:
        if (w) {
          // The logon ends: Windows may end the process as soon as this returns. The icon goes
          // first, as the exit action does not return.
          ikonuKaldir();
          cikisCalisti_ = true;
          cikis_();
          sonlandir();
        }
        return 0;
      case WM_DESTROY:
        pencereGitti();
        return 0;
      default:
        if (mesaj == gorevCubuguYenilendi_ && gorevCubuguYenilendi_ != 0) {
          // Explorer started again and forgot every icon; the same message comes after a change
          // of the display's scale or a remote desktop's reconnection, while the icon is still
          // there. The icon is changed when it is there, added when not, at the present scale.
          ikonuYenidenSec();
          ikonVar_ = true;
          ikonuGuncelle();
          return 0;
        }
        return DefWindowProcW(pencere, mesaj, w, l);
    }
  }

  static LRESULT CALLBACK pencereIslevi(HWND pencere, UINT mesaj, WPARAM w, LPARAM l) {
    if (mesaj == WM_NCCREATE) {
      auto* olustur = reinterpret_cast<CREATESTRUCTW*>(l);
      SetWindowLongPtrW(pencere, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(olustur->lpCreateParams));
      static_cast<WinTray*>(olustur->lpCreateParams)->hwnd_ = pencere;
    }
    auto* tray = reinterpret_cast<WinTray*>(GetWindowLongPtrW(pencere, GWLP_USERDATA));
    if (!tray) return DefWindowProcW(pencere, mesaj, w, l);
    // An exception must not unwind into the system's code, and the message loop must go on.
    try {
      return tray->mesajIsle(pencere, mesaj, w, l);
    } catch (...) {
      return DefWindowProcW(pencere, mesaj, w, l);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  /// The window, for posting from any thread; none before it exists and after the loop.
  HWND pencere_ = nullptr;
  HICON ikon_ = nullptr;
  std::wstring ipucu_;
  std::vector<OgeBilgisi> ogeler_;
  bool bekleyenVar_ = false;
  std::optional<Oge> tiklanan_;
  bool bitti_ = false;
  bool bitirildi_ = false;
  std::vector<HICON> eskiIkonlar_;
  /// The ICO file's bytes, as the ready action handed them over.
  std::string ico_;

  // Window thread only.
  HWND hwnd_ = nullptr;
  std::function<void()> cikis_;
  UINT gorevCubuguYenilendi_ = 0;
  bool ikonVar_ = false;
  /// The last NIM_ADD was answered FALSE: the shell may hold the icon all the same.
  bool eklemeBasarisiz_ = false;
  /// The shell took NOTIFYICON_VERSION_4 for the icon.
  bool surum4_ = false;
  bool menuAcik_ = false;
  bool cikisCalisti_ = false;
};

}  // namespace

Tray& sistemTray() {
  static WinTray tray;
  return tray;
}

bool tekOrnegiAl() {
  // Held until the process ends. "Local\" names belong to the user's logon session.
  HANDLE const kilit = CreateMutexW(nullptr, FALSE, L"Local\\SenvarDosyaSunucusu");
  DWORD const hata = GetLastError();
  if (tekOrnekKarari(kilit != nullptr, hata) == TekOrnekKarari::ilk) return true;
  if (kilit) CloseHandle(kilit);
  // The other instance may still be starting: give it a few seconds to make its window.
  for (int i = 0; i < 50; ++i) {
    if (HWND const pencere = FindWindowW(pencereSinifi, nullptr)) {
      // This start came from the user and may take the foreground; the running copy opens the
      // page, so it is given that right, or the browser would stay behind the user's window.
      DWORD kimlik = 0;
      if (GetWindowThreadProcessId(pencere, &kimlik) && kimlik != 0) AllowSetForegroundWindow(kimlik);
      if (PostMessageW(pencere, ikinciBaslatmaMesaji, 0, 0)) return false;
    }
    Sleep(100);
  }
  // No window answers (the other one may be hung or ending): start normally.
  return true;
}

void ikinciBaslatmaAyarla(std::function<void()> eylem) {
  std::lock_guard kilit(ikinciBaslatmaMu);
  ikinciBaslatmaEylemi = std::move(eylem);
}

}  // namespace platform

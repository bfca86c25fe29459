// The tray on Win32: a hidden top-level window (so that it hears the taskbar's restart and the end
// of the logon) owning one notification-area icon. Every Shell_NotifyIconW call and the menu run
// on the window's thread; other threads only change the kept state and post a message.

#include "platform/tepsi.hpp"

#include "platform/win/genis.hpp"

#include <shellapi.h>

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

struct OgeBilgisi {
  std::wstring Baslik;
  bool Acik = true;
  bool Ayrac = false;
};

class WinTray final : public Tray {
 public:
  void calistir(std::function<void()> hazir, std::function<void()> cikis) override {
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
    if (!pencere) return;
    {
      std::lock_guard kilit(mu_);
      pencere_ = pencere;
      if (bitirildi_) PostMessageW(pencere, bitirMesaji, 0, 0);
    }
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
  }

  void ikonAyarla(std::string_view ico) override {
    HICON const yeni = icodanIkon(ico, GetSystemMetrics(SM_CXSMICON));
    if (!yeni) return;
    std::lock_guard kilit(mu_);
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

  // Window thread only.
  void ikonuEkle() {
    NOTIFYICONDATAW veri;
    {
      std::lock_guard kilit(mu_);
      veri = ikonVerisi(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    }
    ikonVar_ = Shell_NotifyIconW(NIM_ADD, &veri) != FALSE;
  }

  void ikonuGuncelle() {
    if (!ikonVar_) return ikonuEkle();
    NOTIFYICONDATAW veri;
    {
      std::lock_guard kilit(mu_);
      veri = ikonVerisi(NIF_ICON | NIF_TIP);
    }
    Shell_NotifyIconW(NIM_MODIFY, &veri);
  }

  void menuyuGoster() {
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
          AppendMenuW(menu, MF_STRING | (oge.Acik ? 0 : MF_GRAYED), i + 1, menuMetni(oge.Baslik).c_str());
        }
      }
    }
    POINT konum{};
    GetCursorPos(&konum);
    // Without becoming the foreground window, the menu would not close when the user clicks
    // elsewhere; the empty message afterwards lets it close on the next click too.
    SetForegroundWindow(hwnd_);
    menuAcik_ = true;
    UINT const hizalama = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    int const secim = static_cast<int>(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | hizalama, konum.x,
                         konum.y, hwnd_, nullptr));
    menuAcik_ = false;
    PostMessageW(hwnd_, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (secim <= 0) return;
    std::lock_guard kilit(mu_);
    Oge const oge = secim - 1;
    // A click nobody waits for (the loop still busy with the previous one) is dropped.
    if (!gecerli(oge) || !ogeler_[oge].Acik || !bekleyenVar_ || tiklanan_) return;
    tiklanan_ = oge;
    cv_.notify_all();
  }

  void sonlandir() {
    if (ikonVar_) {
      NOTIFYICONDATAW veri{};
      veri.cbSize = sizeof veri;
      veri.hWnd = hwnd_;
      veri.uID = ikonKimligi;
      Shell_NotifyIconW(NIM_DELETE, &veri);
      ikonVar_ = false;
    }
    DestroyWindow(hwnd_);
  }

  LRESULT mesajIsle(HWND pencere, UINT mesaj, WPARAM w, LPARAM l) {
    switch (mesaj) {
      case ikonMesaji:
        switch (LOWORD(l)) {
          case WM_LBUTTONUP:
          case WM_RBUTTONUP:
          case WM_CONTEXTMENU:
          case NIN_SELECT:
          case NIN_KEYSELECT:
            menuyuGoster();
        }
        return 0;
      case guncelleMesaji:
        ikonuGuncelle();
        return 0;
      case bitirMesaji:
        sonlandir();
        return 0;
      case ikinciBaslatmaMesaji: {
        std::function<void()> eylem;
        {
          std::lock_guard kilit(ikinciBaslatmaMu);
          eylem = ikinciBaslatmaEylemi;
        }
        if (eylem) std::thread(std::move(eylem)).detach();
        return 0;
      }
      case WM_CLOSE:
        // Someone asks us to quit (an installer, for one): like "Kapat".
        bitir();
        return 0;
      case WM_QUERYENDSESSION:
        return TRUE;
      case WM_ENDSESSION:
        if (w) {
          // The logon ends: Windows may end the process as soon as this returns.
          cikisCalisti_ = true;
          cikis_();
          sonlandir();
        }
        return 0;
      case WM_DESTROY: {
        std::lock_guard kilit(mu_);
        for (HICON ikon : eskiIkonlar_) {
          if (ikon) DestroyIcon(ikon);
        }
        eskiIkonlar_.clear();
        PostQuitMessage(0);
      }
        return 0;
      default:
        if (mesaj == gorevCubuguYenilendi_ && gorevCubuguYenilendi_ != 0) {
          // Explorer started again and forgot every icon.
          ikonVar_ = false;
          ikonuEkle();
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

  // Window thread only.
  HWND hwnd_ = nullptr;
  std::function<void()> cikis_;
  UINT gorevCubuguYenilendi_ = 0;
  bool ikonVar_ = false;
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
  if (!kilit || GetLastError() != ERROR_ALREADY_EXISTS) return true;
  CloseHandle(kilit);
  // The other instance may still be starting: give it a few seconds to make its window.
  for (int i = 0; i < 50; ++i) {
    if (HWND const pencere = FindWindowW(pencereSinifi, nullptr)) {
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

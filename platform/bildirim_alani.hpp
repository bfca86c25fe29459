#pragma once

// Adding the tray's one icon to the shell's notification area. The order of the shell calls is
// kept apart from Shell_NotifyIconW so that it is tested over a fake shell on every system.

namespace platform {

/// The shell calls the tray makes for its icon (Win32: Shell_NotifyIconW with the window's icon
/// data). Each answers true when the shell answered TRUE.
class BildirimAlani {
 public:
  virtual ~BildirimAlani() = default;
  /// NIM_ADD with the icon, the hover text and the callback message.
  virtual bool ekle() = 0;
  /// NIM_MODIFY with the same.
  virtual bool degistir() = 0;
  /// NIM_SETVERSION with NOTIFYICON_VERSION_4.
  virtual bool surumAyarla() = 0;
};

/// What an add leaves behind.
struct IkonEklemeSonucu {
  /// The shell has the icon.
  bool IkonVar = false;
  /// The shell took version 4 for it.
  bool Surum4 = false;
  /// The icon is not there yet: the add is to be tried again later.
  bool YenidenDene = false;
};

/// Adds the icon and sets its version. `oncekiBasarisizMi`: an earlier add was answered FALSE.
/// The shell may have taken that icon all the same (NIM_ADD can fail at a slow logon while
/// Explorer takes the icon later), and every further NIM_ADD would then fail: the icon is changed
/// first, and added only when that fails.
IkonEklemeSonucu bildirimAlaninaEkle(BildirimAlani& alan, bool oncekiBasarisizMi);

}  // namespace platform

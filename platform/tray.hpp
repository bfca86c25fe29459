#pragma once

// The system-tray icon with its menu, and the per-user single instance that goes with it.
// Texts are UTF-8. Win32: a hidden window and Shell_NotifyIconW (win/tray.cpp). POSIX: a headless
// stand-in whose loop ends on SIGINT or SIGTERM (posix/tray.cpp).

#include <boost/system/error_code.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Tray {
 public:
  /// A menu item, as `ogeEkle` gives it.
  using Oge = int;

  virtual ~Tray() = default;

  /// Runs the tray's event loop on the calling thread. `hazir` runs once, on a thread of its own,
  /// as soon as the icon exists; `cikis` runs on the calling thread when the loop ends after
  /// `bitir`, or when the user's logon ends. Returns after `cikis` returns (if it does), with no
  /// failure; when the loop cannot run at all (Win32: no window can be made, as for a program
  /// started without a desktop), at once with the system's failure, running neither action.
  virtual boost::system::error_code calistir(std::function<void()> hazir, std::function<void()> cikis) = 0;

  /// Shows the icon held by the bytes of an ICO file.
  virtual void ikonAyarla(std::string_view ico) = 0;

  /// Sets the hover text. Any thread; before the icon exists the text is kept for it.
  virtual void ipucuAyarla(std::string const& metin) = 0;

  /// Appends an enabled menu item.
  virtual Oge ogeEkle(std::string const& baslik, std::string const& ipucu) = 0;

  /// Greys the item out; it gives no clicks from then on.
  virtual void ogeyiKapat(Oge oge) = 0;

  /// Changes the item's title. Any thread.
  virtual void ogeBaslikAyarla(Oge oge, std::string const& baslik) = 0;

  /// Appends a separator line.
  virtual void ayracEkle() = 0;

  /// Waits for a click on an item and gives that item; nothing once the tray has ended. A click
  /// that comes while nobody waits is dropped.
  virtual std::optional<Oge> tiklamaBekle() = 0;

  /// Ends the event loop and removes the icon; only the first call has effect.
  virtual void bitir() = 0;
};

/// The system's tray.
Tray& sistemTray();

/// Claims the single instance of the program for this user. When another instance already holds
/// it, asks that one to run its `ikinciBaslatma` action (see `ikinciBaslatmaAyarla`) and gives
/// false: the caller then exits. POSIX has no such claim and always gives true.
bool tekOrnegiAl();

/// Sets the action the running instance takes when a second start asks it (run on a thread of its
/// own). Set it before the tray runs.
void ikinciBaslatmaAyarla(std::function<void()> eylem);

}  // namespace platform

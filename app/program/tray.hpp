#pragma once

// The tray icon with its menu and status text, and opening an address in the default browser.

#include "platform/tray.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

/// The tray shell: the menu, the status item and the click loop over a platform tray.
class TrayKabugu {
 public:
  /// `cikis` is the exit action: it ends the process.
  TrayKabugu(platform::Tray& tray, std::function<void()> cikis);
  ~TrayKabugu();
  TrayKabugu(TrayKabugu const&) = delete;
  TrayKabugu& operator=(TrayKabugu const&) = delete;

  /// Shows the icon and runs the tray on the calling thread; `ayarlar` runs for each click on
  /// "Ayarlar" taken by the click loop. Returns only if the event loop ends without the exit action
  /// (no failure), or at once with the failure when the tray cannot run at all.
  boost::system::error_code baslat(std::string ilkMetin, std::function<void()> ayarlar);

  /// Makes `metin` the status text. Any thread.
  void durumAyarla(std::string const& metin);

 private:
  void hazir(std::string const& ilkMetin, std::function<void()> ayarlar);

  platform::Tray& tray_;
  std::function<void()> cikis_;
  /// Guards `trayDurumItem` and makes each status change (title and hover text) one step.
  std::mutex trayMu;
  std::optional<platform::Tray::Oge> trayDurumItem;
  /// The click loop, joined when the event loop ends without ending the process.
  std::thread tiklamaDongusu_;
};

/// The hover text for a status text.
std::string ipucuMetni(std::string const& durum);

/// Runs the program's tray (the system's) on the calling thread; see TrayKabugu::baslat. Its exit
/// action ends the process at once with exit code 0. Gives the failure when the tray cannot run.
boost::system::error_code trayBaslat(std::string ilkMetin, std::function<void()> ayarlar);

/// Makes `metin` the status text of the program's tray: the status item's title (once it exists)
/// and the hover text. May be called from any thread.
void trayDurumAyarla(std::string const& metin);

/// Asks the system to open `adres` with its default handler and returns at once; failures are
/// ignored.
void tarayicidaAc(std::string const& adres);

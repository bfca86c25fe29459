#pragma once

// The tray icon with its menu and status text, and opening an address in the default browser.

#include <functional>
#include <string>

/// Shows the icon and runs the tray on the calling thread; `ayarlar` runs for each click on
/// "Ayarlar". Returns only if the tray's event loop ends without its exit action.
void trayBaslat(std::string ilkMetin, std::function<void()> ayarlar);

/// Makes `metin` the status text: the status item's title (once it exists) and the hover text.
/// May be called from any thread.
void trayDurumAyarla(std::string const& metin);

/// Asks the system to open `adres` with its default handler and returns at once; failures are
/// ignored.
void tarayicidaAc(std::string const& adres);

#pragma once

// Files of assets/ built into the program (cmake/gom.cmake), each as its unchanged bytes but for
// the version of the build written into the settings page.

#include <string_view>

/// The settings page, assets/ayar.html, with "@PROJECT_VERSION@" replaced by the build's version.
std::string_view ayarHTML();

/// The tray icon, assets/tray.ico: the whole ICO file.
std::string_view trayIkon();

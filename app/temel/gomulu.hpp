#pragma once

// Files of assets/ built into the program (cmake/gom.cmake), each as its unchanged bytes.

#include <string_view>

/// The settings page, assets/ayar.html.
std::string_view ayarHTML();

/// The tray icon, assets/tray.ico: the whole ICO file.
std::string_view trayIkon();

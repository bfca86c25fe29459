#pragma once

// The program's start-up: settings, first start of the server, the status text, and whether the
// settings page opens by itself.

#include "platform/dinleyici_secenegi.hpp"
#include "program/sunucu.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

struct Baslangic {
  /// The initial status text: "Çalışıyor: " or "Başlatılamadı: " and the listen address.
  std::string IlkMetin;
  /// True on a first run and when the server could not start: the settings page then opens.
  bool SayfayiAc = false;
};

/// Reads the settings (writing the defaults on a first run) and starts `s` on them, logging each
/// failure. The settings are used as read: they are not validated here. An address in use is tried
/// again for `kullanimdaBekleme` (a copy of the program that is still ending holds it); when the
/// start fails, the settings routes are served on a loopback port the system picks, where the
/// settings page then opens.
/// An address in use at the end is tried again in the background on `plan` (see
/// `sunucu::adresiYenidenDene`); a port that Windows reserved is tried neither at start nor later.
Baslangic baslangicYap(sunucu& s, std::chrono::milliseconds kullanimdaBekleme = std::chrono::seconds(5),
                       YenidenDenemePlani plan = {});

/// The log line for an address held by a listener of another Windows session.
std::string baskaOturumMetni(platform::BaskaOturumdakiDinleyen const& d, std::string_view dinle);

/// The log file's name, in %LOCALAPPDATA%\Senvar.
inline constexpr char const* logDosyasiAdi = "file-server.log";

/// Opens the log file "file-server.log" in %LOCALAPPDATA%\Senvar, a folder of this PC (beside the
/// settings file when LOCALAPPDATA is unset), when its folder can be had. A log that earlier
/// versions kept beside the settings file is moved there first, unless one is there already.
/// Gives the file's path, or the empty text when no file could be opened.
std::string logDosyasiniBaslat();

/// Moves "file-server.log" and "file-server.log.1" from `eskiKlasor` to `klasor`, each only when
/// `klasor` has none of that name; every failure leaves the old file where it is.
void eskiLoguTasi(std::string const& eskiKlasor, std::string const& klasor);

/// On a thread of its own: waits `gecikme`, then takes the settings page's address of `s` at that
/// moment and hands it to `ac`.
void ayarSayfasiniGecikmeliAc(sunucu& s, std::function<void(std::string const&)> ac,
                              std::chrono::milliseconds gecikme = std::chrono::milliseconds(700));

#pragma once

// The program's one logger: lines on standard error, "2006/01/02 15:04:05 message".

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

/// Formats one log line from the local time and the message, ending in one line feed.
std::string logSatiri(std::tm const& zaman, std::string_view mesaj);

/// Writes the message as one line, with the current local time, to standard error and to the
/// extra receiver, if one is set. Safe from any thread; never fails.
void logYaz(std::string_view mesaj);

/// Sets (or with an empty function removes) a receiver that gets every line after standard error.
void logAliciAyarla(std::function<void(std::string_view satir)> alici);

/// Makes the file `yol` the extra receiver: every line is appended to it as well. Whenever the file
/// passes `sinir` bytes it is renamed to `yol` + ".1", replacing an older one, and a new one begun.
/// Gives the failure to open it; nothing changes then.
boost::system::error_code logDosyasiAc(std::string const& yol, std::uint64_t sinir = 1024 * 1024);

#pragma once

// The program's one logger: lines on standard error, "2006/01/02 15:04:05 message".

#include <boost/system/error_code.hpp>

#include <chrono>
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
/// After a write that fails, and while it cannot be opened, the file is opened again for each line.
/// Gives the failure to open it the first time; nothing changes then.
boost::system::error_code logDosyasiAc(std::string const& yol, std::uint64_t sinir = 1024 * 1024);

/// Logs a burst of like messages at most once per interval: the first at once, those within the
/// interval after it are counted and named (" (N benzeri daha)") by the next line written. For one
/// thread at a time.
class SeyrekLog {
 public:
  explicit SeyrekLog(std::chrono::steady_clock::duration aralik) : aralik_(aralik) {}

  /// Writes `mesaj` through `logYaz` unless a line went out less than the interval before `an`.
  void yaz(std::string_view mesaj, std::chrono::steady_clock::time_point an = std::chrono::steady_clock::now());

 private:
  std::chrono::steady_clock::duration aralik_;
  std::chrono::steady_clock::time_point son_{};
  bool yazildi_ = false;
  unsigned long bastirilan_ = 0;
};

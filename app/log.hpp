#pragma once

// The program's one logger: lines on standard error, "2006/01/02 15:04:05 message".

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

#pragma once

// The per-user start-at-logon entry: on Windows the value "SenvarDosyaSunucusu" under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run, holding the quoted path of the running
// executable; on POSIX an in-process stand-in that keeps the value as it would be written.

#include "platform/platform.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The entry's value name.
inline constexpr std::string_view otomatikBaslatDegerAdi = "SenvarDosyaSunucusu";

/// Full path of the running executable, as the system reports it. Fails with the system's error.
result<std::string> calisanProgramYolu();

/// Writes the entry: a double quote, the running executable's path and a double quote, replacing
/// any value of that name; the Run key is created when missing. A mark of Task Manager's "Disable"
/// for the entry (Windows: a value of the same name under ...\Explorer\StartupApproved\Run whose
/// first byte has bit 0 set) is removed, so that Windows starts the program again; an enabled mark
/// stays. Fails with the system's error.
error_code otomatikBaslatKaydet();

/// Removes the entry; a missing value is success. The Run key is created when missing.
/// Fails with the system's error.
error_code otomatikBaslatKaldir();

/// The entry's data as UTF-8, or nothing when there is no such value. Fails with the system's
/// error (a value of another type than a plain string included).
result<std::optional<std::string>> otomatikBaslatDegeri();

}  // namespace platform

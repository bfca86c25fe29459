#pragma once

// Helpers shared by the Win32 implementation: UTF-8 <-> UTF-16 at the platform boundary, the
// last Win32 error as an error code, and an owned kernel handle.

#include "platform/platform.hpp"

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace platform::win {

/// The calling thread's last Win32 error (GetLastError) as a system_category error code.
error_code sonHata();

/// UTF-16 form of a UTF-8 text; malformed UTF-8 fails with ERROR_NO_UNICODE_TRANSLATION.
result<std::wstring> genis(std::string_view metin);

/// The form in which the system takes a path past its classic length limit (MAX_PATH): a drive path
/// "C:\..." as "\\?\C:\...", a UNC path "\\server\share\..." as "\\?\UNC\server\share\...", with
/// "/" written "\". A shorter path, a relative one and one already in a device namespace come back
/// as they are. The long form takes "." and ".." literally: the path must be clean already.
std::wstring uzunYolBicimi(std::wstring yol);

/// UTF-16 form of a UTF-8 path as the file functions take it (`uzunYolBicimi`); malformed UTF-8
/// fails with ERROR_NO_UNICODE_TRANSLATION.
result<std::wstring> yolGenis(std::string_view yol);

/// UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string dar(std::wstring_view metin);

/// Owns a kernel handle (INVALID_HANDLE_VALUE or null when empty) and closes it when it goes.
class Tutamac {
public:
  Tutamac() = default;
  explicit Tutamac(HANDLE h) : h_(h) {}
  Tutamac(Tutamac const&) = delete;
  Tutamac& operator=(Tutamac const&) = delete;
  Tutamac(Tutamac&& o) noexcept : h_(std::exchange(o.h_, INVALID_HANDLE_VALUE)) {}
  Tutamac& operator=(Tutamac&& o) noexcept {
    if (this != &o) {
      kapat();
      h_ = std::exchange(o.h_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~Tutamac() { kapat(); }

  /// True when a handle is held.
  bool gecerliMi() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  /// The handle, still owned.
  HANDLE al() const { return h_; }
  /// Closes the handle now; fails with the system's error from CloseHandle.
  error_code kapat();

private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace platform::win

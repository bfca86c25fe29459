#pragma once

// Helpers shared by the Win32 implementation: UTF-8 <-> UTF-16 at the platform boundary, the
// last Win32 error as an error code, and an owned kernel handle.

#include "platform/platform.hpp"
#include "platform/tutamac.hpp"

#include <windows.h>

#include <string>
#include <string_view>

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

/// UTF-16 form of a UTF-8 path, unchanged otherwise. A path holding a NUL fails with
/// ERROR_INVALID_NAME: the system would read it only up to the NUL, which is not the path that was
/// checked. Malformed UTF-8 fails with ERROR_NO_UNICODE_TRANSLATION.
result<std::wstring> yolGenisAynen(std::string_view yol);

/// UTF-16 form of a UTF-8 path as the file functions take it (`uzunYolBicimi`); fails as
/// `yolGenisAynen` does.
result<std::wstring> yolGenis(std::string_view yol);

/// UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string dar(std::wstring_view metin);

/// A kernel handle as the Win32 calls take it (INVALID_HANDLE_VALUE or null when empty), owned
/// through `platform::Tutamac`.
class CekirdekTutamaci {
 public:
  CekirdekTutamaci() = default;
  explicit CekirdekTutamaci(HANDLE h) : t_(h ? reinterpret_cast<std::intptr_t>(h) : -1) {}

  /// True when a handle is held.
  bool gecerliMi() const { return t_.varMi(); }
  /// The handle, still owned.
  HANDLE al() const { return reinterpret_cast<HANDLE>(t_.deger()); }
  /// Closes the handle now; fails with the system's error from CloseHandle.
  error_code kapat();

 private:
  platform::Tutamac t_;
};

}  // namespace platform::win

#pragma once

// A file opened for reading, chunk by chunk, with the status of what was opened. Paths are
// Windows paths as UTF-8, as everywhere at the platform boundary.

#include "platform.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

/// Status of an opened file or folder.
struct AcikDosyaDurumu {
  bool KlasorMu = false;
  /// True for an ordinary file on a disk; false for a folder, a device, a pipe or a socket.
  bool DiskDosyasiMi = false;
  std::uint64_t Boyut = 0;
};

/// An open-for-reading handle; closed when the object goes (a failure to close is ignored).
class OkunanDosya {
 public:
  /// Opens the path for reading, letting other programs read, write and delete it meanwhile. A
  /// folder opens too, so that its status can be asked. Fails with the system's error.
  static result<OkunanDosya> ac(std::string const& yol);

  OkunanDosya(OkunanDosya&& o) noexcept;
  OkunanDosya& operator=(OkunanDosya&& o) noexcept;
  OkunanDosya(OkunanDosya const&) = delete;
  OkunanDosya& operator=(OkunanDosya const&) = delete;
  ~OkunanDosya();

  /// Status of what was opened; fails with the system's error.
  result<AcikDosyaDurumu> durum() const;

  /// Reads the next bytes into `tampon`; 0 at the end of the file. Fails with the system's error.
  result<std::size_t> oku(std::span<char> tampon);

 private:
  explicit OkunanDosya(std::intptr_t tutamac) : tutamac_(tutamac) {}
  void kapat() noexcept;

  // A POSIX descriptor or a Win32 HANDLE; -1 when none is held.
  std::intptr_t tutamac_ = -1;
};

}  // namespace platform

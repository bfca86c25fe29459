#pragma once

// A file opened for reading, chunk by chunk, with the status of what was opened. Paths are
// Windows paths as UTF-8, as everywhere at the platform boundary.

#include "platform/platform.hpp"
#include "platform/tutamac.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

/// A served connection's socket: bound to the executor of the io_context that runs it.
using BaglantiSoketi = boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

/// Status of an opened file or folder.
struct AcikDosyaDurumu {
  bool KlasorMu = false;
  /// True for an ordinary file on a disk; false for a folder, a device, a pipe or a socket.
  bool DiskDosyasiMi = false;
  std::uint64_t Boyut = 0;
};

/// A connected socket's handle taken for work on the blocking pool: a duplicate, so that it stays
/// valid while the object lives even when the connection closes its own handle meanwhile.
class SoketKopyasi {
 public:
  /// Duplicates the socket's handle and makes the socket non-blocking. Fails with
  /// operation_not_supported where files are not sent to sockets directly (see
  /// `OkunanDosya::sokete`), else with the system's error.
  static result<SoketKopyasi> al(BaglantiSoketi& soket);

 private:
  friend class OkunanDosya;
  explicit SoketKopyasi(std::intptr_t tutamac) : tutamac_(tutamac) {}

  Tutamac tutamac_;
};

/// An open-for-reading handle; closed when the object goes (a failure to close is ignored).
class OkunanDosya {
 public:
  /// Opens the path for reading, letting other programs read, write and delete it meanwhile. A
  /// folder opens too, so that its status can be asked. Fails with the system's error.
  static result<OkunanDosya> ac(std::string const& yol);

  /// Status of what was opened; fails with the system's error.
  result<AcikDosyaDurumu> dosyaDurumu() const;

  /// The final path of what was opened, as the system reports it once links, junctions and short
  /// names are followed: on Windows "C:\..." or "\\server\share\..." (GetFinalPathNameByHandleW,
  /// without its "\\?\" or "\\?\UNC\" prefix), on POSIX the real path of the descriptor. Fails
  /// with the system's error, and where the system names it by no such path.
  result<std::string> sonYol() const;

  /// Reads the next bytes into `tampon`; 0 at the end of the file. Fails with the system's error.
  result<std::size_t> oku(std::span<char> tampon);

  /// Sends up to `azami` bytes of the file from byte `konum` to the socket by the system itself,
  /// without copying them through the program (sendfile). Never waits for the socket: when its
  /// buffer is full it fails with would_block. Gives the bytes sent, 0 at the end of the file.
  result<std::size_t> sokete(SoketKopyasi const& soket, std::uint64_t konum, std::size_t azami);

 private:
  explicit OkunanDosya(std::intptr_t tutamac) : tutamac_(tutamac) {}

  Tutamac tutamac_;
};

/// The final path of the folder `yol`, in the form `OkunanDosya::sonYol` gives for a file: on
/// Windows of the folder opened with FILE_FLAG_BACKUP_SEMANTICS, on POSIX its real path (realpath).
/// Fails with the system's error.
result<std::string> klasorSonYolu(std::string const& yol);

/// The one separator of final paths: "\" on Windows, "/" on POSIX.
char sonYolAyiricisi();

/// True when the two names (UTF-8) name the same entry of a folder, as the file system compares
/// them: on Windows ordinally without regard to case (CompareStringOrdinal, as NTFS does: "İ" and
/// "I" stay apart), on POSIX byte for byte. Malformed UTF-8 is the same only as itself.
bool adlarAyniMi(std::string_view a, std::string_view b);

}  // namespace platform

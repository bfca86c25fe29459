#pragma once

// The operating-system services the program uses. Paths and texts cross this boundary as UTF-8;
// paths are Windows paths ("C:\CNC\a.nc"). The Win32 implementation lives in win/, the POSIX one
// (for the Linux build and its tests) in posix/; CMake links exactly one of them.

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

using boost::system::error_code;
template <class T>
using result = boost::system::result<T, error_code>;

/// Whether a read from a socket is tried at once and waits for the socket to become ready only
/// when nothing came (Asio's reactor, on epoll), rather than going to the system whole (Asio's
/// completion port on Windows). CMake sets it with the platform folder it builds: a constant, so
/// that a choice made by it leaves no trace in the code of the system it does not fit.
inline constexpr bool okumaHemenDenenir = SENVAR_OKUMA_HEMEN_DENENIR;

/// Value of the environment variable `ad`; empty when it is unset.
std::string ortamDegiskeni(std::string_view ad);

/// Reads the whole file. Fails with the system's error.
result<std::string> dosyaOku(std::string const& yol);

/// True when `hata` says that the file, or a folder on its path, does not exist
/// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_BAD_NETPATH and their POSIX kin).
bool bulunamadiMi(error_code hata);

/// Creates the folder with any missing parents; an existing folder is success.
error_code klasorOlustur(std::string const& yol);

/// Replaces the file with `veri` so that a crash never leaves it half written: the bytes go to a
/// temporary file in the same folder, which is flushed to the disk and then moved over `yol`.
/// The file is not read-only afterwards. On failure the temporary file is removed.
error_code dosyaYazAtomik(std::string const& yol, std::string_view veri);

/// Removes the temporary files that `dosyaYazAtomik` for `yol` left beside it when the process was
/// killed during a write. Only for a time when no such write runs. Failures are ignored.
void atomikArtiklariSil(std::string const& yol);

/// Opens the file for appending, creating it when missing; others may read, rename or delete it
/// meanwhile. The file is not inherited by child processes.
result<std::FILE*> eklemeIcinAc(std::string const& yol);

/// Renames `eski` to `yeni`, replacing a file of that name.
error_code yenidenAdlandir(std::string const& eski, std::string const& yeni);

/// Moves the file `eski` to `yeni`, also onto another volume (copied, then removed); an existing
/// `yeni` is never replaced.
error_code tasi(std::string const& eski, std::string const& yeni);

/// Status of a path.
struct DosyaDurumu {
  bool KlasorMu = false;
  std::uint64_t Boyut = 0;
};

/// Status of the path; fails when it cannot be asked (absent, no medium, access refused).
result<DosyaDurumu> dosyaDurumu(std::string const& yol);

/// Fills `hedef` from the system's secure random source.
error_code guvenliRastgele(std::span<unsigned char> hedef);

/// The system's message text for an error code, as UTF-8.
std::string hataMetni(error_code hata);

/// Opens `dinleyici` on `adres` and starts listening. Another socket already bound to the same
/// address is a failure (no address sharing), so a port held by another program is reported.
error_code dinleyiciAc(boost::asio::ip::tcp::acceptor& dinleyici, boost::asio::ip::tcp::endpoint const& adres);

/// What a failed accept says about the listener.
enum class KabulHatasi {
  /// One incoming connection went wrong (reset or aborted before it was accepted): accept again.
  baglanti,
  /// A passing shortage of descriptors, handles, buffers or memory: wait a little, accept again.
  kitlik,
  /// The listener itself failed: serving ends.
  dinleyici,
};

/// Sorts a failure of accept by the codes this system uses for each kind.
KabulHatasi kabulHatasiTuru(error_code hata);

/// The soft limit on this process's open descriptors; none where the system sets none that a
/// connection count must stay below (Windows).
std::optional<std::uint64_t> tanimlayiciSiniri();

/// Asks the system to open `adres` with its default handler (Windows: "rundll32
/// url.dll,FileProtocolHandler ADDRESS", rundll32 from the system folder, allowed to take the
/// foreground; POSIX: `xdg-open ADDRESS` through PATH) without waiting for it; every failure is
/// ignored.
void adresAc(std::string const& adres);

/// Local calendar time of `an`.
std::tm yerelZaman(std::time_t an);

/// Suppresses the system's critical-error, fault and open-file dialogs for this process.
void hataModunuAyarla();

/// Writes UTF-8 text to standard output. On Windows, when standard output leads nowhere (a GUI
/// program started from a command prompt), to the console of the process that started this one,
/// if it has one; a console gets the text as UTF-16, whatever its code page. Failures are ignored.
void ciktiYaz(std::string_view metin);

/// Prepares for the quit request early, so that one that comes before `cikisBekle` is not lost.
void cikisHazirla();

/// Blocks the calling thread until the process is asked to quit (SIGINT or SIGTERM on POSIX).
void cikisBekle();

}  // namespace platform

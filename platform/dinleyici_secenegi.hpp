#pragma once

// The steps of opening a listener that differ between the systems.

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <optional>
#include <string>

namespace platform {

/// Sets what makes a bind over a port that another socket listens on fail, before the bind.
boost::system::error_code dinleyiciSecenegiAyarla(boost::asio::ip::tcp::acceptor& dinleyici);

/// True when a failed bind says that another socket holds the address (EADDRINUSE; on Windows
/// also WSAEACCES, which a listener with exclusive use gives).
bool adresKullanimdaMi(boost::system::error_code hata);

/// True when a failed bind was refused rather than met by another socket: WSAEACCES on Windows,
/// which a port in one of the system's excluded ranges gets (Hyper-V, WSL and Docker reserve
/// them; `netsh int ipv4 show excludedportrange protocol=tcp`), and also a bind over a listener
/// with exclusive use. Never on POSIX, where such a refusal has no reserved ranges behind it.
bool erisimReddiMi(boost::system::error_code hata);

/// What the system's table of listeners says of a port.
struct PortDinleyeni {
  /// False when the table could not be asked (POSIX, or the call failed): nothing else is known.
  bool Bilinir = false;
  /// A process listens on the port (on its address or on every address).
  bool Var = false;
  /// Its process id, and its program file's name without the folder when the system gives it.
  unsigned long Surec = 0;
  std::string Program;
};

/// Asks the system who listens on `adres`'s port, on that address or on every address (Windows:
/// the table of listeners with their processes, and the process's image name).
PortDinleyeni portuDinleyen(boost::asio::ip::tcp::endpoint const& adres);

/// A listener of another logon session of this system (another user, fast user switching).
struct BaskaOturumdakiDinleyen {
  unsigned long Oturum = 0;
  unsigned long Surec = 0;
  /// True when its program has the same file name as this one.
  bool BuProgramMi = false;
};

/// The owner of the listener on `adres` when it runs in another logon session than this process
/// (Windows: the system's table of listeners with their processes, and their session ids);
/// nothing when it runs in this session, cannot be told, or (POSIX) at all.
std::optional<BaskaOturumdakiDinleyen> baskaOturumdakiDinleyen(boost::asio::ip::tcp::endpoint const& adres);

}  // namespace platform

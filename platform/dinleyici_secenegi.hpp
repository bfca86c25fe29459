#pragma once

// The steps of opening a listener that differ between the systems.

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <optional>

namespace platform {

/// Sets what makes a bind over a port that another socket listens on fail, before the bind.
boost::system::error_code dinleyiciSecenegiAyarla(boost::asio::ip::tcp::acceptor& dinleyici);

/// True when a failed bind says that another socket holds the address (EADDRINUSE; on Windows
/// also WSAEACCES, which a listener with exclusive use gives).
bool adresKullanimdaMi(boost::system::error_code hata);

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

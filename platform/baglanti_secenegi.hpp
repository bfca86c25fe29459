#pragma once

// The option the outgoing client sets on a socket before it connects to a loopback address.

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace platform {

/// Prepares the open, not yet connected socket `soket` for a connect to a loopback address, so
/// that a closed port is reported at once. Windows retries the SYN of a refused loopback connect
/// for about two seconds; where the system offers it (Windows 10 1703 and later), those retries
/// are switched off. Nothing to do on POSIX. Fails with the system's error where the option is
/// not known (older Windows, Wine); the socket is usable either way.
boost::system::error_code yerelBaglantiHazirla(boost::asio::ip::tcp::socket::native_handle_type soket);

}  // namespace platform

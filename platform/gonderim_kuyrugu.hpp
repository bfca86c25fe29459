#pragma once

// What the system knows of a connection's sent bytes: how many the peer has not acknowledged yet.

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <optional>

namespace platform {

/// Bytes written to the connection `soket` that its peer has not acknowledged yet, whether they
/// were sent or still wait in the socket's buffer; `yazilan` is every byte written to it so far.
/// None where the system cannot tell (Wine, Windows before 10 1703).
std::optional<std::uint64_t> onaylanmamisBaytlar(boost::asio::ip::tcp::socket::native_handle_type soket,
                                                 std::uint64_t yazilan);

}  // namespace platform

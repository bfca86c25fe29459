#pragma once

// The order in which the outgoing client tries the addresses a host name resolves to.

#include <boost/asio/ip/tcp.hpp>

#include <span>

/// Puts the IPv4 loopback addresses first and keeps the resolver's order otherwise. "localhost"
/// usually resolves to ::1 before 127.0.0.1, while the search server commonly listens on
/// 127.0.0.1 only: tried first, the address that answers costs no refused connect before it.
void baglantiSirasinaDiz(std::span<boost::asio::ip::tcp::endpoint> uclar);

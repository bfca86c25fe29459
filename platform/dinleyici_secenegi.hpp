#pragma once

// The one step of opening a listener that differs between the systems.

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace platform {

/// Sets what makes a bind over a port that another socket listens on fail, before the bind.
boost::system::error_code dinleyiciSecenegiAyarla(boost::asio::ip::tcp::acceptor& dinleyici);

}  // namespace platform

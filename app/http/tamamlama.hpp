#pragma once

// What the HTTP engine and its users share: Boost's namespace names, the network thread's
// executor with the coroutine and I/O types bound to it, and the completion token with which an
// awaited operation hands its failure back as a value beside its results.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/system/error_code.hpp>

namespace boost::beast::http {}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

/// The executor of the network thread, named as itself: Asio's default, the type-erased
/// any_io_executor, costs calls through a table and copies of its state at every operation and
/// every resumption of a coroutine.
using AgYurutucu = asio::io_context::executor_type;

/// A coroutine of the network thread.
template <class T = void>
using Beklenen = asio::awaitable<T, AgYurutucu>;

/// A connection's socket, and the same with Beast's deadlines.
using TcpSoketi = asio::basic_stream_socket<asio::ip::tcp, AgYurutucu>;
using TcpAkimi = beast::basic_stream<asio::ip::tcp, AgYurutucu>;

/// Asio's use_awaitable for the coroutines of the network thread.
inline constexpr asio::use_awaitable_t<AgYurutucu> beklenerek{};

/// `auto [hata, n] = co_await akim.async_read_some(tampon, hatayla);`: the operation's own failure
/// comes back in the tuple and is never thrown.
inline constexpr auto hatayla = asio::as_tuple(beklenerek);

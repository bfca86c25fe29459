#pragma once

// What the HTTP engine and its users share: Boost's namespace names, and the completion token
// with which an awaited operation hands its failure back as a value beside its results.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace boost::beast::http {}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

/// `auto [hata, n] = co_await akim.async_read_some(tampon, hatayla);`: the operation's own failure
/// comes back in the tuple and is never thrown.
inline constexpr auto hatayla = asio::as_tuple(asio::use_awaitable);

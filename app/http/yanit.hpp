#pragma once

// The reply writer of a connection.

#include "http/tamamlama.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The response writer: headers are gathered first, then the reply goes out either whole
/// (`gonder`) or as a stream of pieces (`baslat`, `yaz`, `bitir`). Write failures are returned
/// and leave the writer broken; the connection is then closed.
///
/// The header is written out by the writer itself into `baslikTamponu`, a buffer the connection
/// keeps from reply to reply, and leaves in the same write as the first bytes of the body.
class Yanit {
 public:
  Yanit(beast::tcp_stream& akim, bool headMi, bool baglantiKalsin, std::string& baslikTamponu);

  /// Headers of the reply; changes after the header went out have no effect.
  http::fields& basliklar() { return yanit_.base(); }
  /// Sends the whole reply with a "Content-Length".
  asio::awaitable<error_code> gonder(unsigned durum, std::string_view govde);
  /// Starts a streamed reply: with the "Content-Length" when `uzunluk` is given, otherwise
  /// chunked. The header leaves with the first piece (or with the end), so that a short reply
  /// costs one write.
  error_code baslat(unsigned durum, std::optional<std::uint64_t> uzunluk = std::nullopt);
  /// Sends one piece of a streamed reply; with `sonMu` the reply ends with it, in the same write.
  asio::awaitable<error_code> yaz(asio::const_buffer parca, bool sonMu = false);
  /// Ends a streamed reply.
  asio::awaitable<error_code> bitir();
  /// Sends the header of a started reply if it has not gone out yet: a reply whose body breaks
  /// off before its first piece still shows its status.
  asio::awaitable<error_code> basligiGonder();

  /// The connection, for a body that the system sends straight from a file: only once the header
  /// went out, and nothing else writes meanwhile. `bitir` then ends the reply.
  beast::tcp_stream& akim() { return akim_; }

  /// True once the reply was started or sent whole; its header may still be waiting.
  bool basladiMi() const { return basladi_; }
  /// True once the whole reply went out.
  bool bittiMi() const { return bitti_; }
  /// True when the connection may serve another request after this reply.
  bool baglantiKalsinMi() const { return bitti_ && !bozuk_ && yanit_.keep_alive(); }
  /// The status sent, for tests and logs.
  unsigned durum() const { return yanit_.result_int(); }

 private:
  // What one write carries: the header if it has not gone out, a chunk's size line, the bytes,
  // and what ends the chunk or the body.
  using Parcalar = std::array<asio::const_buffer, 4>;

  /// The header's text, once: the buffer the first write takes it from; empty after that.
  asio::const_buffer baslikParcasi();
  /// Writes at once what the socket takes without waiting (a usual reply fits: one system call, no
  /// trip through the event loop, no coroutine of its own); true when the rest, from `yazilan` on,
  /// must wait for room.
  bool hemenGonder(Parcalar const& parcalar, std::size_t& yazilan, error_code& hata);
  /// Marks the writer broken after a failed write, finished after the last; gives `hata` back.
  error_code yazildi(error_code hata, bool sonMu);

  beast::tcp_stream& akim_;
  bool headMi_;
  http::response<http::empty_body> yanit_;
  std::string& baslikMetni_;
  // The size line of a chunk: up to 16 hex digits and CRLF.
  std::array<char, 18> parcaBasi_{};
  bool parcali_ = false;
  bool basladi_ = false;
  bool baslikGitti_ = false;
  bool bitti_ = false;
  bool bozuk_ = false;
};

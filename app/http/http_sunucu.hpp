#pragma once

// The HTTP/1.1 server of one generation: its listener, its connections and the two objects its
// handler works with, the request (`Istek`) and the response writer (`Yanit`).

#include "temel/sorgu.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/system/result.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

/// A request whose line and headers have been read; its body is read piece by piece.
class Istek {
 public:
  using Ayristirici = http::request_parser<http::buffer_body>;

  Istek(beast::tcp_stream& akim, beast::flat_buffer& tampon, Ayristirici& ayristirici);

  /// Reads the request target; false when it is neither origin-form nor absolute-form.
  bool hedefiCoz();

  http::request_header<> const& baslik() const { return ayristirici_.get().base(); }
  /// The method exactly as sent.
  std::string_view yontem() const { return baslik().method_string(); }
  /// The percent-decoded path ("" when an absolute-form target has none).
  std::string const& yol() const { return yol_; }
  /// The query as sent, without "?".
  std::string_view hamSorgu() const { return hamSorgu_; }
  /// The host the request is addressed to: the absolute-form target's, else the "Host" header's.
  std::string_view host() const { return host_; }
  /// The first value of a header, or the empty text.
  std::string_view baslikDegeri(http::field alan) const;
  /// The form-decoded query.
  SorguDegerleri const& sorgu() const;

  /// Reads the next piece of the body into `tampon`; 0 at its end. After a failure every later
  /// call gives the same failure without reading again.
  asio::awaitable<boost::system::result<std::size_t>> govdeOku(asio::mutable_buffer tampon);
  /// True when the body has been read to its end (or there is none).
  bool govdeBittiMi() const { return dogrudanKalan_ ? *dogrudanKalan_ == 0 : ayristirici_.is_done(); }
  /// Bytes of a body framed by "Content-Length" still to read; none for a chunked body.
  std::optional<std::uint64_t> kalanGovde() const;

 private:
  beast::tcp_stream& akim_;
  beast::flat_buffer& tampon_;
  Ayristirici& ayristirici_;
  std::string yol_;
  std::string_view hamSorgu_;
  std::string host_;
  mutable std::optional<SorguDegerleri> sorgu_;
  bool devamGonderildi_ = false;
  error_code govdeHatasi_;
  // A body framed by its length is read past the parser, straight into the caller's buffer: the
  // bytes left of it once that began.
  std::optional<std::uint64_t> dogrudanKalan_;
};

/// The response writer: headers are gathered first, then the reply goes out either whole
/// (`gonder`) or as a stream of pieces (`baslat`, `yaz`, `bitir`). Write failures are returned
/// and leave the writer broken; the connection is then closed.
class Yanit {
 public:
  Yanit(beast::tcp_stream& akim, bool headMi, bool baglantiKalsin);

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
  bool basladiMi() const { return sr_.has_value(); }
  /// True once the whole reply went out.
  bool bittiMi() const { return bitti_; }
  /// True when the connection may serve another request after this reply.
  bool baglantiKalsinMi() const { return bitti_ && !bozuk_ && yanit_.keep_alive(); }
  /// The status sent, for tests and logs.
  unsigned durum() const { return yanit_.result_int(); }

 private:
  asio::awaitable<error_code> yazici(bool sonMu);

  beast::tcp_stream& akim_;
  bool headMi_;
  http::response<http::buffer_body> yanit_;
  std::optional<http::response_serializer<http::buffer_body>> sr_;
  bool baslikGitti_ = false;
  bool bitti_ = false;
  bool bozuk_ = false;
};

/// A request handler: answers the request completely through the writer.
using Isleyici = std::function<asio::awaitable<void>(Istek&, Yanit&)>;

/// One started server: serves one listener until it is closed. Lives on the network thread's
/// io_context; only `kapat` may be called from another thread.
class HttpSunucu : public std::enable_shared_from_this<HttpSunucu> {
 public:
  HttpSunucu(asio::io_context& io, Isleyici isleyici,
             std::chrono::steady_clock::duration baslikSuresi = std::chrono::seconds(10));

  /// Starts the serve task on the listener. When serving ends by a failure other than the
  /// close, `durdu` is called with it on the network thread.
  void sun(asio::ip::tcp::acceptor dinleyici, std::function<void(error_code)> durdu);

  /// Runs `is` on the network thread when the server is closed (after its connections).
  void kapaninca(std::function<void()> is) { kapanisIsi_ = std::move(is); }

  /// Closes the listener and every open connection at once, requests in progress included, and
  /// returns when that is done. Must not be called from the network thread.
  void kapat();

  /// The listener's port (for tests on port 0); 0 once closed.
  unsigned short port() const { return port_; }

 private:
  asio::awaitable<void> kabulDongusu();
  asio::awaitable<void> oturum(asio::ip::tcp::socket soket);
  void hemenKapat();

  asio::io_context& io_;
  Isleyici isleyici_;
  std::chrono::steady_clock::duration baslikSuresi_;
  std::optional<asio::ip::tcp::acceptor> dinleyici_;
  std::function<void(error_code)> durdu_;
  std::function<void()> kapanisIsi_;
  std::unordered_set<beast::tcp_stream*> baglantilar_;
  bool kapali_ = false;
  unsigned short port_ = 0;
};

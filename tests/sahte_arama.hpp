#pragma once

// The search server's stand-in for the tests: a listener on 127.0.0.1, served by a thread of its
// own, that reads request heads, records them and hands each to the test's handler, which writes
// the answer's bytes itself. An answer the program's own engine would never send (an interim
// reply, a reply cut short, no reply at all) is thus as easy to send as a usual one.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class SahteArama {
 public:
  /// Answers one request, whose target is `hedef`, on `soket`; closing the socket ends the
  /// connection, else the next request on it is read once the handler returns.
  using Isleyici = std::function<boost::asio::awaitable<void>(boost::asio::ip::tcp::socket& soket,
                                                              std::string const& hedef)>;

  /// Listens from construction on (the port is known at once); serves from `baslat` on.
  SahteArama();
  ~SahteArama();
  SahteArama(SahteArama const&) = delete;
  SahteArama& operator=(SahteArama const&) = delete;

  void baslat(Isleyici isleyici);
  /// Ends serving; the handler's work in progress is dropped.
  void durdur();

  unsigned short port() const;
  /// "http://127.0.0.1:PORT" followed by `yol`.
  std::string adres(std::string_view yol = "") const;
  int kabulSayisi() const { return kabul_.load(); }
  /// The heads of the requests that came, whole, in order.
  std::vector<std::string> istekler() const;
  /// The targets of the requests that came, in order.
  std::vector<std::string> hedefler() const;
  /// The field names of the last request, each followed by a line feed.
  std::string sonBasliklar() const;

 private:
  boost::asio::awaitable<void> kabulEt();
  boost::asio::awaitable<void> oturum(boost::asio::ip::tcp::socket soket);

  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor kabulcu_;
  std::thread is_;
  Isleyici isleyici_;
  std::atomic<int> kabul_{0};
  mutable std::mutex mu_;
  std::vector<std::string> istekler_;
};

/// Writes `veri` whole; a failure ends nothing but the write.
boost::asio::awaitable<void> yaz(boost::asio::ip::tcp::socket& soket, std::string const& veri);

/// A reply with `durum`, a Content-Length and `govde`; `ekBasliklar` are whole field lines.
std::string cevap(unsigned durum, std::string const& govde, std::string const& ekBasliklar = "");

/// The target of the request head `bas`.
std::string istekHedefi(std::string_view bas);

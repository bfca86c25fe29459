#pragma once

// A stand-in server for the tests: the program's HTTP engine with a handler of the test's own, on
// 127.0.0.1, served by a thread of its own; and the fixture of the tests that talk raw HTTP to it.

#include "http/baglanti_siniri.hpp"
#include "http/http_sunucu.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

/// Serves `isleyici` on a port the system chose from construction to destruction. A class that
/// hands in its own member function keeps this one as its last member, so that serving ends before
/// what the handler uses goes.
class DenemeSunucusu {
 public:
  explicit DenemeSunucusu(Isleyici isleyici,
                          std::chrono::steady_clock::duration baslikSuresi = std::chrono::seconds(10),
                          SunucuSinirlari sinirlar = sunucuSinirlari());
  ~DenemeSunucusu();
  DenemeSunucusu(DenemeSunucusu const&) = delete;
  DenemeSunucusu& operator=(DenemeSunucusu const&) = delete;

  unsigned short port() const { return port_; }
  /// "http://127.0.0.1:PORT" followed by `yol`.
  std::string adres(std::string_view yol = "") const;
  /// The engine itself, for a test that closes it while connections are open.
  HttpSunucu& http() { return *srv_; }

 private:
  boost::asio::io_context io_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> is_{io_.get_executor()};
  std::thread ag_;
  std::shared_ptr<HttpSunucu> srv_;
  unsigned short port_ = 0;
};

/// A test that sends raw bytes to a stand-in server and reads what comes back. Its connections
/// live on `istemciIo`, which only the test's thread runs, so that every step on them can be
/// waited on with a deadline (yardimci.hpp).
class HamSunucuTest : public ::testing::Test {
 protected:
  /// Starts serving `isleyici` on a fresh port, given in `port`.
  void sunucuyuBaslat(Isleyici isleyici, std::chrono::steady_clock::duration baslikSuresi,
                      SunucuSinirlari sinirlar = sunucuSinirlari());
  /// Ends serving before the members of the test that the handler may use go.
  void TearDown() override;

  /// A new connection to the server.
  boost::asio::ip::tcp::socket baglan();
  /// A new connection with a small receive buffer, so that a large reply has to wait for its reader.
  boost::asio::ip::tcp::socket kucukTamponlaBaglan();

  boost::asio::io_context istemciIo;
  HttpSunucu* srv = nullptr;
  unsigned short port = 0;

 private:
  std::optional<DenemeSunucusu> sunucu_;
};

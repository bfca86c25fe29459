#pragma once

// A stand-in server for the tests: the program's HTTP engine with a handler of the test's own, on
// 127.0.0.1, served by a thread of its own.

#include "http/http_sunucu.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <thread>

/// Serves `isleyici` on a port the system chose from construction to destruction. A class that
/// hands in its own member function keeps this one as its last member, so that serving ends before
/// what the handler uses goes.
class DenemeSunucusu {
 public:
  explicit DenemeSunucusu(Isleyici isleyici);
  ~DenemeSunucusu();
  DenemeSunucusu(DenemeSunucusu const&) = delete;
  DenemeSunucusu& operator=(DenemeSunucusu const&) = delete;

  unsigned short port() const { return port_; }
  /// "http://127.0.0.1:PORT" followed by `yol`.
  std::string adres(std::string_view yol = "") const;

 private:
  boost::asio::io_context io_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> is_{io_.get_executor()};
  std::thread ag_;
  std::shared_ptr<HttpSunucu> srv_;
  unsigned short port_ = 0;
};

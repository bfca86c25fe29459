/*
 * Runs the HTTP engine on a loopback port, with one thread driving its io_context until the
 * destructor stops it. The fixture owns at most one such server and reaches it through sockets on
 * an io_context of its own.
 */
#include "deneme_sunucusu.hpp"

#include "platform/platform.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

// The thread starts before srv_ exists; the work guard is_, declared ahead of ag_, keeps run()
// from returning while there is nothing to do.
DenemeSunucusu::DenemeSunucusu(Isleyici isleyici, std::chrono::steady_clock::duration baslikSuresi,
                               SunucuSinirlari sinirlar)
    : ag_([this] { io_.run(); }) {
  sinirlar.BaslikSuresi = baslikSuresi;
  // The tests' clients close as soon as they have read: a short wait for it keeps the suites fast.
  sinirlar.KapanisBeklemesi = std::min(sinirlar.KapanisBeklemesi, SunucuSinirlari::Sure(std::chrono::milliseconds(200)));
  srv_ = std::make_shared<HttpSunucu>(io_, std::move(isleyici), std::move(sinirlar));
  boost::asio::ip::tcp::acceptor ln(io_);
  EXPECT_FALSE(platform::dinleyiciAc(ln, {boost::asio::ip::make_address("127.0.0.1"), 0}));
  srv_->sun(std::move(ln), nullptr);
  port_ = srv_->port();
}

DenemeSunucusu::~DenemeSunucusu() {
  // The thread has to be joined before the members go, as destroying a joinable std::thread ends
  // the process; stop() makes run() return even if work is left.
  srv_->kapat();
  is_.reset();
  io_.stop();
  ag_.join();
}

std::string DenemeSunucusu::adres(std::string_view yol) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(yol);
}

void HamSunucuTest::sunucuyuBaslat(Isleyici isleyici, std::chrono::steady_clock::duration baslikSuresi,
                                   SunucuSinirlari sinirlar) {
  sunucu_.emplace(std::move(isleyici), baslikSuresi, std::move(sinirlar));
  srv = &sunucu_->http();
  port = sunucu_->port();
}

void HamSunucuTest::TearDown() {
  sunucu_.reset();
  srv = nullptr;
}

boost::asio::ip::tcp::socket HamSunucuTest::baglan() {
  boost::asio::ip::tcp::socket s(istemciIo);
  yereleBaglan(s, port);
  return s;
}

boost::asio::ip::tcp::socket HamSunucuTest::kucukTamponlaBaglan() {
  boost::asio::ip::tcp::socket s(istemciIo);
  s.open(boost::asio::ip::tcp::v4());
  // Set between open and connect: the option needs an open socket, and the handshake then already
  // offers the smaller window.
  s.set_option(boost::asio::socket_base::receive_buffer_size(64 * 1024));
  yereleBaglan(s, port);
  return s;
}

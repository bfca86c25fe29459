#include "deneme_sunucusu.hpp"

#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <utility>

DenemeSunucusu::DenemeSunucusu(Isleyici isleyici) : ag_([this] { io_.run(); }) {
  srv_ = std::make_shared<HttpSunucu>(io_, std::move(isleyici));
  boost::asio::ip::tcp::acceptor ln(io_);
  EXPECT_FALSE(platform::dinleyiciAc(ln, {boost::asio::ip::make_address("127.0.0.1"), 0}));
  srv_->sun(std::move(ln), nullptr);
  port_ = srv_->port();
}

DenemeSunucusu::~DenemeSunucusu() {
  srv_->kapat();
  is_.reset();
  io_.stop();
  ag_.join();
}

std::string DenemeSunucusu::adres(std::string_view yol) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(yol);
}

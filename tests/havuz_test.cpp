#include "http/is_havuzu.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <thread>

TEST(Havuz, IsBaskaIpliktenCalisirSonucAgIpligineDoner) {
  boost::asio::io_context io;
  std::thread::id agIpligi = std::this_thread::get_id(), isIpligi, donusIpligi;
  std::string sonuc;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        sonuc = co_await havuzda([&] {
          isIpligi = std::this_thread::get_id();
          return std::string("bitti");
        });
        donusIpligi = std::this_thread::get_id();
      },
      boost::asio::detached);
  io.run();
  EXPECT_EQ(sonuc, "bitti");
  EXPECT_NE(isIpligi, agIpligi);
  EXPECT_EQ(donusIpligi, agIpligi);
}

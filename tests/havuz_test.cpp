#include "http/is_havuzu.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

TEST(Havuz, IsBaskaIpliktenCalisirSonucAgIpligineDoner) {
  IsHavuzu& havuz = IsHavuzu::surec();
  boost::asio::io_context io;
  std::thread::id agIpligi = std::this_thread::get_id(), isIpligi, donusIpligi;
  std::string sonuc;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        sonuc = co_await havuzda(havuz, [&] {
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

// A job that throws must not take the pool's thread, and with it the process, along: the exception
// reaches the coroutine that waits for the job, and the pool goes on taking jobs.
TEST(Havuz, AtilanIstisnaBekleyenCoroutineeGider) {
  IsHavuzu& havuz = IsHavuzu::surec();
  boost::asio::io_context io;
  std::string yakalanan;
  int sonraki = 0;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        try {
          co_await havuzda(havuz, []() -> int { throw std::runtime_error("disk gitti"); });
        } catch (std::runtime_error const& e) {
          yakalanan = e.what();
        }
        sonraki = co_await havuzda(havuz, [] { return 7; });
      },
      boost::asio::detached);
  io.run();
  EXPECT_EQ(yakalanan, "disk gitti");
  EXPECT_EQ(sonraki, 7);
}

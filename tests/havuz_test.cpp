#include "http/is_havuzu.hpp"

#include "yardimci.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

TEST(Havuz, IsBaskaIpliktenCalisirSonucAgIpligineDoner) {
  IsHavuzu& havuz = IsHavuzu::surec();
  boost::asio::io_context io;
  std::thread::id agIpligi = std::this_thread::get_id(), isIpligi, donusIpligi;
  std::string sonuc;
  boost::asio::co_spawn(
      io,
      [&]() -> Beklenen<void> {
        sonuc = co_await havuzda(havuz, [&] {
          isIpligi = std::this_thread::get_id();
          return std::string("bitti");
        });
        donusIpligi = std::this_thread::get_id();
      },
      boost::asio::detached);
  ASSERT_TRUE(bitenKadarCalistir(io));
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
      [&]() -> Beklenen<void> {
        try {
          co_await havuzda(havuz, []() -> int { throw std::runtime_error("disk gitti"); });
        } catch (std::runtime_error const& e) {
          yakalanan = e.what();
        }
        sonraki = co_await havuzda(havuz, [] { return 7; });
      },
      boost::asio::detached);
  ASSERT_TRUE(bitenKadarCalistir(io));
  EXPECT_EQ(yakalanan, "disk gitti");
  EXPECT_EQ(sonraki, 7);
}

namespace {

// A job that waits until the test lets it go: a drive that hangs.
class Aski {
 public:
  void bekle() {
    std::unique_lock kilit(m_);
    ++bekleyen_;
    degisti_.notify_all();
    degisti_.wait(kilit, [this] { return birakildi_; });
  }
  // True once `n` jobs are waiting here.
  bool bekleyenOlur(int n) {
    std::unique_lock kilit(m_);
    return degisti_.wait_for(kilit, std::chrono::seconds(10), [&] { return bekleyen_ >= n; });
  }
  void birak() {
    std::lock_guard kilit(m_);
    birakildi_ = true;
    degisti_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable degisti_;
  int bekleyen_ = 0;
  bool birakildi_ = false;
};

}  // namespace

// Jobs that hang hold their own threads only: a job queued right behind them (before they could
// count as long) and one that comes later are both run by the threads left, and no job is lost.
// So in a new pool and after a quiet spell that followed a job, when the watcher sleeps too.
TEST(Havuz, AsiliIslerKalanIsleriBekletmez) {
  for (auto const& [ipler, sessizlikSonrasi] : {std::pair{2U, false}, {4U, false}, {2U, true}}) {
    SCOPED_TRACE(testing::Message() << ipler << (sessizlikSonrasi ? " after a quiet spell" : ""));
    IsHavuzu havuz(ipler);
    Aski aski;
    boost::asio::io_context io;
    auto is = boost::asio::make_work_guard(io);
    std::thread ag([&io] { io.run(); });
    int const asili = static_cast<int>(ipler) - 1;
    std::atomic<int> biten{0};
    auto baslat = [&](auto f) {
      boost::asio::co_spawn(
          io,
          [&havuz, &biten, f]() -> Beklenen<void> {
            co_await havuzda(havuz, f);
            ++biten;
          },
          boost::asio::detached);
    };
    if (sessizlikSonrasi) {
      std::promise<void> ilk;
      baslat([&ilk] { ilk.set_value(); return 0; });
      EXPECT_EQ(ilk.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int i = 0; i < asili; ++i) baslat([&aski] { aski.bekle(); return 0; });
    std::promise<void> hemen, sonra;
    baslat([&hemen] { hemen.set_value(); return 0; });
    EXPECT_EQ(hemen.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(aski.bekleyenOlur(asili));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    baslat([&sonra] { sonra.set_value(); return 0; });
    EXPECT_EQ(sonra.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    aski.birak();
    is.reset();
    ag.join();
    EXPECT_EQ(biten.load(), asili + 2 + (sessizlikSonrasi ? 1 : 0));
  }
}

// Many short jobs at once from many coroutines, with and without threads to spare: every one runs
// once and hands its own result back.
TEST(Havuz, KisaIslerinHepsiBirKezCalisir) {
  for (std::size_t ipler : {1, 4}) {
    SCOPED_TRACE(ipler);
    IsHavuzu havuz(ipler);
    boost::asio::io_context io;
    constexpr int coroutineSayisi = 64, isSayisi = 200;
    std::vector<long> toplam(coroutineSayisi, 0);
    std::atomic<long> calisan{0};
    for (int c = 0; c < coroutineSayisi; ++c)
      boost::asio::co_spawn(
          io,
          [&, c]() -> Beklenen<void> {
            for (int i = 1; i <= isSayisi; ++i)
              toplam[c] += co_await havuzda(havuz, [&calisan, c, i] {
                ++calisan;
                if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
                return long{c} * 1000 + i;
              });
          },
          boost::asio::detached);
    ASSERT_TRUE(bitenKadarCalistir(io));
    EXPECT_EQ(calisan.load(), long{coroutineSayisi} * isSayisi);
    for (int c = 0; c < coroutineSayisi; ++c) EXPECT_EQ(toplam[c], long{c} * 1000 * isSayisi + isSayisi * (isSayisi + 1) / 2) << c;
  }
}

// The client's deadline over connecting. Linux leaves a connection attempt to a listener whose
// queue is full unanswered (the SYN is dropped and sent again), so such a connect neither succeeds
// nor fails on its own; Windows refuses it at once, which the refused-connection test covers.

#include "http/istemci.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/url/url_view.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;

// Whether a connect to `uc` is left waiting: the probe's connect is still in progress after a while.
bool baglantiBekletilirMi(asio::io_context& ioc, tcp::endpoint const& uc) {
  tcp::socket deneme(ioc, uc.protocol());
  deneme.non_blocking(true);
  // The system's own connect: Asio's waits for the end of one in progress.
  if (::connect(deneme.native_handle(), uc.data(), static_cast<socklen_t>(uc.size())) == 0 || errno != EINPROGRESS)
    return false;
  pollfd p{deneme.native_handle(), POLLOUT, 0};
  return ::poll(&p, 1, 200) == 0;
}

TEST(IstemciPosixTest, YanitlanmayanBaglantiSureyleBiter) {
  asio::io_context ioc;
  tcp::acceptor dinleyici(ioc);
  tcp::endpoint const yer(asio::ip::address_v4::loopback(), 0);
  dinleyici.open(yer.protocol());
  dinleyici.bind(yer);
  dinleyici.listen(0);
  tcp::endpoint const uc = dinleyici.local_endpoint();
  // The listener never accepts: one connection fills its queue.
  tcp::socket dolduran(ioc);
  dolduran.connect(uc);
  if (!baglantiBekletilirMi(ioc, uc)) GTEST_SKIP() << "this system answers a connect to a full queue";

  IstemciSecenekleri secenekler;
  secenekler.Sure = 300ms;
  Istemci ist(ioc.get_executor(), secenekler);
  std::string const adres = "http://127.0.0.1:" + std::to_string(uc.port()) + "/ara?search=x";
  std::optional<error_code> sonuc;
  auto const bas = std::chrono::steady_clock::now();
  asio::co_spawn(
      ioc,
      [&]() -> Beklenen<void> {
        auto r = co_await ist.getir(boost::urls::url_view(adres));
        sonuc = r ? error_code{} : r.error();
        ist.kapat();
      },
      asio::detached);
  ioc.run_for(20s);
  ASSERT_TRUE(sonuc.has_value());
  EXPECT_EQ(*sonuc, IstemciHatasi::zamanAsimi) << sonuc->message();
  // Linux's first SYN retransmission comes after a second and its attempts go on for minutes: an
  // end well before either is the deadline's.
  EXPECT_LT(std::chrono::steady_clock::now() - bas, 5s);
}

}  // namespace

/*
 * Checks the order in which resolved addresses are tried, from the sorting function alone up to a
 * real fetch. One test sorts endpoint lists in memory, one connects sockets prepared with the
 * platform option, and the last runs an HTTP client against two local listeners. That last test
 * uses two io_contexts: a server thread works on one while the test thread drives the client on
 * the other. The listeners bind to port 0, so the system picks free ports.
 */
#include "http/baglanti_sirasi.hpp"
#include "http/istemci.hpp"

#include "platform/baglanti_secenegi.hpp"
#include "yardimci.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/url_view.hpp>

#include <gtest/gtest.h>

#include <future>
#include <iostream>
#include <thread>
#include <string>
#include <vector>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// make_address throws on malformed text, so a mistyped literal stops the test instead of yielding
// an empty address.
tcp::endpoint uc(char const* adres, unsigned short port = 80) { return {asio::ip::make_address(adres), port}; }

TEST(BaglantiSirasi, DortluYerelAdreslerOneGecerGerisiSirasiniKorur) {
  struct Satir {
    char const* ad;
    std::vector<tcp::endpoint> cozulen;
    std::vector<tcp::endpoint> beklenen;
  };
  Satir const satirlar[] = {
      {"localhost as resolvers usually give it", {uc("::1"), uc("127.0.0.1")}, {uc("127.0.0.1"), uc("::1")}},
      {"already in order", {uc("127.0.0.1"), uc("::1")}, {uc("127.0.0.1"), uc("::1")}},
      {"the whole of 127/8 is loopback",
       {uc("::1"), uc("127.0.0.2"), uc("10.0.0.1"), uc("127.255.255.254")},
       {uc("127.0.0.2"), uc("127.255.255.254"), uc("::1"), uc("10.0.0.1")}},
      {"no loopback: the resolver's order", {uc("::2"), uc("10.0.0.1"), uc("192.168.1.2")},
       {uc("::2"), uc("10.0.0.1"), uc("192.168.1.2")}},
      {"an IPv4-mapped loopback is an IPv6 address and keeps its place",
       {uc("::ffff:127.0.0.1"), uc("127.0.0.1")}, {uc("127.0.0.1"), uc("::ffff:127.0.0.1")}},
      {"ports are kept with their addresses", {uc("::1", 8888), uc("127.0.0.1", 9999)},
       {uc("127.0.0.1", 9999), uc("::1", 8888)}},
      {"nothing resolved", {}, {}},
  };
  for (auto const& s : satirlar) {
    auto uclar = s.cozulen;
    baglantiSirasinaDiz(uclar);
    EXPECT_EQ(uclar, s.beklenen) << s.ad;
  }
}

// Where the system lacks the option (older Windows, Wine) the call fails, and the socket must
// connect as before: to a listener, and refused at once by a closed port.
TEST(BaglantiSecenegi, SoketBaglanmayaDevamEder) {
  asio::io_context ioc;
  // Nothing accepts from this listener: the system completes the handshake from the listen queue,
  // which is enough for a connect to succeed.
  tcp::acceptor dinleyici(ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  auto const acik = dinleyici.local_endpoint();
  unsigned short kapaliPort;
  {
    // Binding and letting go yields a port with no listener. It differs from the open one because
    // dinleyici still holds its own.
    tcp::acceptor gecici(ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    kapaliPort = gecici.local_endpoint().port();
  }

  struct Satir {
    char const* ad;
    tcp::endpoint hedef;
    boost::system::error_code beklenen;
  };
  Satir const satirlar[] = {
      {"listening port", acik, {}},
      {"closed port", tcp::endpoint(asio::ip::address_v4::loopback(), kapaliPort), asio::error::connection_refused},
  };
  for (auto const& s : satirlar) {
    tcp::socket soket(ioc);
    // The option needs a native handle, so the socket is opened by hand first; async_connect would
    // open it too late.
    soket.open(tcp::v4());
    auto const secenek = platform::yerelBaglantiHazirla(soket.native_handle());
    std::cout << s.ad << ": the option " << (secenek ? "is not available: " + secenek.message() : "is set") << "\n";
    boost::system::error_code ec;
    adimBekle(soket, [&](auto bitis) { soket.async_connect(s.hedef, bitis); }, ec);
    EXPECT_EQ(ec, s.beklenen) << s.ad << ": " << ec.message();
  }
}

// With a listener on both loopback addresses of one port, "localhost" reaches the IPv4 one. The
// IPv6 listener never answers, so reaching it first would end in the deadline. This shows the order
// only where the resolver gives ::1 for "localhost" too, as Windows does; a hosts file with
// 127.0.0.1 alone leaves the order table above as the test of it.
TEST(BaglantiSirasi, LocalhostOnceDortluYereleBaglanir) {
  asio::io_context ioc;
  tcp::acceptor dortlu(ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  auto const port = dortlu.local_endpoint().port();
  tcp::acceptor altili(ioc);
  boost::system::error_code ec;
  altili.open(tcp::v6(), ec);
  // v6_only must be set before bind. Each step runs only while ec is clear, so the skip message
  // names the first failure.
  if (!ec) altili.set_option(asio::ip::v6_only(true), ec);
  if (!ec) altili.bind(tcp::endpoint(asio::ip::address_v6::loopback(), port), ec);
  if (!ec) altili.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) GTEST_SKIP() << "no IPv6 loopback listener here: " << ec.message();

  // Serves a single connection with a fixed reply. Errors go into e because an exception leaving a
  // thread function would end the process.
  std::thread sunucu([&] {
    tcp::socket s(ioc);
    boost::system::error_code e;
    adimBekle(ioc, dortlu, [&](auto bitis) { dortlu.async_accept(s, bitis); }, e);
    if (e) return;
    std::string tampon;
    adimBekle(s, [&](auto bitis) { asio::async_read_until(s, asio::dynamic_buffer(tampon), "\r\n\r\n", bitis); }, e);
    asio::write(s, asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nv4")), e);
  });

  asio::io_context istemciBaglami;
  IstemciSecenekleri secenekler;
  // Shorter than the 30 seconds of the loop below, so a fetch that times out can still report its
  // own error.
  secenekler.Sure = std::chrono::seconds(5);
  unsigned durum = 0;
  boost::system::error_code sonuc;
  {
    Istemci ist(istemciBaglami.get_executor(), secenekler);
    std::string const adres = "http://localhost:" + std::to_string(port) + "/";
    auto gelecek = asio::co_spawn(
        istemciBaglami,
        [&]() -> Beklenen<void> {
          auto y = co_await ist.getir(boost::urls::url_view(adres));
          if (!y) {
            sonuc = y.error();
            co_return;
          }
          durum = y->durum();
        },
        asio::use_future);
    auto const son = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Only this thread runs istemciBaglami, so blocking on the future would stall the fetch. The
    // loop polls it without waiting and runs one handler at a time.
    while (gelecek.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < son) {
      istemciBaglami.run_one_until(son);
    }
    ASSERT_EQ(gelecek.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the fetch did not end";
  }
  sunucu.join();
  EXPECT_FALSE(sonuc) << sonuc.message();
  EXPECT_EQ(durum, 200u);

  // Nothing came to the IPv6 listener.
  altili.non_blocking(true);
  tcp::socket bos(ioc);
  // A client that had connected to ::1 would be waiting in the listen queue, and this accept would
  // succeed. would_block therefore shows that the queue is empty.
  altili.accept(bos, ec);
  EXPECT_EQ(ec, asio::error::would_block);
}

}  // namespace

/*
 * Checks the sorting of resolved endpoints and the platform option set on a socket before it
 * connects. The sorting test works in memory on a table of lists. The option test makes blocking
 * connects over IPv4 loopback, so no io_context has to be run.
 */
#include "http/baglanti_sirasi.hpp"

#include "platform/baglanti_secenegi.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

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
    // Sorting happens in place and the rows are const, so each works on a copy.
    auto uclar = s.cozulen;
    baglantiSirasinaDiz(uclar);
    EXPECT_EQ(uclar, s.beklenen) << s.ad;
  }
}

// Where the system lacks the option (older Windows, Wine) the call fails, and the socket must
// connect as before: to a listener, and refused at once by a closed port.
TEST(BaglantiSecenegi, SoketBaglanmayaDevamEder) {
  asio::io_context ioc;
  tcp::acceptor dinleyici(ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  auto const acik = dinleyici.local_endpoint();
  unsigned short kapaliPort;
  {
    // The temporary acceptor closes at the end of the block, leaving a port number on which a
    // connect is refused.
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
    soket.open(tcp::v4());
    // The result is only printed: the connect below must end the same way whether or not the
    // option was set.
    auto const secenek = platform::yerelBaglantiHazirla(soket.native_handle());
    std::cout << s.ad << ": the option " << (secenek ? "is not available: " + secenek.message() : "is set") << "\n";
    boost::system::error_code ec;
    soket.connect(s.hedef, ec);
    EXPECT_EQ(ec, s.beklenen) << s.ad << ": " << ec.message();
  }
}

}  // namespace

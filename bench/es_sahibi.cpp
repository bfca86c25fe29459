// What the owner check costs per accepted connection: `baglantiSahibi` asked N times about one
// loopback connection, with a number of other connections open beside it (the system's table grows
// with them). Usage: senvar-bench-es-sahibi [OPEN_CONNECTIONS [LOOKUPS]]
#include "platform/es_sahibi.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  namespace ip = boost::asio::ip;
  int const acik = argc > 1 ? std::atoi(argv[1]) : 0;
  int const sorgu = argc > 2 ? std::atoi(argv[2]) : 1000;
  boost::asio::io_context io;
  ip::tcp::acceptor ln(io, {ip::make_address("127.0.0.1"), 0});
  std::vector<ip::tcp::socket> yanlar;
  for (int i = 0; i < acik; ++i) {
    yanlar.emplace_back(io).connect(ln.local_endpoint());
    yanlar.push_back(ln.accept());
  }
  ip::tcp::socket istemci(io);
  istemci.connect(ln.local_endpoint());
  ip::tcp::socket kabul = ln.accept();
  int izinli = 0;
  auto const bas = std::chrono::steady_clock::now();
  for (int i = 0; i < sorgu; ++i) {
    auto const s = platform::baglantiSahibi(kabul.remote_endpoint(), kabul.local_endpoint());
    izinli += s.Karar == platform::SahipKarari::izinli;
  }
  auto const us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - bas).count();
  std::printf("%d other connections open: %.1f us per lookup (%d of %d allowed)\n", acik, us / sorgu, izinli, sorgu);
  return 0;
}

// The order in which connections end: after every close of the server's own, no TIME_WAIT stays
// with the server's port as its local one (the system's table of TCP sockets tells), and each
// client has its whole reply. A TIME_WAIT of ours would keep the next start from binding the
// address (exclusive use on Windows; here, without SO_REUSEADDR, the same).

#include "http/http_sunucu.hpp"

#include "program/sunucu.hpp"

#include "deneme_sunucusu.hpp"
#include "http/yanit_bicimleri.hpp"
#include "platform/platform.hpp"
#include "yardimci.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace beast = boost::beast;

// Entries of /proc/net/tcp in state 06 (TIME_WAIT) whose local port is `port`.
int timeWaitSayisi(unsigned short port) {
  std::ifstream f("/proc/net/tcp");
  std::string satir;
  std::getline(f, satir);
  int adet = 0;
  while (std::getline(f, satir)) {
    std::istringstream s(satir);
    std::string sira, yerel, uzak, durum;
    s >> sira >> yerel >> uzak >> durum;
    auto const iki = yerel.find(':');
    if (iki == std::string::npos) continue;
    if (std::stoul(yerel.substr(iki + 1), nullptr, 16) == port && durum == "06") ++adet;
  }
  return adet;
}

// The inode of the socket that listens on 127.0.0.1:`port` (state 0A in /proc/net/tcp); 0 when none.
unsigned long dinleyenSoket(unsigned short port) {
  char aranan[16];
  std::snprintf(aranan, sizeof aranan, "0100007F:%04X", port);
  std::ifstream f("/proc/net/tcp");
  std::string satir;
  std::getline(f, satir);
  while (std::getline(f, satir)) {
    std::istringstream s(satir);
    std::string sira, yerel, uzak, durum, kuyruk, zaman, yeniden, kullanici, sure;
    unsigned long inode = 0;
    s >> sira >> yerel >> uzak >> durum >> kuyruk >> zaman >> yeniden >> kullanici >> sure >> inode;
    if (yerel == aranan && durum == "0A") return inode;
  }
  return 0;
}

class KapanisTest : public HamSunucuTest {
 protected:
  void SetUp() override {
    sunucuyuBaslat(
        [](Istek& istek, Yanit& yanit) -> Beklenen<void> {
          if (istek.yol() == "/yarim") {
            // Started and never finished: the connection must end without the reply's end.
            yanit.baslat(200, 10);
            co_await yanit.yaz(asio::buffer(std::string_view("abc")));
            co_return;
          }
          co_await duzHataYaz(yanit, 200, std::string(100 * 1024, 'x'));
        },
        300ms);
  }

  // Reads one reply, framed by its length, and gives its status and the body's size.
  static std::pair<unsigned, std::size_t> cevapOku(asio::ip::tcp::socket& s) {
    beast::flat_buffer tampon;
    http::response_parser<http::string_body> ayr;
    ayr.body_limit(boost::none);
    boost::system::error_code hata;
    adimBekle(s, [&](auto bitis) { http::async_read(s, tampon, ayr, bitis); }, hata);
    if (hata) return {0, 0};
    return {ayr.get().result_int(), ayr.get().body().size()};
  }

  // Waits, reading, until the server ends the connection; true when it did within `sure`.
  static bool sunucuBitirir(asio::ip::tcp::socket& s, std::chrono::milliseconds sure) {
    return kapananaKadarOku(s, sure).second;
  }

  // The table shows a TIME_WAIT as soon as the connection's last segment has been handled; the
  // loop gives slow machines a moment.
  int timeWaitSonra() {
    for (int i = 0; i < 10; ++i) {
      if (int const n = timeWaitSayisi(port)) return n;
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }
};

}  // namespace

// Replies that end their connection, read by a client that closes once it has them (as browsers
// do): the client closes first, and the TIME_WAIT is the client's.
TEST_F(KapanisTest, KapanisCevabindanSonraIstemciOnceKapatir) {
  struct Satir {
    std::string_view istek;
    unsigned durum;
  };
  Satir const satirlar[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200},
      {"GET / HTTP/1.0\r\nHost: x\r\n\r\n", 200},
      {"GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"BOZUK\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.istek);
    auto s = baglan();
    asio::write(s, asio::buffer(r.istek));
    auto const [durum, boyut] = cevapOku(s);
    EXPECT_EQ(durum, r.durum);
    if (durum == 200) { EXPECT_EQ(boyut, 100u * 1024 + 1); }
    s.close();
  }
  EXPECT_EQ(timeWaitSonra(), 0);
}

// A client that keeps the connection after a reply that ended it: the reply stays readable, and
// once the wait has run out the connection is reset.
TEST_F(KapanisTest, KapatmayanIstemciBeklemedenSonraSifirlanir) {
  auto s = baglan();
  asio::write(s, asio::buffer(std::string_view("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")));
  std::this_thread::sleep_for(500ms);
  auto const [durum, boyut] = cevapOku(s);
  EXPECT_EQ(durum, 200u);
  EXPECT_EQ(boyut, 100u * 1024 + 1);
  EXPECT_TRUE(sunucuBitirir(s, 5s));
  EXPECT_EQ(timeWaitSonra(), 0);
}

// Connections the server ends without a reply to deliver, or with one it cannot finish, and
// those cut off by the close: each is reset.
TEST_F(KapanisTest, KesilenBaglantilarSifirlanir) {
  auto sessiz = baglan();  // sends nothing: the header limit ends it
  auto yarim = baglan();
  asio::write(yarim, asio::buffer(std::string_view("GET /yarim HTTP/1.1\r\nHost: x\r\n\r\n")));
  EXPECT_TRUE(sunucuBitirir(yarim, 5s));
  EXPECT_TRUE(sunucuBitirir(sessiz, 5s));

  std::vector<asio::ip::tcp::socket> bostakiler;
  for (int i = 0; i < 3; ++i) {
    bostakiler.push_back(baglan());
    asio::write(bostakiler.back(), asio::buffer(std::string_view("GET / HTTP/1.1\r\nHost: x\r\n\r\n")));
    EXPECT_EQ(cevapOku(bostakiler.back()).first, 200u);
  }
  srv->kapat();
  for (auto& s : bostakiler) EXPECT_TRUE(sunucuBitirir(s, 5s));
  EXPECT_EQ(timeWaitSonra(), 0);
  // Nothing of ours holds the port: it can be bound again at once, without SO_REUSEADDR.
  asio::io_context yeniIo;
  asio::ip::tcp::acceptor yeni(yeniIo);
  EXPECT_FALSE(platform::dinleyiciAc(yeni, {asio::ip::make_address("127.0.0.1"), port}));
}

// The listener asks for no address sharing: Linux then refuses a bind over a TIME_WAIT of the
// address's own connections, as Windows' exclusive use does.
TEST(PosixDinleyici, AdresPaylasimiIstenmez) {
  asio::io_context io;
  asio::ip::tcp::acceptor dinleyici(io);
  ASSERT_FALSE(platform::dinleyiciAc(dinleyici, {asio::ip::make_address("127.0.0.1"), 0}));
  asio::socket_base::reuse_address paylasim;
  dinleyici.get_option(paylasim);
  EXPECT_FALSE(paylasim.value());
}

// The same socket listens before and after a restart that keeps the address: it is handed on, not
// closed and bound again. Another address gets a socket of its own, and the old one is closed;
// falling back after a failed restart keeps the old socket.
TEST(DinleyiciDevri, YenidenBaslatmalardaAyniSoketDinler) {
  sunucu s{"0123456789abcdef0123456789abcdef"};
  Config cfg = varsayilanConfig();
  cfg.Kokler = std::vector<std::string>{"/tmp"};
  unsigned short const port = bosPortaBaslat(cfg, [&s](Config const& c) { return s.ilkBaslat(c); });
  ASSERT_NE(port, 0u);
  unsigned long const ilk = dinleyenSoket(port);
  ASSERT_NE(ilk, 0u);
  Config yeni = cfg;
  yeni.IzinliKoken = "https://yeni.example";
  ASSERT_FALSE(s.uygula(yeni));
  EXPECT_EQ(dinleyenSoket(port), ilk);

  asio::io_context io;
  asio::ip::tcp::acceptor baskasi = yerelDinleyici(io);
  Config dolu = yeni;
  dolu.Dinle = "127.0.0.1:" + std::to_string(baskasi.local_endpoint().port());
  EXPECT_TRUE(s.uygula(dolu));
  EXPECT_EQ(dinleyenSoket(port), ilk);
  EXPECT_EQ(s.gecerliConfig(), yeni);

  Config baska = yeni;
  unsigned short const baskaPort = bosPort();
  baska.Dinle = "127.0.0.1:" + std::to_string(baskaPort);
  ASSERT_FALSE(s.uygula(baska));
  EXPECT_NE(dinleyenSoket(baskaPort), 0u);
  EXPECT_EQ(dinleyenSoket(port), 0u);
}

#include "platform/es_sahibi.hpp"

#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ip = boost::asio::ip;
using platform::SahipKarari;

ip::tcp::endpoint uc(char const* adres, unsigned short port) { return {ip::make_address(adres), port}; }

// /proc/net/tcp as the kernel writes it on this (little-endian) machine: 127.0.0.1 is 0100007F,
// port 7777 is 1E61, 50000 is C350. The listener, our end of the connection, the client's end.
std::string const baslik =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
std::string satir(char const* yerel, char const* uzak, char const* uid, char const* inode) {
  return std::string("   0: ") + yerel + " " + uzak + " 01 00000000:00000000 00:00000000 00000000 " + uid +
         "        0 " + inode + " 1 0000000000000000 20 4 30 10 -1\n";
}

TEST(EsSahibi, ProcTablosundanKarar) {
  std::string const dinleyici = satir("0100007F:1E61", "00000000:0000", "1000", "100");
  std::string const bizim = satir("0100007F:1E61", "0100007F:C350", "1000", "101");
  struct Satir {
    char const* ad;
    std::string tablo;
    SahipKarari karar;
    std::optional<std::uint64_t> sahip;
  };
  std::vector<Satir> const satirlar = {
      {"same user", baslik + dinleyici + bizim + satir("0100007F:C350", "0100007F:1E61", "1000", "102"),
       SahipKarari::izinli, 1000},
      {"another uid", baslik + dinleyici + bizim + satir("0100007F:C350", "0100007F:1E61", "65534", "102"),
       SahipKarari::yabanci, 65534},
      {"root is another user too", baslik + bizim + satir("0100007F:C350", "0100007F:1E61", "0", "102"),
       SahipKarari::yabanci, 0},
      // A client that sent its request and closed at once: its end is held by no process (inode 0),
      // and its uid column says nothing.
      {"closed by its program", baslik + bizim + satir("0100007F:C350", "0100007F:1E61", "1000", "0"),
       SahipKarari::yabanci, std::nullopt},
      {"client's end absent", baslik + dinleyici + bizim, SahipKarari::yabanci, std::nullopt},
      // A neighbour's connection to another port of ours, and another client port.
      {"only neighbours match", baslik + bizim + satir("0100007F:C351", "0100007F:1E61", "1000", "102") +
                                    satir("0100007F:C350", "0100007F:1E62", "1000", "103"),
       SahipKarari::yabanci, std::nullopt},
      {"our end absent", baslik + dinleyici + satir("0100007F:C350", "0100007F:1E61", "1000", "102"),
       SahipKarari::bilinmiyor, std::nullopt},
      {"our end under another uid", baslik + satir("0100007F:1E61", "0100007F:C350", "0", "101") +
                                        satir("0100007F:C350", "0100007F:1E61", "0", "102"),
       SahipKarari::bilinmiyor, std::nullopt},
      {"empty table", "", SahipKarari::bilinmiyor, std::nullopt},
      {"lines that do not read", baslik + "   0: 0100007F 0100007F:C350 01\n" + "garbage\n\n" +
                                     satir("0100007F:1E6G", "0100007F:C350", "1000", "101"),
       SahipKarari::bilinmiyor, std::nullopt},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(s.ad);
    auto const tablo = platform::procTcpSatirlari(s.tablo);
    auto const sonuc = platform::sahipKarari(tablo, uc("127.0.0.1", 50000), uc("127.0.0.1", 7777), 1000,
                                             [](std::uint64_t) { return false; });
    EXPECT_EQ(sonuc.Karar, s.karar);
    EXPECT_EQ(sonuc.Sahip, s.sahip);
  }
}

TEST(EsSahibi, ProcTcp6Adresleri) {
  // ::1, and 127.0.0.1 mapped into IPv6 (a dual-stack listener's view of an IPv4 client).
  std::string const tablo =
      baslik + satir("00000000000000000000000001000000:1E61", "00000000000000000000000001000000:C350", "7", "1") +
      satir("00000000000000000000000001000000:C350", "00000000000000000000000001000000:1E61", "7", "2") +
      satir("0000000000000000FFFF00000100007F:1E61", "0000000000000000FFFF00000100007F:C351", "7", "3");
  auto const satirlar = platform::procTcpSatirlari(tablo);
  ASSERT_EQ(satirlar.size(), 3u);
  EXPECT_EQ(satirlar[0].Yerel, uc("::1", 7777));
  EXPECT_EQ(satirlar[1].Uzak, uc("::1", 7777));
  EXPECT_EQ(platform::sahipKarari(satirlar, uc("::1", 50000), uc("::1", 7777), 7, nullptr).Karar, SahipKarari::izinli);
  // The mapped listener's end, the client's end in the IPv4 table.
  auto karisik = satirlar;
  auto dort = platform::procTcpSatirlari(baslik + satir("0100007F:C351", "0100007F:1E61", "8", "4"));
  karisik.insert(karisik.end(), dort.begin(), dort.end());
  auto const sonuc = platform::sahipKarari(karisik, uc("::ffff:127.0.0.1", 50001), uc("::ffff:127.0.0.1", 7777), 7,
                                           [](std::uint64_t) { return false; });
  EXPECT_EQ(sonuc.Karar, SahipKarari::yabanci);
  EXPECT_EQ(sonuc.Sahip, 8u);
}

// GetExtendedTcpTable's rows: addresses and ports in network byte order (127.0.0.1 is 0x0100007F,
// port 7777 is 0x611E and 50000 is 0x50C3 as the little-endian words hold them).
platform::WinTcpSatiri winSatir(std::uint32_t yerelPort, std::uint32_t uzakPort, std::uint32_t pid,
                                std::uint32_t durum = 5) {
  return {durum, 0x0100007F, yerelPort, 0x0100007F, uzakPort, pid};
}

TEST(EsSahibi, WindowsTablosundanKarar) {
  constexpr std::uint32_t biz = 4242, komsu = 5000, yabanci = 6000;
  auto const ayniKullanici = [](std::uint64_t pid) { return pid == komsu; };
  struct Satir {
    char const* ad;
    std::vector<platform::WinTcpSatiri> tablo;
    SahipKarari karar;
  };
  std::vector<Satir> const satirlar = {
      {"our own process", {winSatir(0x611E, 0x50C3, biz), winSatir(0x50C3, 0x611E, biz)}, SahipKarari::izinli},
      {"a process of this user", {winSatir(0x611E, 0x50C3, biz), winSatir(0x50C3, 0x611E, komsu)},
       SahipKarari::izinli},
      {"another user's process", {winSatir(0x611E, 0x50C3, biz), winSatir(0x50C3, 0x611E, yabanci)},
       SahipKarari::yabanci},
      {"client's end owned by process 0", {winSatir(0x611E, 0x50C3, biz), winSatir(0x50C3, 0x611E, 0)},
       SahipKarari::yabanci},
      {"client's end absent", {winSatir(0x611E, 0x50C3, biz)}, SahipKarari::yabanci},
      // Wine answers process 0 for every row, our own included: the table tells nothing.
      {"every owner 0", {winSatir(0x611E, 0x50C3, 0), winSatir(0x50C3, 0x611E, 0)}, SahipKarari::bilinmiyor},
      {"our end owned by another process", {winSatir(0x611E, 0x50C3, komsu), winSatir(0x50C3, 0x611E, komsu)},
       SahipKarari::bilinmiyor},
      // Ports read in the wrong byte order would find these rows.
      {"byte order of the ports", {winSatir(0x1E61, 0xC350, biz), winSatir(0xC350, 0x1E61, biz)},
       SahipKarari::bilinmiyor},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(s.ad);
    std::vector<platform::TcpSatiri> tablo;
    for (auto const& r : s.tablo) tablo.push_back(platform::winSatiri(r));
    EXPECT_EQ(platform::sahipKarari(tablo, uc("127.0.0.1", 50000), uc("127.0.0.1", 7777), biz, ayniKullanici).Karar,
              s.karar);
  }
  // A table that names no owner for our own end will not for the next connection either; one that
  // lacks our end (a connection that went meanwhile) may.
  std::vector<platform::TcpSatiri> const wine = {platform::winSatiri(winSatir(0x611E, 0x50C3, 0))};
  EXPECT_TRUE(platform::sahipKarari(wine, uc("127.0.0.1", 50000), uc("127.0.0.1", 7777), biz, ayniKullanici).Kalici);
  EXPECT_FALSE(platform::sahipKarari({}, uc("127.0.0.1", 50000), uc("127.0.0.1", 7777), biz, ayniKullanici).Kalici);

  // Without our own end's row, the rest of the table decides whether asking again can help: Wine
  // lists live connections with owner 0 (a client that closed at once took our row with it, the
  // first answer then), Windows names the owner of every live one and none of a TIME_WAIT.
  struct EksikSatir {
    char const* ad;
    std::vector<platform::WinTcpSatiri> tablo;
    bool kalici;
  };
  constexpr std::uint32_t kurulu = 5, bekleme = 11, kapali = 1;
  std::vector<EksikSatir> const eksikler = {
      {"live rows, no owner anywhere (Wine)", {winSatir(0x50C3, 0x611E, 0, kurulu), winSatir(0x1234, 0x5678, 0, kurulu)},
       true},
      {"live rows with owners", {winSatir(0x50C3, 0x611E, komsu, kurulu), winSatir(0x1234, 0x5678, 0, bekleme)}, false},
      {"only TIME_WAIT and closed rows", {winSatir(0x50C3, 0x611E, 0, bekleme), winSatir(0x1234, 0x5678, 0, kapali)},
       false},
      {"empty", {}, false},
  };
  for (auto const& e : eksikler) {
    SCOPED_TRACE(e.ad);
    std::vector<platform::TcpSatiri> tablo;
    for (auto const& r : e.tablo) tablo.push_back(platform::winSatiri(r));
    auto const sonuc = platform::sahipKarari(tablo, uc("127.0.0.1", 50000), uc("127.0.0.1", 7777), biz, ayniKullanici);
    EXPECT_EQ(sonuc.Karar, SahipKarari::bilinmiyor);
    EXPECT_EQ(sonuc.Kalici, e.kalici);
  }
}

// The system's own table, asked about a connection of this process: served on every system, since
// where the table gives owners ours is among them, and where it gives none the answer is unknown.
TEST(EsSahibi, KendiBaglantimizYabanciSayilmaz) {
  boost::asio::io_context io;
  ip::tcp::acceptor ln(io, uc("127.0.0.1", 0));
  ip::tcp::socket istemci(io);
  ip::tcp::socket kabul(io);
  boost::system::error_code hata;
  auto const hedef = ln.local_endpoint();
  adimBekle(istemci, [&](auto bitis) { istemci.async_connect(hedef, bitis); });
  adimBekle(io, ln, [&](auto bitis) { ln.async_accept(kabul, bitis); }, hata);
  ASSERT_FALSE(hata) << hata.message();
  auto const sonuc = platform::baglantiSahibi(kabul.remote_endpoint(), kabul.local_endpoint());
  EXPECT_NE(sonuc.Karar, SahipKarari::yabanci) << sonuc.Neden;
}

}  // namespace

#include "http/http_sunucu.hpp"

#include "deneme_sunucusu.hpp"
#include "http/yanit_bicimleri.hpp"
#include "yardimci.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A reply far larger than a socket's buffer, every byte telling its position.
std::string const& buyukGovde() {
  static std::string const govde = [] {
    std::string g(8 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<char>(i * 7 + i / 251);
    return g;
  }();
  return govde;
}

// The request framing table (tests/cerceveler.json) for a server with the Host `host` that serves
// GET on `arama` and POST on `gonder`; a table that cannot be read fails the test.
struct CerceveSatiri {
  std::string Istek;
  std::optional<unsigned> Durum;  // none: read as the same body with a plain length would be
  bool Kalir = false;             // the connection stays for the next request
  std::string Govde;
};
struct Cerceveler {
  std::string Sonraki;  // sent behind each request
  std::vector<CerceveSatiri> Satirlar;
};
Cerceveler cerceveTablosu(std::string_view host, std::string_view arama, std::string_view gonder) {
  std::ifstream dosya(SENVAR_CERCEVELER, std::ios::binary);
  std::string const metin{std::istreambuf_iterator<char>(dosya), std::istreambuf_iterator<char>()};
  boost::system::error_code hata;
  auto const kok = boost::json::parse(metin, hata);
  if (hata || !kok.is_object()) {
    ADD_FAILURE() << SENVAR_CERCEVELER << ": " << (dosya ? hata.message() : "cannot be read");
    return {};
  }
  // "{host}", "{arama}" and "{gonder}" become their values, "{c*N}" N letters c.
  auto ac = [&](std::string_view sablon) {
    static std::regex const yer(R"(\{(host|arama|gonder|(.)\*(\d+))\})");
    std::string sonuc;
    std::string const m(sablon);
    auto bas = m.cbegin();
    for (std::smatch e; std::regex_search(bas, m.cend(), e, yer); bas = e.suffix().first) {
      sonuc.append(bas, e[0].first);
      if (e[1] == "host") sonuc += host;
      else if (e[1] == "arama") sonuc += arama;
      else if (e[1] == "gonder") sonuc += gonder;
      else sonuc.append(std::stoul(e[3].str()), e[2].str()[0]);
    }
    return sonuc.append(bas, m.cend());
  };
  Cerceveler tablo{ac(kok.at("sonraki").as_string()), {}};
  for (auto const& v : kok.at("satirlar").as_array()) {
    auto const& r = v.as_object();
    CerceveSatiri satir{ac(r.at("istek").as_string()), std::nullopt, r.at("kalir").as_bool(), {}};
    if (!r.at("durum").is_null()) satir.Durum = r.at("durum").to_number<unsigned>();
    if (auto const* g = r.if_contains("govde")) satir.Govde = std::string(g->as_string());
    tablo.Satirlar.push_back(std::move(satir));
  }
  return tablo;
}

// A server with a short header limit whose handler echoes the request body's size.
class HttpSunucuTest : public HamSunucuTest {
 protected:
  void SetUp() override {
    sunucuyuBaslat(
        [this](Istek& istek, Yanit& yanit) -> Beklenen<void> {
          if (istek.yol() == "/bekleyen") {
            co_await yanit.gonder(200, buyukGovde());
            ++bitenBekleyenler;
            co_return;
          }
          if (istek.yol() == "/okumadan") {
            co_await duzHataYaz(yanit, 403, "yetkisiz");
            co_return;
          }
          if (istek.yol() == "/buyuk") {
            co_await yanit.gonder(200, buyukGovde());
            co_return;
          }
          if (istek.yol().starts_with("/akis")) {
            // A streamed reply: chunked, or with its length when the query says "uzunluk"; the
            // path's tail says how it ends.
            if (istek.hamSorgu() == "uzunluk") {
              yanit.baslat(200, 4);
            } else {
              yanit.baslat(200);
            }
            if (istek.yol() == "/akis/kesik") co_return;
            if (co_await yanit.yaz(asio::buffer(std::string_view("ab")))) co_return;
            if (istek.yol() == "/akis/son") {
              co_await yanit.yaz(asio::buffer(std::string_view("cd")), true);
            } else {
              co_await yanit.yaz(asio::buffer(std::string_view("cd")));
              co_await yanit.bitir();
            }
            co_return;
          }
          if (istek.yol() == "/iki-kez") {
            co_await yanit.gonder(200, "bir");
            error_code const gonderme = co_await yanit.gonder(200, "iki");
            error_code const baslatma = yanit.baslat(200);
            ikinciBaslangic.set_value({gonderme, baslatma});
            co_return;
          }
          std::array<char, 1000> tampon;
          std::size_t toplam = 0;
          for (;;) {
            auto n = co_await istek.govdeOku(asio::buffer(tampon));
            if (!n || *n == 0) break;
            toplam += *n;
          }
          co_await duzHataYaz(yanit, 200, std::to_string(toplam));
        },
        300ms);
  }

  // Reads until the peer closes; gives what arrived.
  static std::string sonunaKadarOku(asio::ip::tcp::socket& s,
                                    CagriYeri yer = CagriYeri::burasi()) {
    boost::system::error_code hata;
    return ::sonunaKadarOku(s, hata, yer);
  }

  // Replies to "/bekleyen" that have ended, well or not.
  std::atomic<int> bitenBekleyenler{0};
  // What "/iki-kez" got back from sending and starting its reply a second time.
  std::promise<std::array<error_code, 2>> ikinciBaslangic;
};

}  // namespace

TEST_F(HttpSunucuTest, SessizVeYavasBaglantilarSinirdaKapanir) {
  auto sessiz = baglan();
  auto yavas = baglan();
  std::string const istek = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  // Byte by byte, slower than the limit allows for the whole header.
  std::thread gonderici([&] {
    for (char c : istek.substr(0, istek.size() - 2)) {
      boost::system::error_code hata;
      asio::write(yavas, asio::buffer(&c, 1), hata);
      if (hata) return;
      std::this_thread::sleep_for(50ms);
    }
  });
  EXPECT_EQ(sonunaKadarOku(sessiz), "");
  EXPECT_EQ(sonunaKadarOku(yavas), "");
  gonderici.join();
}

// A header that arrives in pieces, each ending right after a line feed, is read as one.
TEST_F(HttpSunucuTest, ParcaParcaGelenBaslikOkunur) {
  auto s = baglan();
  for (std::string_view parca : {"GET / HTTP/1.1\r\n", "Host: x\r\n", "Connection: close\r\n", "\r\n"}) {
    asio::write(s, asio::buffer(parca));
    std::this_thread::sleep_for(30ms);
  }
  EXPECT_TRUE(sonunaKadarOku(s).starts_with("HTTP/1.1 200 ")) << "";
}

TEST_F(HttpSunucuTest, BostaBekleyenKeepAliveBaglantisiKalir) {
  auto s = baglan();
  std::string const istek = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde";
  asio::write(s, asio::buffer(istek));
  std::this_thread::sleep_for(700ms);  // idle for more than the header limit
  asio::write(s, asio::buffer(istek));
  asio::write(s, asio::buffer(std::string_view("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")));
  std::string gelen = sonunaKadarOku(s);
  EXPECT_EQ(gelen.find("HTTP/1.1 200"), 0u);
  std::size_t adet = 0;
  for (auto i = gelen.find("HTTP/1.1 200"); i != std::string::npos; i = gelen.find("HTTP/1.1 200", i + 1)) ++adet;
  EXPECT_EQ(adet, 3u) << gelen;
  EXPECT_NE(gelen.find("\r\n\r\n5\n"), std::string::npos);
  EXPECT_NE(gelen.find("\r\n\r\n0\n"), std::string::npos);
}

// A keep-alive connection is served request after request while another request stays under way
// (a large reply to a reader with a small buffer who does not read), and closing the server ends
// both.
TEST_F(HttpSunucuTest, BaskaIstekSurerkenKeepAliveBaglantisiSiradakiniAlir) {
  auto yavas = kucukTamponlaBaglan();
  asio::write(yavas, asio::buffer(std::string_view("GET /bekleyen HTTP/1.1\r\nHost: x\r\n\r\n")));
  auto s = baglan();
  for (int i = 0; i < 3; ++i) {
    asio::write(s, asio::buffer(std::string_view("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc")));
    std::string gelen;
    adimBekle(s, [&](auto bitis) { asio::async_read_until(s, asio::dynamic_buffer(gelen), "\r\n\r\n3\n", bitis); });
    EXPECT_EQ(gelen.find("HTTP/1.1 200"), 0u) << gelen;
  }
  ASSERT_EQ(bitenBekleyenler.load(), 0) << "the large reply did not have to wait";
  srv->kapat();
  EXPECT_EQ(sonunaKadarOku(s), "");
  for (int i = 0; i < 500 && bitenBekleyenler.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(bitenBekleyenler.load(), 1);
}

TEST_F(HttpSunucuTest, BozukIstekler) {
  struct Satir {
    std::string istek;
    std::string_view basi;
  };
  Satir const satirlar[] = {
      {"BOZUK\r\n\r\n", "HTTP/1.1 400"},
      {"GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Buyuk: " + std::string(1100 * 1024, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
      // One field longer than the parser can hold (a large cookie) is refused like a large block;
      // one just below that is served.
      {"GET / HTTP/1.1\r\nHost: x\r\nCookie: " + std::string(70 * 1024, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
      {"GET / HTTP/1.1\r\nHost: x\r\nCookie: " + std::string(65500, 'a') + "\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200"},
      {"GET /" + std::string(70 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 200"},
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       "HTTP/1.1 200"},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.istek.substr(0, 40));
    auto s = baglan();
    boost::system::error_code hata;
    adimBekle(s, [&](auto bitis) { asio::async_write(s, asio::buffer(r.istek), bitis); }, hata);
    EXPECT_EQ(sonunaKadarOku(s).substr(0, r.basi.size()), r.basi);
  }
}

TEST_F(HttpSunucuTest, DevamIsteyenGovdeOkununcaDevamAlir) {
  auto s = baglan();
  asio::write(
      s, asio::buffer(std::string_view(
             "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n")));
  std::string ilk(25, '\0');
  adimBekle(s, [&](auto bitis) { asio::async_read(s, asio::buffer(ilk), bitis); });
  EXPECT_EQ(ilk, "HTTP/1.1 100 Continue\r\n\r\n");
  asio::write(s, asio::buffer(std::string_view("xyz")));
  std::string gelen = sonunaKadarOku(s);
  EXPECT_EQ(gelen.find("HTTP/1.1 200"), 0u);
  EXPECT_NE(gelen.find("\r\n\r\n3\n"), std::string::npos);
}

TEST_F(HttpSunucuTest, OkunmayanBuyukGovdeCevabiYokEtmez) {
  auto s = baglan();
  std::string const govde(4 * 1024 * 1024, 'x');
  std::string const istek =
      "POST /okumadan HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(govde.size()) + "\r\n\r\n" + govde;
  boost::system::error_code yazmaHatasi;
  adimBekle(s, [&](auto bitis) { asio::async_write(s, asio::buffer(istek), bitis); }, yazmaHatasi);
  EXPECT_FALSE(yazmaHatasi) << yazmaHatasi.message();
  std::string gelen = sonunaKadarOku(s);
  EXPECT_EQ(gelen.find("HTTP/1.1 403"), 0u) << gelen.substr(0, 80);
  EXPECT_NE(gelen.find("yetkisiz\n"), std::string::npos);
}

// Framing that two readers could take differently (the way requests are smuggled past a proxy)
// is refused with a 4xx, and the connection ends there: the request behind it is never answered.
// Framing that is plain is read as such, and the connection goes on. The black-box suite reads the
// same table.
TEST_F(HttpSunucuTest, CerceveTablosu) {
  auto const tablo = cerceveTablosu("x", "/", "/");
  ASSERT_FALSE(tablo.Satirlar.empty());
  for (auto const& r : tablo.Satirlar) {
    SCOPED_TRACE(r.Istek.substr(0, 80));
    auto s = baglan();
    boost::system::error_code hata;
    std::string const giden = r.Istek + tablo.Sonraki;
    adimBekle(s, [&](auto bitis) { asio::async_write(s, asio::buffer(giden), bitis); }, hata);
    s.shutdown(asio::ip::tcp::socket::shutdown_send, hata);
    std::string const gelen = sonunaKadarOku(s);
    // Without a status of its own, the handler answers the body with its size.
    std::string const basi = "HTTP/1.1 " + std::to_string(r.Durum.value_or(200)) + " ";
    EXPECT_EQ(gelen.substr(0, basi.size()), basi) << gelen.substr(0, 200);
    if (!r.Durum) EXPECT_NE(gelen.find("\r\n\r\n" + std::to_string(r.Govde.size()) + "\n"), std::string::npos) << gelen;
    if (r.Kalir) {
      EXPECT_NE(gelen.find("HTTP/1.1 200", 1), std::string::npos) << gelen;
    } else {
      EXPECT_NE(gelen.find("Connection: close\r\n"), std::string::npos);
      EXPECT_EQ(gelen.find("HTTP/1.1", 1), std::string::npos) << gelen;
    }
  }
}

// A body that ends early because the client stopped sending: the request is answered and the
// connection closes, rather than waiting forever to read off a rest that never comes.
TEST_F(HttpSunucuTest, GovdesiYarimKalanBaglantiKapanir) {
  for (std::string_view govde : {"kisa", ""}) {
    SCOPED_TRACE(govde);
    auto s = baglan();
    std::string const istek = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" + std::string(govde);
    asio::write(s, asio::buffer(istek));
    s.shutdown(asio::ip::tcp::socket::shutdown_send);
    auto [gelen, kapandi] = kapananaKadarOku(s, 10s);
    EXPECT_TRUE(kapandi);
    EXPECT_EQ(gelen.find("HTTP/1.1 200"), 0u) << gelen;
  }
}

TEST_F(HttpSunucuTest, AkanCevapCerceveleri) {
  struct Durum {
    std::string_view istek;
    std::string_view govde;  // everything after the header
    bool kapanir;            // the server closes the connection after the reply
  };
  Durum const durumlar[] = {
      {"GET /akis HTTP/1.1\r\nHost: a\r\n\r\n", "2\r\nab\r\n2\r\ncd\r\n0\r\n\r\n", false},
      {"GET /akis/son HTTP/1.1\r\nHost: a\r\n\r\n", "2\r\nab\r\n2\r\ncd\r\n0\r\n\r\n", false},
      {"GET /akis/son?uzunluk HTTP/1.1\r\nHost: a\r\n\r\n", "abcd", false},
      {"GET /akis?uzunluk HTTP/1.1\r\nHost: a\r\n\r\n", "abcd", false},
      {"HEAD /akis/son?uzunluk HTTP/1.1\r\nHost: a\r\n\r\n", "", false},
      // Ended before its first piece: the header still goes out, then the connection ends.
      {"GET /akis/kesik HTTP/1.1\r\nHost: a\r\n\r\n", "", true},
      {"GET /akis/kesik?uzunluk HTTP/1.1\r\nHost: a\r\n\r\n", "", true},
  };
  for (auto const& d : durumlar) {
    SCOPED_TRACE(d.istek);
    auto s = baglan();
    asio::write(s, asio::buffer(d.istek));
    std::string gelen;
    boost::system::error_code hata;
    auto const baslikSonu = adimBekle(
        s, [&](auto bitis) { asio::async_read_until(s, asio::dynamic_buffer(gelen), "\r\n\r\n", bitis); }, hata);
    ASSERT_FALSE(hata) << hata.message();
    EXPECT_TRUE(gelen.starts_with("HTTP/1.1 200 OK\r\n")) << gelen;
    bool const parcali = d.istek.find("uzunluk") == std::string_view::npos;
    EXPECT_EQ(gelen.substr(0, baslikSonu).find("Transfer-Encoding: chunked") != std::string::npos, parcali) << gelen;
    EXPECT_EQ(gelen.substr(0, baslikSonu).find("Content-Length: 4") != std::string::npos, !parcali) << gelen;
    if (d.kapanir) {
      auto [kalan, kapandi] = kapananaKadarOku(s, 5s);
      EXPECT_TRUE(kapandi);
      EXPECT_EQ(gelen.substr(baslikSonu) + kalan, d.govde);
      continue;
    }
    if (gelen.size() < baslikSonu + d.govde.size()) {
      auto const eksik = baslikSonu + d.govde.size() - gelen.size();
      adimBekle(s, [&](auto bitis) {
        asio::async_read(s, asio::dynamic_buffer(gelen), asio::transfer_exactly(eksik), bitis);
      });
    }
    EXPECT_EQ(gelen.substr(baslikSonu), d.govde);
    // The connection stays usable for the next request.
    asio::write(s, asio::buffer(std::string_view("GET /okumadan HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")));
    EXPECT_TRUE(sonunaKadarOku(s).starts_with("HTTP/1.1 403 ")) << d.istek;
  }
}

// A reply started a second time: the second start fails as one, and nothing of it goes out.
TEST_F(HttpSunucuTest, IkinciBaslangicReddedilir) {
  auto s = baglan();
  asio::write(s, asio::buffer(std::string_view("GET /iki-kez HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")));
  // Closed on our side first, so that the server's close follows the reply at once.
  s.shutdown(asio::socket_base::shutdown_send);
  auto [gelen, kapandi] = kapananaKadarOku(s, 5s);
  EXPECT_TRUE(kapandi);
  EXPECT_TRUE(gelen.starts_with("HTTP/1.1 200 OK\r\n")) << gelen;
  EXPECT_TRUE(gelen.ends_with("\r\n\r\nbir")) << gelen;
  auto sonuc = ikinciBaslangic.get_future();
  ASSERT_EQ(sonuc.wait_for(5s), std::future_status::ready);
  auto const [gonderme, baslatma] = sonuc.get();
  EXPECT_EQ(gonderme, asio::error::already_started) << gonderme.message();
  EXPECT_EQ(baslatma, asio::error::already_started) << baslatma.message();
}

// Closing the server ends a reply that waits for a reader who stopped reading there and then, not
// when the reader goes: Wine leaves such a send pending when its socket is only closed.
TEST_F(HttpSunucuTest, KapanisOkumayanAliciyaGidenCevabiBitirir) {
  auto s = kucukTamponlaBaglan();
  asio::write(s, asio::buffer(std::string_view("GET /bekleyen HTTP/1.1\r\nHost: a\r\n\r\n")));
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(bitenBekleyenler.load(), 0) << "the reply did not have to wait";
  srv->kapat();
  for (int i = 0; i < 500 && bitenBekleyenler.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(bitenBekleyenler.load(), 1);
}

// A body with a length that comes partly with the header and partly later, followed by the next
// request on the same connection: every byte is counted once and the next request is read whole.
TEST_F(HttpSunucuTest, UzunluguBilinenGovdeParcaParcaGelir) {
  auto s = baglan();
  std::string const govde(100000, 'g');
  asio::write(s, asio::buffer("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + govde.substr(0, 10)));
  std::this_thread::sleep_for(50ms);
  asio::write(s, asio::buffer(govde.substr(10) + "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab"));
  s.shutdown(asio::ip::tcp::socket::shutdown_send);
  std::string const gelen = sonunaKadarOku(s);
  EXPECT_EQ(gelen.find("HTTP/1.1 200"), 0u) << gelen;
  auto const ikinci = gelen.find("HTTP/1.1 200", 1);
  ASSERT_NE(ikinci, std::string::npos) << gelen;
  EXPECT_TRUE(gelen.substr(0, ikinci).ends_with("\r\n\r\n100000\n")) << gelen;
  EXPECT_TRUE(gelen.ends_with("\r\n\r\n2\n")) << gelen;
}

// A reply that the socket cannot take at once, to a client that starts reading late, twice on one
// connection: the part that did not fit goes out when the client reads, byte for byte.
TEST_F(HttpSunucuTest, SoketeSigmayanCevapTamGider) {
  auto s = baglan();
  asio::write(s, asio::buffer(
                     std::string_view("GET /buyuk HTTP/1.1\r\nHost: a\r\n\r\nGET /buyuk HTTP/1.1\r\nHost: a\r\n\r\n")));
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < 2; ++i) {
    std::string gelen;
    auto const baslikSonu =
        adimBekle(s, [&](auto bitis) { asio::async_read_until(s, asio::dynamic_buffer(gelen), "\r\n\r\n", bitis); });
    ASSERT_TRUE(gelen.starts_with("HTTP/1.1 200 OK\r\n")) << gelen.substr(0, 200);
    std::size_t const istenen = baslikSonu + buyukGovde().size();
    if (gelen.size() < istenen) {
      auto const eksik = istenen - gelen.size();
      adimBekle(s, [&](auto bitis) {
        asio::async_read(s, asio::dynamic_buffer(gelen), asio::transfer_exactly(eksik), bitis);
      });
    }
    ASSERT_EQ(gelen.size(), istenen);
    EXPECT_TRUE(gelen.compare(baslikSonu, std::string::npos, buyukGovde()) == 0) << i;
  }
}

// A reply that ends its connection, read slowly by a client with a small receive buffer: the
// server's wait for the client's close must not begin before the client has every byte (the
// stand-in server waits only 200 ms for the close).
TEST_F(HttpSunucuTest, KapanistaYavasOkuyanHerBaytiAlir) {
  for (std::string_view istek : {"GET /buyuk HTTP/1.0\r\nHost: a\r\n\r\n",
                                 "GET /buyuk HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"}) {
    auto s = kucukTamponlaBaglan();
    hepsiniYaz(s, istek);
    std::string gelen;
    std::array<char, 16 * 1024> parca;
    boost::system::error_code hata;
    // About 8 MiB a second: the 8 MiB body takes about a second to read.
    while (!hata) {
      std::size_t const n = adimBekle(s, [&](auto bitis) { s.async_read_some(asio::buffer(parca), bitis); }, hata);
      gelen.append(parca.data(), n);
      std::this_thread::sleep_for(2ms);
    }
    // The client never closes: once it has every byte, the server's end is a reset.
    EXPECT_TRUE(hata == asio::error::eof || hata == asio::error::connection_reset) << hata.message();
    auto const baslikSonu = gelen.find("\r\n\r\n");
    ASSERT_NE(baslikSonu, std::string::npos) << istek;
    EXPECT_EQ(gelen.size() - baslikSonu - 4, buyukGovde().size()) << istek;
    EXPECT_TRUE(gelen.compare(baslikSonu + 4, std::string::npos, buyukGovde()) == 0) << istek;
  }
}

// The reply's fields are kept as their text: a name is one field whatever its case, a set one
// replaces every earlier one and comes last, spelled as set.
TEST(Basliklar, AyarlaSilBul) {
  std::string metin = "eski bağlantının artığı";
  Basliklar b(metin);
  EXPECT_EQ(b.metin(), "");
  b.set(http::field::content_type, "text/plain");
  b.set("X-Bir", "1");
  b.set("x-bir", "2");
  b.set(http::field::cache_control, "no-store");
  b.set("CONTENT-TYPE", "application/json");
  EXPECT_EQ(b.metin(), "x-bir: 2\r\nCache-Control: no-store\r\nCONTENT-TYPE: application/json\r\n");
  EXPECT_EQ(b.deger(http::field::content_type), "application/json");
  EXPECT_EQ(b.deger(http::field::connection), std::nullopt);
  b.erase(http::field::cache_control);
  b.erase("x-BIR");
  EXPECT_EQ(b.metin(), "CONTENT-TYPE: application/json\r\n");
  b.erase(http::field::content_type);
  EXPECT_EQ(b.metin(), "");
  b.insert("Vary", "Origin");
  b.insert("Vary", "Accept");
  EXPECT_EQ(b.metin(), "Vary: Origin\r\nVary: Accept\r\n");
  EXPECT_EQ(b.deger(http::field::vary), "Origin");
  // Names outside Beast's list, and a known name set by its text and removed by its enum.
  b.insert("X-Bir", "1");
  b.insert("X-Iki", "2");
  b.erase("x-bir");
  b.set("vARY", "*");
  EXPECT_EQ(b.metin(), "X-Iki: 2\r\nvARY: *\r\n");
  b.erase(http::field::vary);
  b.erase("X-IKI");
  EXPECT_EQ(b.metin(), "");
  EXPECT_EQ(b.deger(http::field::vary), std::nullopt);
  // Prepared fields come after the others and are found and removed like them.
  HazirBasliklar hazir;
  hazir.insert(http::field::vary, "Origin");
  hazir.insert("X-Bir", "1");
  b.insert(http::field::content_type, "text/plain");
  b.insert(hazir);
  EXPECT_EQ(b.metin(), "Content-Type: text/plain\r\nVary: Origin\r\nX-Bir: 1\r\n");
  EXPECT_EQ(b.deger(http::field::vary), "Origin");
  b.erase("x-bir");
  b.set(http::field::vary, "*");
  EXPECT_EQ(b.metin(), "Content-Type: text/plain\r\nVary: *\r\n");
  b.erase(http::field::content_type);
  b.erase(http::field::vary);
  // Prepared fields set replace every earlier one of their names, known to Beast or not.
  b.insert("x-BIR", "0");
  b.insert(http::field::cache_control, "max-age=1");
  b.insert(http::field::vary, "Accept");
  b.set(hazir);
  EXPECT_EQ(b.metin(), "Cache-Control: max-age=1\r\nVary: Origin\r\nX-Bir: 1\r\n");
  b.set(hazir);
  EXPECT_EQ(b.metin(), "Cache-Control: max-age=1\r\nVary: Origin\r\nX-Bir: 1\r\n");
  b.erase(http::field::cache_control);
  b.erase(http::field::vary);
  b.erase("X-Bir");
  // Once sent, the text stays as it is: a change then is the caller's mistake, stopped in debug
  // builds (and ignored in release builds, where a write may still be reading the text).
  b.insert("Vary", "Origin");
  b.kilitle();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::function<void()> const degisiklikler[] = {
      [&] { b.set("Vary", "*"); },          [&] { b.set(http::field::vary, "*"); },
      [&] { b.erase("Vary"); },             [&] { b.erase(http::field::connection); },
      [&] { b.insert("X-Bir", "1"); },      [&] { b.insert(http::field::vary, "Accept"); },
      [&] { b.insert(hazir); },             [&] { b.set(hazir); },
      [&] { b.set("X-Bir", "1\r\nX: 2"); },
  };
  for (auto const& degistir : degisiklikler) EXPECT_DEBUG_DEATH(degistir(), "after its header went out");
  EXPECT_EQ(b.metin(), "Vary: Origin\r\n");
}

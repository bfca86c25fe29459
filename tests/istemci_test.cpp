#include "http/istemci.hpp"
#include "sahte_arama.hpp"
#include "yardimci.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::tcp;
using boost::system::error_code;

constexpr auto tamam = asio::as_tuple(asio::use_awaitable);

std::string desen(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return s;
}

struct Okunan {
  unsigned durum = 0;
  std::string govde;
  int parca = 0;
  error_code hata;
};

Beklenen<Okunan> sonunaDek(GelenYanit& y, std::size_t tamponBoyu = 16 * 1024) {
  Okunan o;
  o.durum = y.durum();
  std::vector<char> tampon(tamponBoyu);
  for (;;) {
    auto n = co_await y.oku(asio::buffer(tampon));
    if (!n) {
      o.hata = n.error();
      co_return o;
    }
    if (*n == 0) co_return o;
    ++o.parca;
    o.govde.append(tampon.data(), *n);
  }
}

Beklenen<boost::system::result<Okunan>> getirOku(Istemci& ist, std::string adres,
                                                 std::optional<std::string> sorgu = std::nullopt) {
  boost::system::result<GelenYanit> y = asio::error::not_connected;
  if (sorgu)
    y = co_await ist.getir(boost::urls::url_view(adres), *sorgu);
  else
    y = co_await ist.getir(boost::urls::url_view(adres));
  if (!y) co_return y.error();
  co_return co_await sonunaDek(*y);
}

class IstemciTest : public testing::Test {
 protected:
  void TearDown() override { sunucu.durdur(); }

  // Runs this thread's own context until `bitti` holds: a client keeps its watcher's timer waiting
  // between exchanges, so the context does not run out of work when they end. What has not come
  // within 30 s never will: the test fails there, and since the work still pending refers to the
  // test's own objects, the test's process ends with it instead of waiting.
  template <class Kosul>
  void kadar(Kosul bitti, CagriYeri yer = CagriYeri::burasi()) {
    ioc.restart();
    auto const son = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!bitti() && std::chrono::steady_clock::now() < son) ioc.run_one_until(son);
    if (bitti()) return;
    ADD_FAILURE_AT(yer.Dosya, yer.Satir) << "the client's work did not end within 30 s: taken for a hang";
    std::abort();
  }

  // Runs one client coroutine on this thread's own context to its end.
  template <class F>
  auto calistir(F f) {
    auto gelecek = asio::co_spawn(ioc, std::move(f), asio::use_future);
    kadar([&] { return gelecek.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return gelecek.get();
  }

  boost::system::result<Okunan> al(Istemci& ist, std::string adres, std::optional<std::string> sorgu = std::nullopt) {
    return calistir([&]() { return getirOku(ist, adres, sorgu); });
  }

  SahteArama sunucu;
  asio::io_context ioc;
};

TEST_F(IstemciTest, GovdeHerCercevedeTamVeSiraylaGelir) {
  std::string const govde = desen(300 * 1024);
  sunucu.baslat([&](tcp::socket& s, std::string const& hedef) -> awaitable<void> {
    if (hedef == "/uzunluk") {
      std::string const bas = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(govde.size()) + "\r\n\r\n";
      co_await yaz(s, bas);
      co_await yaz(s, govde.substr(0, 1000));
      co_await yaz(s, govde.substr(1000));
    } else if (hedef == "/parcali") {
      std::string veri = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
      std::size_t const boylar[] = {1, 4095, 70000, 100, 1 << 20};
      std::size_t i = 0;
      for (std::size_t boy : boylar) {
        boy = std::min(boy, govde.size() - i);
        if (boy == 0) break;
        char onaltilik[20];
        auto [sonu, _] = std::to_chars(onaltilik, onaltilik + sizeof onaltilik, boy, 16);
        veri += std::string(onaltilik, sonu) + ";uzanti=1\r\n" + govde.substr(i, boy) + "\r\n";
        i += boy;
      }
      veri += "0\r\n\r\n";
      co_await yaz(s, veri);
    } else {
      co_await yaz(s, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + govde);
      s.close();
    }
  });

  for (std::string yol : {"/uzunluk", "/parcali", "/kapanana-dek"}) {
    SCOPED_TRACE(yol);
    Istemci ist(ioc.get_executor());
    auto r = al(ist, sunucu.adres() + yol);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_FALSE(r->hata) << r->hata.message();
    EXPECT_EQ(r->durum, 200u);
    EXPECT_GT(r->parca, 1);
    EXPECT_TRUE(r->govde == govde) << "boy " << r->govde.size();
  }
}

TEST_F(IstemciTest, IstekYalnizcaYolSorguHostVeKullaniciAjaniTasir) {
  sunucu.baslat([](tcp::socket& s, std::string const&) -> awaitable<void> { co_await yaz(s, cevap(200, "")); });
  std::string const host = "127.0.0.1:" + std::to_string(sunucu.port());
  struct Satir {
    std::string adres;
    std::string istekSatiri;
    // A query given beside the address, in place of its own.
    std::optional<std::string> sorgu = std::nullopt;
  };
  Satir const satirlar[] = {
      {"http://" + host, "GET / HTTP/1.1"},
      {"http://" + host + "/es?search=a+b&c=%C3%BC", "GET /es?search=a+b&c=%C3%BC HTTP/1.1"},
      {"http://kim:sifre@" + host + "/a%20b/?#parca", "GET /a%20b/? HTTP/1.1"},
      {"http://" + host + "//cift", "GET //cift HTTP/1.1"},
      {"http://" + host + "/es?eski=1#parca", "GET /es?search=a+b&c=%C3%BC HTTP/1.1", "search=a+b&c=%C3%BC"},
      {"http://" + host, "GET /?x=%zz HTTP/1.1", "x=%zz"},
      {"http://" + host + "/es?eski=1", "GET /es? HTTP/1.1", ""},
  };
  for (auto const& satir : satirlar) {
    SCOPED_TRACE(satir.adres + " " + satir.sorgu.value_or("-"));
    Istemci ist(ioc.get_executor());
    auto r = al(ist, satir.adres, satir.sorgu);
    ASSERT_TRUE(r) << r.error().message();
    auto istekler = sunucu.istekler();
    ASSERT_FALSE(istekler.empty());
    EXPECT_EQ(istekler.back(),
              satir.istekSatiri + "\r\nHost: " + host + "\r\nUser-Agent: senvar-dosya-sunucusu\r\n\r\n");
  }
}

// A query given beside the address goes into the request line as it is: one that would change the
// request (a line break, a blank, a fragment, bytes outside ASCII) is refused before anything is sent.
TEST_F(IstemciTest, AdresinYerineVerilenSorguIstegiBozamaz) {
  sunucu.baslat([](tcp::socket& s, std::string const&) -> awaitable<void> { co_await yaz(s, cevap(200, "")); });
  std::string const sorgular[] = {"a=1\r\nX-Ek: 1", "a=b c", "a=1#b", "a=\xc3\xbc", std::string("a=\0", 3)};
  for (auto const& sorgu : sorgular) {
    SCOPED_TRACE(sorgu);
    Istemci ist(ioc.get_executor());
    auto r = al(ist, sunucu.adres() + "/es", sorgu);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), IstemciHatasi::gecersizAdres);
  }
  EXPECT_TRUE(sunucu.istekler().empty());
}

// A location that keeps the query ("#..." alone) resolves against the address with the query that
// was sent in place of its own.
TEST_F(IstemciTest, YerineVerilenSorguYonlendirmedeKorunur) {
  auto sayac = std::make_shared<std::atomic<int>>(0);
  sunucu.baslat([sayac](tcp::socket& s, std::string const& hedef) -> awaitable<void> {
    if (sayac->fetch_add(1) == 0)
      co_await yaz(s, cevap(302, "", "Location: #parca\r\n"));
    else
      co_await yaz(s, cevap(200, hedef));
  });
  Istemci ist(ioc.get_executor());
  auto r = al(ist, sunucu.adres() + "/es?eski=1", "yeni=2");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->govde, "/es?yeni=2");
}

TEST_F(IstemciTest, AdKonakCozulur) {
  sunucu.baslat([](tcp::socket& s, std::string const&) -> awaitable<void> { co_await yaz(s, cevap(200, "ad")); });
  Istemci ist(ioc.get_executor());
  auto r = al(ist, "http://localhost:" + std::to_string(sunucu.port()) + "/");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->govde, "ad");
  auto istekler = sunucu.istekler();
  ASSERT_EQ(istekler.size(), 1u);
  EXPECT_NE(istekler[0].find("\r\nHost: localhost:" + std::to_string(sunucu.port()) + "\r\n"), std::string::npos);
}

// A reply comes in pieces, with pauses so that each is a read of its own; one whose server closes
// before it is whole must fail, at the header or in the body, and never pass for a whole reply.
TEST_F(IstemciTest, ParcaParcaGelenVeYarimKalanCevaplar) {
  std::string const govde = desen(5000);
  std::string const tam = cevap(200, govde, "X-Uzun: " + std::string(3000, 'u') + "\r\n");
  struct Durum {
    char const* yol;
    std::vector<std::size_t> kesimler;  // where the reply is cut into pieces
    std::size_t gonderilen;             // how much of it is sent before the server closes
    bool basariliMi;
  };
  std::size_t const basSonu = tam.find("\r\n\r\n") + 4;
  std::vector<Durum> const durumlar = {
      {"/parcali", {1, 9, 20, 3100, basSonu - 1, basSonu + 1, basSonu + 4000}, tam.size(), true},
      {"/bassiz", {}, 0, false},
      {"/baslik-yarim", {30}, basSonu - 2, false},
      {"/govde-yarim", {basSonu}, basSonu + 4999, false},
  };
  // The server's thread may still finish a reply after the test's body: it keeps its own copies.
  sunucu.baslat([durumlar, tam](tcp::socket& s, std::string const& hedef) -> awaitable<void> {
    auto d = std::ranges::find_if(durumlar, [&](Durum const& x) { return hedef == x.yol; });
    std::size_t bas = 0;
    for (std::size_t kesim : d->kesimler) {
      if (kesim >= d->gonderilen) break;
      co_await yaz(s, tam.substr(bas, kesim - bas));
      bas = kesim;
      asio::steady_timer bekle(s.get_executor(), std::chrono::milliseconds(5));
      co_await bekle.async_wait(tamam);
    }
    co_await yaz(s, tam.substr(bas, d->gonderilen - bas));
    if (!d->basariliMi) s.close();
  });
  for (auto const& d : durumlar) {
    SCOPED_TRACE(d.yol);
    Istemci ist(ioc.get_executor());
    auto r = al(ist, sunucu.adres() + d.yol);
    if (d.basariliMi) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_FALSE(r->hata) << r->hata.message();
      EXPECT_EQ(r->durum, 200u);
      EXPECT_TRUE(r->govde == govde) << "boy " << r->govde.size();
    } else {
      EXPECT_TRUE(!r || r->hata) << "a cut reply passed as whole";
    }
  }
}

// Interim replies (1xx other than 101) come before the final reply to the same request: the final
// one is the answer, none of an interim reply's fields is taken for its own, and the next request on
// the pooled connection gets its own answer, not the one before it.
TEST_F(IstemciTest, AraYanitlarAtlanirSonYanitOkunur) {
  std::string const devam = "HTTP/1.1 100 Continue\r\n\r\n";
  std::string const isleniyor = "HTTP/1.1 102 Processing\r\n\r\n";
  std::string const ipuclari = "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\nLocation: /baska\r\n\r\n";
  struct Satir {
    std::string yol;
    std::vector<std::string> ayriYazilan;  // interim replies, each in a write of its own
    std::string bitisik;                   // interim replies in the final reply's write
    unsigned durum;
  };
  std::vector<Satir> const satirlar = {
      {"/bitisik", {}, devam, 200},
      {"/ayri", {devam}, "", 200},
      {"/ipuclu", {ipuclari}, "", 302},
      {"/birkac", {devam, isleniyor}, ipuclari, 200},
  };
  // The final reply echoes the target; a 302 without a location of its own is no redirect.
  sunucu.baslat([satirlar](tcp::socket& s, std::string const& hedef) -> awaitable<void> {
    auto satir = std::ranges::find_if(satirlar, [&](Satir const& x) { return hedef.starts_with(x.yol + "/"); });
    if (satir == satirlar.end()) {
      co_await yaz(s, cevap(200, hedef));
      co_return;
    }
    for (auto const& ara : satir->ayriYazilan) {
      co_await yaz(s, ara);
      asio::steady_timer bekle(s.get_executor(), std::chrono::milliseconds(5));
      co_await bekle.async_wait(tamam);
    }
    co_await yaz(s, satir->bitisik + cevap(satir->durum, hedef));
  });
  int kabul = 0;
  for (auto const& satir : satirlar) {
    SCOPED_TRACE(satir.yol);
    Istemci ist(ioc.get_executor());
    for (std::string_view sira : {"1", "2"}) {
      std::string const yol = satir.yol + "/" + std::string(sira);
      auto r = al(ist, sunucu.adres() + yol);
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_FALSE(r->hata) << r->hata.message();
      EXPECT_EQ(r->durum, satir.durum);
      EXPECT_EQ(r->govde, yol);
    }
    EXPECT_EQ(sunucu.kabulSayisi(), ++kabul) << "the second request took a connection of its own";
  }
}

TEST_F(IstemciTest, HataDurumuCevapOlarakDoner) {
  std::string const sayfa = "<html><body><h1>404</h1>yok</body></html>";
  sunucu.baslat([&](tcp::socket& s, std::string const&) -> awaitable<void> {
    co_await yaz(s, cevap(404, sayfa, "Content-Type: text/html\r\n"));
  });
  Istemci ist(ioc.get_executor());
  auto r = al(ist, sunucu.adres() + "/?search=x");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->durum, 404u);
  EXPECT_EQ(r->govde, sayfa);
}

TEST_F(IstemciTest, ReddedilenBaglantiSistemHatasiylaBiter) {
  unsigned short bosPort;
  {
    tcp::acceptor gecici(ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    bosPort = gecici.local_endpoint().port();
  }
  Istemci ist(ioc.get_executor());
  auto r = al(ist, "http://127.0.0.1:" + std::to_string(bosPort) + "/");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), asio::error::connection_refused) << r.error().message();
}

// /y/N answers with a redirect towards /y/N-1, in every status and Location form; /y/0 ends the chain.
TEST_F(IstemciTest, DokuzYonlendirmeIzlenirOnuncusuReddedilir) {
  sunucu.baslat([this](tcp::socket& s, std::string const& hedef) -> awaitable<void> {
    int n = std::stoi(hedef.substr(3));
    if (n == 0) {
      co_await yaz(s, cevap(200, "son"));
      co_return;
    }
    unsigned const durumlar[] = {301, 302, 303, 307, 308};
    std::string konum = n % 2 ? std::to_string(n - 1)
                              : "http://127.0.0.1:" + std::to_string(sunucu.port()) + "/y/" + std::to_string(n - 1);
    co_await yaz(s, cevap(durumlar[n % 5], "baska yerde", "Location: " + konum + "\r\n"));
  });

  {
    Istemci ist(ioc.get_executor());
    auto r = al(ist, sunucu.adres() + "/y/9");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->durum, 200u);
    EXPECT_EQ(r->govde, "son");
    EXPECT_EQ(sunucu.istekler().size(), 10u);
    // Small redirect bodies are read off, so the whole chain rides one connection.
    EXPECT_EQ(sunucu.kabulSayisi(), 1);
  }
  {
    Istemci ist(ioc.get_executor());
    auto r = al(ist, sunucu.adres() + "/y/10");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), IstemciHatasi::yonlendirmeSiniri);
    EXPECT_EQ(sunucu.istekler().size(), 20u);
  }
}

TEST_F(IstemciTest, GoreliKonumGecerliAdreseGoreCozulur) {
  std::map<std::string, std::string> const konumlar = {
      {"/a/b/c", "../d?x=1"}, {"/a/b/c2?q=1", "?z=2"}, {"/p/q", "//127.0.0.1:" + std::to_string(sunucu.port()) + "/e"},
      {"/g/h", "i#parca"},    {"/k/l", "/m/./n/../o"},
  };
  sunucu.baslat([&](tcp::socket& s, std::string const& hedef) -> awaitable<void> {
    auto it = konumlar.find(hedef);
    if (it == konumlar.end())
      co_await yaz(s, cevap(200, hedef));
    else
      co_await yaz(s, cevap(302, "", "Location: " + it->second + "\r\n"));
  });
  std::pair<std::string, std::string> const satirlar[] = {
      {"/a/b/c", "/a/d?x=1"}, {"/a/b/c2?q=1", "/a/b/c2?z=2"}, {"/p/q", "/e"}, {"/g/h", "/g/i"}, {"/k/l", "/m/o"},
  };
  for (auto const& [baslangic, varilan] : satirlar) {
    SCOPED_TRACE(baslangic);
    Istemci ist(ioc.get_executor());
    auto r = al(ist, sunucu.adres() + baslangic);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->durum, 200u);
    EXPECT_EQ(r->govde, varilan);
  }
}

TEST_F(IstemciTest, YonlendirmeKurallari) {
  // A port where something answers, so that a followed redirect would show.
  SahteArama baska;
  baska.baslat([](tcp::socket& s, std::string const&) -> awaitable<void> { co_await yaz(s, cevap(200, "baska")); });
  unsigned short const baskaPort = baska.port();
  sunucu.baslat([this, baskaPort](tcp::socket& s, std::string const& hedef) -> awaitable<void> {
    std::string const kok = "127.0.0.1:" + std::to_string(sunucu.port());
    std::map<std::string, std::string> const yanitlar = {
        {"/https", cevap(302, "", "Location: https://" + kok + "/son\r\n")},
        {"/ftp", cevap(301, "", "Location: ftp://" + kok + "/son\r\n")},
        {"/buyukharf", cevap(307, "", "Location: HtTp://" + kok + "/son\r\n")},
        {"/konumsuz", cevap(302, "konumsuz")},
        {"/300", cevap(300, "secenekler", "Location: /son\r\n")},
        {"/bozuk", cevap(302, "", "Location: http://[bozuk/\r\n")},
        {"/buyuk-govde", cevap(301, desen(200 * 1024), "Location: /son\r\n")},
        {"/kapatan", cevap(308, "x", "Location: /son\r\nConnection: close\r\n")},
        // Another server: another port, another name of the same machine, another host.
        {"/baska-port", cevap(302, "", "Location: http://127.0.0.1:" + std::to_string(baskaPort) + "/son\r\n")},
        {"/baska-ad", cevap(302, "", "Location: http://localhost:" + std::to_string(sunucu.port()) + "/son\r\n")},
        {"/baska-host", cevap(301, "", "Location: http://192.0.2.1/son\r\n")},
        {"/yetkili", cevap(307, "", "Location: //kullanici@127.0.0.2:" + std::to_string(sunucu.port()) + "/son\r\n")},
        {"/ayni-kok", cevap(302, "", "Location: http://" + kok + "/son\r\n")},
    };
    auto it = yanitlar.find(hedef);
    std::string const veri = it == yanitlar.end() ? cevap(200, "son") : it->second;
    co_await yaz(s, veri);
  });
  std::string const host = "127.0.0.1:" + std::to_string(sunucu.port());
  struct Satir {
    std::string adres;
    error_code hata;  // none when a reply is expected
    unsigned durum;
    std::string govde;
  };
  Satir const satirlar[] = {
      {"https://" + host + "/", IstemciHatasi::yalnizcaHttp, 0, ""},
      {"ftp://" + host + "/", IstemciHatasi::yalnizcaHttp, 0, ""},
      {"/goreli", IstemciHatasi::gecersizAdres, 0, ""},
      {"http:/yol", IstemciHatasi::gecersizAdres, 0, ""},
      {"http://" + host + "/https", IstemciHatasi::baskaKokeneYonlendirme, 0, ""},
      {"http://" + host + "/ftp", IstemciHatasi::baskaKokeneYonlendirme, 0, ""},
      {"http://" + host + "/baska-port", IstemciHatasi::baskaKokeneYonlendirme, 0, ""},
      {"http://" + host + "/baska-ad", IstemciHatasi::baskaKokeneYonlendirme, 0, ""},
      {"http://" + host + "/baska-host", IstemciHatasi::baskaKokeneYonlendirme, 0, ""},
      {"http://" + host + "/yetkili", IstemciHatasi::baskaKokeneYonlendirme, 0, ""},
      {"http://" + host + "/ayni-kok", {}, 200, "son"},
      {"http://" + host + "/bozuk", IstemciHatasi::gecersizYonlendirme, 0, ""},
      {"HTTP://" + host + "/buyukharf", {}, 200, "son"},
      {"http://" + host + "/konumsuz", {}, 302, "konumsuz"},
      {"http://" + host + "/300", {}, 300, "secenekler"},
      {"http://" + host + "/buyuk-govde", {}, 200, "son"},
      {"http://" + host + "/kapatan", {}, 200, "son"},
  };
  for (auto const& satir : satirlar) {
    SCOPED_TRACE(satir.adres);
    Istemci ist(ioc.get_executor());
    auto r = al(ist, satir.adres);
    if (satir.hata) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), satir.hata) << r.error().message();
      continue;
    }
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->durum, satir.durum);
    EXPECT_EQ(r->govde, satir.govde);
  }
  EXPECT_EQ(baska.kabulSayisi(), 0);
}

TEST_F(IstemciTest, SureTumTakasiKapsar) {
  sunucu.baslat([](tcp::socket& s, std::string const& hedef) -> awaitable<void> {
    if (hedef == "/sessiz") {
      char c;
      co_await asio::async_read(s, asio::buffer(&c, 1), tamam);
    } else {
      co_await yaz(s, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
      asio::steady_timer saat(s.get_executor());
      for (;;) {
        auto [ec, _] = co_await asio::async_write(s, asio::buffer("d", 1), tamam);
        if (ec) break;
        saat.expires_after(std::chrono::milliseconds(20));
        co_await saat.async_wait(tamam);
      }
    }
    s.close();
  });
  IstemciSecenekleri secenekler;
  secenekler.Sure = std::chrono::milliseconds(300);
  Istemci ist(ioc.get_executor(), secenekler);

  auto sessiz = al(ist, sunucu.adres() + "/sessiz");
  ASSERT_FALSE(sessiz);
  EXPECT_EQ(sessiz.error(), IstemciHatasi::zamanAsimi);

  auto damla = al(ist, sunucu.adres() + "/damla");
  ASSERT_TRUE(damla) << damla.error().message();
  EXPECT_EQ(damla->durum, 200u);
  EXPECT_EQ(damla->hata, IstemciHatasi::zamanAsimi);
  EXPECT_GT(damla->govde.size(), 0u);
  EXPECT_LT(damla->govde.size(), 100000u);
}

// "/sessiz" never answers (the connection closes once the client sends more); any other path gets
// "tamam".
awaitable<void> sessizYaDaTamam(tcp::socket& s, std::string const& hedef) {
  if (hedef == "/sessiz") {
    char c;
    co_await asio::async_read(s, asio::buffer(&c, 1), tamam);
    s.close();
  } else {
    co_await yaz(s, cevap(200, "tamam"));
  }
}

// A deadline given for one exchange shortens that exchange only; it never lengthens the client's own.
TEST_F(IstemciTest, TekTakasDahaKisaSureAlabilir) {
  sunucu.baslat(sessizYaDaTamam);
  auto const sureyle = [&](Istemci& ist, std::string const& yol, std::chrono::steady_clock::duration sure) {
    std::string const adres = sunucu.adres() + yol;
    return calistir([&]() -> Beklenen<boost::system::result<Okunan>> {
      auto y = co_await ist.getir(boost::urls::url_view(adres), sure);
      if (!y) co_return y.error();
      co_return co_await sonunaDek(*y);
    });
  };
  // The generous bounds tell the limits apart: 300 ms against the client's own 10 s, and against
  // the hour asked for below.
  {
    Istemci ist(ioc.get_executor());
    auto const bas = std::chrono::steady_clock::now();
    auto r = sureyle(ist, "/sessiz", std::chrono::milliseconds(300));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), IstemciHatasi::zamanAsimi);
    EXPECT_LT(std::chrono::steady_clock::now() - bas, std::chrono::seconds(5));
    // The client goes on with its own limit, and a short limit that is kept is no failure.
    auto k = sureyle(ist, "/govde", std::chrono::seconds(3));
    ASSERT_TRUE(k) << k.error().message();
    EXPECT_EQ(k->govde, "tamam");
    auto a = al(ist, sunucu.adres() + "/govde");
    ASSERT_TRUE(a) << a.error().message();
    EXPECT_EQ(a->govde, "tamam");
  }
  {
    IstemciSecenekleri secenekler;
    secenekler.Sure = std::chrono::milliseconds(300);
    Istemci ist(ioc.get_executor(), secenekler);
    auto const bas = std::chrono::steady_clock::now();
    auto r = sureyle(ist, "/sessiz", std::chrono::hours(1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), IstemciHatasi::zamanAsimi);
    EXPECT_LT(std::chrono::steady_clock::now() - bas, std::chrono::seconds(60));
  }
}

// Exchanges at the same time each keep their own deadline: one that comes later with a nearer
// deadline ends first, and the end of a third exchange meanwhile leaves the others watched.
TEST_F(IstemciTest, AyniAndakiTakaslarinSureleriAyri) {
  sunucu.baslat(sessizYaDaTamam);
  Istemci ist(ioc.get_executor());
  using Saat = std::chrono::steady_clock;
  struct Sonuc {
    boost::system::result<Okunan> r = error_code{};
    Saat::duration sure{};
  };
  auto const bas = Saat::now();
  int biten = 0;
  auto const takas = [&](std::string yol, Saat::duration sinir, Sonuc& s) -> Beklenen<void> {
    std::string const adres = sunucu.adres() + yol;
    auto y = co_await ist.getir(boost::urls::url_view(adres), sinir);
    if (y)
      s.r = co_await sonunaDek(*y);
    else
      s.r = y.error();
    s.sure = Saat::now() - bas;
    ++biten;
  };
  Sonuc uzun, kisa, hizli;
  asio::co_spawn(ioc, takas("/sessiz", std::chrono::milliseconds(1500), uzun), asio::detached);
  asio::co_spawn(ioc, takas("/sessiz", std::chrono::milliseconds(200), kisa), asio::detached);
  asio::co_spawn(ioc, takas("/govde", std::chrono::seconds(5), hizli), asio::detached);
  kadar([&] { return biten == 3; });
  ASSERT_TRUE(hizli.r) << hizli.r.error().message();
  EXPECT_EQ(hizli.r->govde, "tamam");
  ASSERT_FALSE(kisa.r);
  EXPECT_EQ(kisa.r.error(), IstemciHatasi::zamanAsimi);
  ASSERT_FALSE(uzun.r);
  EXPECT_EQ(uzun.r.error(), IstemciHatasi::zamanAsimi);
  EXPECT_GE(kisa.sure, std::chrono::milliseconds(200));
  EXPECT_LT(kisa.sure, std::chrono::milliseconds(1200));
  EXPECT_GE(uzun.sure, std::chrono::milliseconds(1500));
  EXPECT_LT(uzun.sure, std::chrono::seconds(8));
}

// Between exchanges the watcher's timer stays set, so that the next exchange costs no timer
// operation; after going off with nothing to watch it is set again by the next exchange, whose
// deadline still holds. A closed client leaves no work behind on its context.
TEST_F(IstemciTest, BekcininSaatiTakaslarArasindaKurulu) {
  sunucu.baslat(sessizYaDaTamam);
  using Saat = std::chrono::steady_clock;
  {
    IstemciSecenekleri secenekler;
    secenekler.Sure = std::chrono::seconds(1);
    Istemci ist(ioc.get_executor(), secenekler);
    ASSERT_TRUE(al(ist, sunucu.adres() + "/govde"));
    ioc.restart();
    ioc.run_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(ioc.stopped());
    ioc.run_for(std::chrono::seconds(5));
    EXPECT_TRUE(ioc.stopped());
    auto const bas = Saat::now();
    auto r = al(ist, sunucu.adres() + "/sessiz");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), IstemciHatasi::zamanAsimi);
    EXPECT_GE(Saat::now() - bas, std::chrono::milliseconds(900));
    EXPECT_LT(Saat::now() - bas, std::chrono::seconds(5));
  }
  {
    // The client's own 10 s: without `kapat` the context would wait that long.
    Istemci ist(ioc.get_executor());
    ASSERT_TRUE(al(ist, sunucu.adres() + "/govde"));
    ist.kapat();
    auto const bas = Saat::now();
    ioc.restart();
    ioc.run();
    EXPECT_LT(Saat::now() - bas, std::chrono::seconds(5));
  }
}

TEST_F(IstemciTest, HavuzBaglantiyiYenidenKullanir) {
  sunucu.baslat([](tcp::socket& s, std::string const& hedef) -> awaitable<void> {
    if (hedef == "/kapat")
      co_await yaz(s, cevap(200, "son kez", "Connection: close\r\n"));
    else
      co_await yaz(s, cevap(200, "merhaba"));
  });
  IstemciSecenekleri secenekler;
  secenekler.AzamiBosBaglanti = 1;
  Istemci ist(ioc.get_executor(), secenekler);
  auto const adres = sunucu.adres() + "/govde";

  for (int i = 0; i < 3; ++i) {
    auto r = al(ist, adres);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->govde, "merhaba");
  }
  EXPECT_EQ(sunucu.kabulSayisi(), 1);

  // A reply dropped before its end leaves the connection in an unknown state: it is not reused.
  calistir([&]() -> Beklenen<void> {
    auto y = co_await ist.getir(boost::urls::url_view(adres));
    EXPECT_TRUE(y);
  });
  ASSERT_TRUE(al(ist, adres));
  EXPECT_EQ(sunucu.kabulSayisi(), 2);

  // The server asked to close.
  ASSERT_TRUE(al(ist, sunucu.adres() + "/kapat"));
  ASSERT_TRUE(al(ist, adres));
  EXPECT_EQ(sunucu.kabulSayisi(), 3);

  // Two exchanges at once need two connections; only one of them is kept afterwards.
  auto ikisi = [&]() -> Beklenen<void> {
    auto a = co_await ist.getir(boost::urls::url_view(adres));
    auto b = co_await ist.getir(boost::urls::url_view(adres));
    EXPECT_TRUE(a && b);
    if (!a || !b) co_return;
    EXPECT_EQ((co_await sonunaDek(*a)).govde, "merhaba");
    EXPECT_EQ((co_await sonunaDek(*b)).govde, "merhaba");
  };
  calistir(ikisi);
  EXPECT_EQ(sunucu.kabulSayisi(), 4);
  calistir(ikisi);
  EXPECT_EQ(sunucu.kabulSayisi(), 5);

  // After kapat nothing is pooled any more.
  ist.kapat();
  ASSERT_TRUE(al(ist, adres));
  ASSERT_TRUE(al(ist, adres));
  EXPECT_EQ(sunucu.kabulSayisi(), 7);
}

TEST_F(IstemciTest, SunucununKapattigiBosBaglantiYenidenDenenir) {
  sunucu.baslat([](tcp::socket& s, std::string const&) -> awaitable<void> {
    co_await yaz(s, cevap(200, "bir"));
    s.close();
  });
  Istemci ist(ioc.get_executor());
  for (int i = 0; i < 3; ++i) {
    auto r = al(ist, sunucu.adres() + "/");
    ASSERT_TRUE(r) << i << ": " << r.error().message();
    EXPECT_EQ(r->govde, "bir");
  }
  EXPECT_EQ(sunucu.kabulSayisi(), 3);
  EXPECT_EQ(sunucu.istekler().size(), 3u);
}

TEST_F(IstemciTest, YanitIstemcidenUzunYasayabilir) {
  sunucu.baslat(
      [](tcp::socket& s, std::string const&) -> awaitable<void> { co_await yaz(s, cevap(200, "hala burada")); });
  auto ist = std::make_unique<Istemci>(ioc.get_executor());
  auto const adres = sunucu.adres() + "/";
  boost::system::result<GelenYanit> y = asio::error::not_connected;
  calistir([&]() -> Beklenen<void> { y = co_await ist->getir(boost::urls::url_view(adres)); });
  ASSERT_TRUE(y) << y.error().message();
  ist.reset();
  auto okunan = calistir([&]() { return sonunaDek(*y); });
  EXPECT_FALSE(okunan.hata);
  EXPECT_EQ(okunan.govde, "hala burada");
  { GelenYanit const biten = std::move(*y); }
}

// The client's failures are compared as codes; their texts are what the program logs and shows, so
// each code keeps its own, and a value no code names still reads as the client's.
TEST(IstemciHatasiTest, HerKodunMetniVar) {
  struct Satir {
    IstemciHatasi kod;
    std::string_view metin;
  };
  Satir const satirlar[] = {
      {IstemciHatasi::zamanAsimi, "zaman aşımı"},
      {IstemciHatasi::yalnizcaHttp, "yalnızca http desteklenir"},
      {IstemciHatasi::yonlendirmeSiniri, "yönlendirme sınırı aşıldı"},
      {IstemciHatasi::gecersizAdres, "geçersiz adres"},
      {IstemciHatasi::gecersizYonlendirme, "yönlendirme adresi kullanılamıyor"},
      {IstemciHatasi::baskaKokeneYonlendirme, "başka bir sunucuya yönlendirme izlenmez"},
      {static_cast<IstemciHatasi>(0), "bilinmeyen istemci hatası"},
      {static_cast<IstemciHatasi>(-1), "bilinmeyen istemci hatası"},
  };
  for (auto const& satir : satirlar) {
    error_code const ec = satir.kod;
    EXPECT_EQ(ec.message(), satir.metin);
    EXPECT_EQ(&ec.category(), &istemciKategorisi());
    EXPECT_STREQ(ec.category().name(), "istemci");
  }
  // A code of the client is never taken for the system's own of the same number.
  EXPECT_NE(error_code(IstemciHatasi::zamanAsimi), error_code(1, boost::system::system_category()));
}

}  // namespace

#include "program/sunucu.hpp"

#include "uclar/arama.hpp"
#include "uclar/yonlendirici.hpp"

#include "temel/log.hpp"
#include "platform/platform.hpp"
#include "sahte_arama.hpp"
#include "yardimci.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The origin that SetUp allows. The tests expect an exact match: a capital letter or a trailing
// slash makes it another origin.
constexpr std::string_view izinliKoken = "https://uygulama.example";
// The body of the 502 reply, the same for a search server that is down, a redirect chain that is
// too long and an address that is the program's own.
constexpr std::string_view ulasilamadi =
    "Everything HTTP sunucusuna ulaşılamadı. Everything açık ve HTTP Server etkin mi?\n";

// The search server's answers, by path: "/yonlen/N" a redirect towards "/yonlen/N-1" ("/son" at
// 0), "/html404" a web server's page not found with a field of its own, "/buyuk" 80 chunks of
// 64 KiB, "/asili" no answer, any other path JSON that names the target asked for.
asio::awaitable<void> aramaYanitla(asio::ip::tcp::socket& s, std::string const& hedef) {
  // With as_tuple the error comes back as a value instead of being thrown out of the co_await.
  constexpr auto tamam = asio::as_tuple(asio::use_awaitable);
  // Without a "?" find gives npos and substr keeps the whole target, so the branches below compare
  // the path alone in both cases.
  std::string const yol = hedef.substr(0, hedef.find('?'));
  if (yol.starts_with("/yonlen/")) {
    // "/yonlen/" has 8 characters, so the number starts at index 8.
    int kalan = std::stoi(yol.substr(8));
    // "/yonlen/N" costs N + 1 redirects in all: "/yonlen/1" leads to "/yonlen/0", that to "/son",
    // and "/son" gets the plain JSON answer of the last branch.
    std::string const konum = kalan > 0 ? "/yonlen/" + std::to_string(kalan - 1) : std::string("/son");
    co_await yaz(s, cevap(302, "", "Location: " + konum + "\r\n"));
  } else if (yol == "/html404") {
    co_await yaz(s, cevap(404, "<html>yok</html>", "Content-Type: text/html\r\nX-Ust-Sunucu: 1\r\n"));
  } else if (yol == "/buyuk") {
    co_await yaz(s, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    std::string parca(64 * 1024, 'x');
    for (int i = 0; i < 80; ++i) {
      // The first byte marks the chunk: chunk 0 starts with "A", chunk 27 with "B" (27 % 26 = 1).
      // A lost or swapped chunk then shows up at a known offset.
      parca[0] = static_cast<char>('A' + i % 26);
      // Chunk sizes are hexadecimal: 10000 is 65536, the size of parca. The two must change
      // together.
      co_await yaz(s, "10000\r\n" + parca + "\r\n");
    }
    // The chunk of size zero ends the body; without it the reply would count as incomplete.
    co_await yaz(s, "0\r\n\r\n");
  } else if (yol == "/asili") {
    // Waiting here keeps the coroutine from returning, so the request stays unanswered with
    // nothing sent.
    asio::steady_timer t(s.get_executor(), std::chrono::seconds(60));
    co_await t.async_wait(tamam);
  } else {
    // The target goes in exactly as received, so a test can compare the query the program sent on
    // byte for byte.
    co_await yaz(s, cevap(200, "{\"hedef\":\"" + hedef + "\"}\n", "Content-Type: application/json; charset=utf-8\r\n"));
  }
}

// GoogleTest builds a new fixture for each test, so no server, log line or recorded search carries
// over from one test to the next.
class SunucuTest : public ::testing::Test {
 protected:
  // Leaves the server under test stopped, because a test may still change cfg; settings changed
  // after baslat() take effect through uygula().
  void SetUp() override {
    arama.baslat(aramaYanitla);
    // A first choice only: baslat() replaces it with the port the server really got.
    port = bosPort();
    cfg = varsayilanConfig();
    cfg.Dinle = "127.0.0.1:" + std::to_string(port);
    cfg.IzinliKoken = izinliKoken;
    cfg.Everything = arama.adres();
    cfg.Kokler = std::vector<std::string>{"C:\\CNC"};
  }

  void baslat() {
    // On a free port of the address's host: another program may take the chosen one meanwhile.
    std::string const host = cfg.Dinle.substr(0, cfg.Dinle.rfind(':'));
    // The callback may run for more than one port. The tests read cfg.Dinle afterwards as the
    // server's real address, so cfg and port have to agree from here on. The host was cut at the
    // last colon, which keeps a host with colons of its own whole.
    port = bosPortaBaslat(
        cfg, [this](Config const& c) { return s.ilkBaslat(c); }, host);
    // A fatal assertion leaves this helper only; the test that called baslat() goes on.
    ASSERT_NE(port, 0);
  }
  // ek is raw header text: whole lines, with the CRLF of the last one included.
  HamYanit get(std::string_view hedef, std::string_view ek = "") { return httpGet(port, hedef, ek); }
  HamYanit istek(std::string_view yontem, std::string_view hedef, std::string_view ek = "") {
    return istekGonder(port, yontem, hedef, ek);
  }
  std::vector<std::string> logSatirlari() { return log.olaylar(); }

  // Members are destroyed in reverse order, so s goes first, while the search server it may be
  // calling and the log catcher still exist. Keep s below both.
  LogYakalayici log;
  SahteArama arama;
  // A fixed token, so the tests can compare the settings address as a whole.
  sunucu s{"0123456789abcdef0123456789abcdef"};
  unsigned short port = 0;
  Config cfg;
};

// Ends in CRLF so that it can be joined to other header lines in either order.
std::string kokenBasligi(std::string_view koken) { return "Origin: " + std::string(koken) + "\r\n"; }

}  // namespace

// 32 hex digits leave 2^128 possible tokens, so two equal ones would point to a source that
// repeats itself, not to chance.
TEST(Token, OtuzIkiKucukOnaltilik) {
  std::string a = yeniToken(), b = yeniToken();
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

// "." and ".." are resolved, runs of slashes become one, and ".." at the root stays at the root. A
// trailing slash is kept, but a trailing dot segment leaves none: in "/a/b/.." the ".." removes b
// and the result is "/a". "..." and ".a" are ordinary names.
TEST(IstekYolu, Temizleme) {
  struct Satir {
    std::string_view yol, temiz;
  };
  Satir const satirlar[] = {
      {"/", "/"},
      {"", "/"},
      {"//usb", "/usb"},
      {"/usb//nc", "/usb/nc"},
      {"/a/./b", "/a/b"},
      {"/a/../b", "/b"},
      {"/../a", "/a"},
      {"/ayar/", "/ayar/"},
      {"/a/b/", "/a/b/"},
      {"/a//", "/a/"},
      {"/a/..", "/"},
      {"/a/b/..", "/a"},
      {"/a/.", "/a"},
      {"/.", "/"},
      {"/ayar/api/", "/ayar/api/"},
      {"x", "/x"},
      {"//", "/"},
      {"/..", "/"},
      {"/a/...", "/a/..."},
      {"/.a/b./", "/.a/b./"},
      {"/a/b//", "/a/b/"},
  };
  for (auto const& s : satirlar) {
    EXPECT_EQ(temizIstekYolu(s.yol), s.temiz) << s.yol;
    // Both ways of telling a clean path agree, on every path and on its cleaned form.
    EXPECT_EQ(temizMi(s.yol), s.yol == s.temiz) << s.yol;
    // Cleaning has to be final: if a cleaned path still counted as unclean, the redirect to it
    // would be followed by another one.
    EXPECT_TRUE(temizMi(s.temiz)) << s.temiz;
  }
}

TEST_F(SunucuTest, AyarURLveIlkBaslatma) {
  baslat();
  // The address is read after baslat(), since the port may differ from the one SetUp chose.
  EXPECT_EQ(s.ayarURL(), "http://" + cfg.Dinle + "/ayar?t=0123456789abcdef0123456789abcdef");
  // Without a token (the random source failed), on the same address, which is taken: a failed
  // start keeps its settings.
  sunucu bos{""};
  EXPECT_TRUE(bos.ilkBaslat(cfg));
  EXPECT_EQ(bos.ayarURL(), "http://" + cfg.Dinle + "/ayar?t=");
}

// A path that is not clean, or "/ayar/api" without its slash, is answered with a 301 whose
// location keeps the query.
TEST_F(SunucuTest, YonlendirmelerVeYildizHedef) {
  baslat();
  struct Satir {
    std::string_view hedef;
    std::string_view konum;
  };
  Satir const satirlar[] = {
      {"/ayar/api", "/ayar/api/"},
      {"/ayar/api?t=1", "/ayar/api/?t=1"},
      {"//usb", "/usb"},
      {"/a/../x?search=abc&C=5", "/x?search=abc&C=5"},
      {"/usb/./nc", "/usb/nc"},
      {"/ayar/api/../config", "/ayar/config"},
      // A malformed escape or a raw byte a URL may not hold is escaped, the rest kept as sent.
      {"//x?search=%zz&c=%C3%A7%", "/x?search=%25zz&c=%C3%A7%25"},
      {"//x?search=a\xC0\x8B%4", "/x?search=a%C0%8B%254"},
      // The location names exactly the cleaned path, also where it is the root alone.
      {"//?search=a", "/?search=a"},
      {"/./?search=a", "/?search=a"},
      {"/..//?search=a", "/?search=a"},
      {"/a/..//b", "/b"},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(std::string(r.hedef));
    // The allowed origin is sent on purpose: a redirect carries no CORS header even for it.
    auto y = get(r.hedef, kokenBasligi(izinliKoken));
    EXPECT_EQ(y.Durum, 301u);
    EXPECT_EQ(y.baslik("location"), r.konum);
    EXPECT_FALSE(y.baslikVarMi("access-control-allow-origin"));
  }
  // "*" is no path, so the request is written by hand. It gets its 200 although "Host: x" is a
  // name that ordinary requests are refused for.
  auto yildiz = hamIstek(port, "OPTIONS * HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(yildiz.Durum, 200u);
  EXPECT_EQ(yildiz.Govde, "");
  // HTTP allows the target "*" for OPTIONS alone, so a GET of it is a bad request.
  EXPECT_EQ(hamIstek(port, "GET * HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").Durum, 400u);
}

// The gate comes before the routes: a foreign origin gets 403 and an allowed preflight 204,
// whatever the path. Errors from the routes behind it still carry the CORS headers, or the allowed
// page could not read them.
TEST_F(SunucuTest, CorsKapisiVeYakalayiciSirasi) {
  baslat();
  std::string const izinli = kokenBasligi(izinliKoken);
  struct Satir {
    std::string_view yontem, hedef;
    std::string ek;
    unsigned durum;
    std::string_view govde;
    bool corsVarMi;
  };
  // Paths without a route of their own count as searches, so "/ayar/" fails for its missing search
  // parameter. In "/?search=&search=abc" the first value decides, and it is empty. The HEAD row
  // expects no text because a reply to HEAD has no body.
  Satir const satirlar[] = {
      {"OPTIONS", "/x", izinli, 204, "", true},
      {"OPTIONS", "/usb/yaz", izinli, 204, "", true},
      {"OPTIONS", "/", "", 204, "", false},
      {"OPTIONS", "/", kokenBasligi("https://baska.example"), 403, "yetkisiz\n", false},
      {"OPTIONS", "/", kokenBasligi("https://Uygulama.example"), 403, "yetkisiz\n", false},
      {"GET", "/?search=abc", kokenBasligi("https://uygulama.example/"), 403, "yetkisiz\n", false},
      {"GET", "/usbx", izinli, 404, "bilinmeyen uç\n", true},
      {"PUT", "/usb/yaz", "", 404, "bilinmeyen uç\n", false},
      {"POST", "/?search=abc", izinli, 405, "yalnızca GET\n", true},
      {"HEAD", "/dosya", "", 405, "", false},
      {"GET", "/ayar/", "", 400, "search parametresi gerekli\n", false},
      // The settings routes have guards of their own and stay outside the CORS gate.
      {"GET", "/ayar/api/config", izinli, 403, "yetkisiz\n", false},
      {"OPTIONS", "/ayar/api/config", izinli, 403, "yetkisiz\n", false},
      {"GET", "/?Search=abc", "", 400, "search parametresi gerekli\n", false},
      {"GET", "/?search=&search=abc", izinli, 400, "search parametresi gerekli\n", true},
      {"GET", "/?foo=1", "", 400, "search parametresi gerekli\n", false},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(std::string(r.yontem) + " " + std::string(r.hedef) + " " + r.ek);
    auto y = istek(r.yontem, r.hedef, r.ek);
    EXPECT_EQ(y.Durum, r.durum);
    EXPECT_EQ(y.Govde, r.govde);
    EXPECT_EQ(y.baslikVarMi("access-control-allow-origin"), r.corsVarMi);
    if (r.corsVarMi) {
      EXPECT_EQ(y.baslik("access-control-allow-origin"), izinliKoken);
      // The reply depends on the Origin header, so a cache must not hand it to a page of another
      // origin.
      EXPECT_EQ(y.baslik("vary"), "Origin");
      EXPECT_EQ(y.baslik("access-control-allow-methods"), "GET, POST, OPTIONS");
      EXPECT_EQ(y.baslik("access-control-allow-headers"), "Content-Type, Accept, Authorization, X-Auth");
      EXPECT_EQ(y.baslik("access-control-allow-private-network"), "true");
      EXPECT_FALSE(y.baslikVarMi("access-control-allow-credentials"));
      EXPECT_FALSE(y.baslikVarMi("access-control-max-age"));
    }
    if (r.durum >= 400) {
      EXPECT_EQ(y.baslik("content-type"), "text/plain; charset=utf-8");
      // Keeps a browser from guessing another type for the error text.
      EXPECT_EQ(y.baslik("x-content-type-options"), "nosniff");
    }
  }
  // No row may reach the search server: a search without its text is turned down by the program.
  EXPECT_TRUE(arama.hedefler().empty());
}

TEST_F(SunucuTest, SurumProgramiVeSurumunuSoyler) {
  baslat();
  std::string const p = std::to_string(port);
  // SENVAR_SURUM is joined to its neighbours by the preprocessor's string concatenation, so it has
  // to be a string literal.
  std::string const govde = "{\"ad\":\"Senvar Dosya Sunucusu\",\"surum\":\"" SENVAR_SURUM "\",\"api\":2}\n";
  struct Satir {
    std::string istek;
    unsigned durum;
    std::string_view govde;
    // The Access-Control-Allow-Origin sent, empty for none.
    std::string_view acao;
    // Tells a granted origin from a refused one: a refused GET names its origin so that the page
    // can read the 403, but gets no allowed methods.
    bool tumCorsBasliklari;
  };
  std::string const host = "Host: 127.0.0.1:" + p + "\r\n";
  // The route is matched exactly: "/surum/" and "/Surum" are taken as searches and fail with 400.
  // A refused OPTIONS, unlike a refused GET, does not name the origin.
  Satir const satirlar[] = {
      {"GET /surum HTTP/1.1\r\n" + host, 200, govde, "", false},
      {"GET /surum HTTP/1.1\r\nHost: localhost:" + p + "\r\n" + kokenBasligi(izinliKoken), 200, govde, izinliKoken, true},
      {"GET /surum?search=abc HTTP/1.1\r\n" + host + kokenBasligi(izinliKoken), 200, govde, izinliKoken, true},
      {"OPTIONS /surum HTTP/1.1\r\n" + host + kokenBasligi(izinliKoken), 204, "", izinliKoken, true},
      // Refused by the gate, readable by the page refused, with nothing else of the CORS headers.
      {"GET /surum HTTP/1.1\r\n" + host + kokenBasligi("https://baska.example"), 403, "yetkisiz\n", "https://baska.example", false},
      {"GET /surum HTTP/1.1\r\n" + host + kokenBasligi("https://Uygulama.example"), 403, "yetkisiz\n", "https://Uygulama.example", false},
      {"GET /surum HTTP/1.1\r\nHost: kotu.example:" + p + "\r\n" + kokenBasligi(izinliKoken), 403, "yetkisiz\n", izinliKoken, false},
      {"GET /surum HTTP/1.1\r\nHost: kotu.example:" + p + "\r\n", 403, "yetkisiz\n", "", false},
      {"OPTIONS /surum HTTP/1.1\r\n" + host + kokenBasligi("https://baska.example"), 403, "yetkisiz\n", "", false},
      {"POST /surum HTTP/1.1\r\n" + host + "Content-Length: 0\r\n", 405, "yalnızca GET\n", "", false},
      {"HEAD /surum HTTP/1.1\r\n" + host, 405, "", "", false},
      {"GET /surum/ HTTP/1.1\r\n" + host, 400, "search parametresi gerekli\n", "", false},
      {"GET /Surum HTTP/1.1\r\n" + host, 400, "search parametresi gerekli\n", "", false},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.istek);
    // The rows leave out the blank line that ends the headers, so that this last header can be
    // added to all of them.
    auto y = hamIstek(port, r.istek + "Connection: close\r\n\r\n");
    EXPECT_EQ(y.Durum, r.durum);
    EXPECT_EQ(y.Govde, r.govde);
    EXPECT_EQ(y.baslik("access-control-allow-origin"), r.acao);
    EXPECT_EQ(y.baslikVarMi("access-control-allow-methods"), r.tumCorsBasliklari);
    EXPECT_FALSE(y.baslikVarMi("access-control-allow-credentials"));
    if (!r.acao.empty()) { EXPECT_EQ(y.baslik("vary"), "Origin"); }
    if (r.durum == 200) {
      EXPECT_EQ(y.baslik("content-type"), "application/json; charset=utf-8");
      EXPECT_EQ(y.baslik("cache-control"), "no-store");
    }
  }
  // "/surum" is answered by the program itself: no search reached the search server.
  EXPECT_TRUE(arama.hedefler().empty());
}

// An empty setting allows no origin at all, not every origin. A request without an Origin header
// still passes.
TEST_F(SunucuTest, BosIzinliKokenKokenliHerIstegiReddeder) {
  cfg.IzinliKoken = "";
  baslat();
  EXPECT_EQ(get("/?search=a", kokenBasligi(izinliKoken)).Durum, 403u);
  EXPECT_EQ(get("/?search=a").Durum, 200u);
}

TEST_F(SunucuTest, HostDenetimiYabanciAdlariReddeder) {
  baslat();
  std::string const p = std::to_string(port);
  struct Satir {
    std::string istek;
    unsigned durum;
  };
  // When the request line holds a full URL, its host counts and the Host header does not. The two
  // rows with such a URL show it in both directions.
  Satir const satirlar[] = {
      {"GET /?search=a HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n", 200},
      {"GET /?search=a HTTP/1.1\r\nHost: localhost:" + p + "\r\n", 200},
      {"GET /?search=a HTTP/1.1\r\nHost: kotu.example:" + p + "\r\n", 403},
      {"GET /?search=a HTTP/1.1\r\nHost: kotu.example\r\n", 403},
      {"GET /?search=a HTTP/1.1\r\nHost: :" + p + "\r\n", 403},
      {"GET /?search=a HTTP/1.1\r\nHost: 127.0.0.1\r\n", 403},
      {"GET /?search=a HTTP/1.1\r\n", 403},
      {"GET /?search=a HTTP/1.0\r\n", 403},
      {"GET http://kotu.example:" + p + "/?search=a HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n", 403},
      {"GET http://127.0.0.1:" + p + "/?search=a HTTP/1.1\r\nHost: kotu.example\r\n", 200},
      {"OPTIONS / HTTP/1.1\r\nHost: kotu.example:" + p + "\r\n", 403},
      {"GET /dosya?yol=C:%5CCNC%5Ca.nc HTTP/1.1\r\nHost: kotu.example:" + p + "\r\n", 403},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.istek);
    auto y = hamIstek(port, r.istek + "Connection: close\r\n\r\n");
    EXPECT_EQ(y.Durum, r.durum);
    if (r.durum == 403) { EXPECT_EQ(y.Govde, "yetkisiz\n"); }
  }
  // Exactly the three rows that expect 200 went on to the search server; the refused ones were
  // stopped before it.
  EXPECT_EQ(arama.hedefler().size(), 3u);
}

// The query sent on is built anew from the decoded pairs: known keys only, in byte order, with the
// values of a key in the order received.
TEST_F(SunucuTest, AramaSorgusuSuzulurSiralanirKodlanir) {
  // The configured address has a query of its own, which the expected targets no longer contain:
  // the query of the search takes its place.
  cfg.Everything = arama.adres("/ara?kendi=sorgu");
  baslat();
  struct Satir {
    std::string_view sorgu, giden;
  };
  // In "search=x;y&search=ok&a=%zz" the semicolon drops the first pair and the bad escape the
  // last, which leaves "search=ok". The key "İ" sorts behind "search" because its first byte, C4,
  // is greater than "s" (73).
  Satir const satirlar[] = {
      {"/?search=abc&foo=1&C=5", "/ara?C=5&search=abc"},
      {"/x?search=a%20b", "/ara?search=a+b"},
      {"/?search=a+b&search=c&sort=name&ascending=1&path_column=1",
       "/ara?ascending=1&path_column=1&search=a+b&search=c&sort=name"},
      {"/?search=x;y&search=ok&a=%zz", "/ara?search=ok"},
      {"/?%C4%B0=1&search=%C3%A7%3C%26", "/ara?search=%C3%A7%3C%26&%C4%B0=1"},
      {"/?search=q&SORT=size&M=1&size_column", "/ara?M=1&SORT=size&search=q&size_column="},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(std::string(r.sorgu));
    // Cookies and credentials are sent along to show below that none of them, nor the origin, is
    // passed on.
    auto y = get(r.sorgu, "Cookie: a=b\r\nX-Auth: gizli\r\nAuthorization: Bearer x\r\n" + kokenBasligi(izinliKoken));
    EXPECT_EQ(y.Durum, 200u);
    EXPECT_EQ(y.Govde, "{\"hedef\":\"" + std::string(r.giden) + "\"}\n");
    EXPECT_EQ(y.baslik("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(y.baslik("cache-control"), "no-store");
    EXPECT_EQ(y.baslik("access-control-allow-origin"), izinliKoken);
    std::string basliklar = arama.sonBasliklar();
    for (auto ad : {"Cookie", "X-Auth", "Authorization", "Origin"})
      EXPECT_EQ(basliklar.find(ad), std::string::npos) << ad;
  }
}

TEST_F(SunucuTest, UstSunucununDurumuVeGovdesiAktarilirBasliklariAktarilmaz) {
  cfg.Everything = arama.adres("/html404");
  baslat();
  auto y = get("/?search=a");
  EXPECT_EQ(y.Durum, 404u);
  EXPECT_EQ(y.Govde, "<html>yok</html>");
  // The type is the program's own choice: the body is HTML here and still goes out as JSON, so a
  // browser does not show it as a page.
  EXPECT_EQ(y.baslik("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(y.baslik("cache-control"), "no-store");
  EXPECT_FALSE(y.baslikVarMi("x-ust-sunucu"));
}

// 80 chunks of 64 KiB make 5 MiB, so the reply has to pass through in many pieces.
TEST_F(SunucuTest, BuyukCevapBozulmadanAkar) {
  cfg.Everything = arama.adres("/buyuk");
  baslat();
  auto y = get("/?search=a");
  // Both checks are fatal because the loop below indexes into the body.
  ASSERT_EQ(y.Durum, 200u);
  ASSERT_EQ(y.Govde.size(), 80u * 64 * 1024);
  // Looks at the marker byte of each chunk: for i = 27 that is offset 1769472, where "B" must
  // stand.
  for (int i = 0; i < 80; ++i) ASSERT_EQ(y.Govde[i * 64 * 1024], 'A' + i % 26) << i;
}

// "/yonlen/8" takes nine redirects to reach "/son" and succeeds; "/yonlen/9" needs a tenth, and
// the search is given up with 502.
TEST_F(SunucuTest, DokuzYonlendirmeIzlenirOnuncusu502) {
  cfg.Everything = arama.adres("/yonlen/8");
  baslat();
  EXPECT_EQ(get("/?search=a").Durum, 200u);
  // uygula() returns an error that converts to true, so false means that the new settings are
  // running.
  ASSERT_FALSE(s.uygula([&] {
    Config c = cfg;
    c.Everything = arama.adres("/yonlen/9");
    return c;
  }()));
  auto y = get("/?search=a");
  EXPECT_EQ(y.Durum, 502u);
  EXPECT_EQ(y.Govde, ulasilamadi);
}

TEST_F(SunucuTest, AramaSunucusuYoksa502VeBirLogSatiri) {
  // Nothing is expected to listen on a port just found free, so the connection attempt fails.
  cfg.Everything = "http://127.0.0.1:" + std::to_string(bosPort());
  baslat();
  auto y = get("/?search=a");
  EXPECT_EQ(y.Durum, 502u);
  EXPECT_EQ(y.Govde, ulasilamadi);
  auto satirlar = logSatirlari();
  // Under Wine the process's first connection also says once that its owner cannot be checked.
  std::erase_if(satirlar, [](std::string const& s) { return s.find("sahibi denetlenemiyor") != std::string::npos; });
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_NE(satirlar[0].find(" everything'e ulaşılamadı: "), std::string::npos) << satirlar[0];
}

// A search server address that is the program's own listen address would have each search ask
// itself again without end: such a search is answered 502 at once, and nothing is connected.
TEST_F(SunucuTest, KendiAdresineAramaGonderilmez) {
  // Four spellings of the same address: as a number, by name, with capitals in scheme and host,
  // and with a user name in front. A plain comparison of texts would miss the last three.
  for (std::string const bicim : {"http://127.0.0.1:", "http://localhost:", "HTTP://LocalHost:", "http://u@127.0.0.1:"}) {
    SCOPED_TRACE(bicim);
    // A server of its own for each spelling; the fixture's s is not started in this test.
    sunucu kendi;
    port = bosPortaBaslat(cfg, [&](Config const& c) {
      Config k = c;
      k.Everything = bicim + c.Dinle.substr(c.Dinle.rfind(':') + 1) + "/ara?x=1";
      return kendi.ilkBaslat(k);
    });
    ASSERT_NE(port, 0);
    auto y = get("/?search=a", kokenBasligi(izinliKoken));
    EXPECT_EQ(y.Durum, 502u);
    EXPECT_EQ(y.Govde, ulasilamadi);
    // The failure still carries the CORS header, so the page can show the message.
    EXPECT_EQ(y.baslik("access-control-allow-origin"), izinliKoken);
  }
  auto const satirlar = logSatirlari();
  // The log belongs to the fixture and collects lines over all four rounds, one for each spelling.
  EXPECT_EQ(std::ranges::count_if(satirlar, [](std::string const& satir) {
              return satir.find(" everything'e ulaşılamadı: Everything adresi programın kendi dinleme adresi") !=
                     std::string::npos;
            }),
            4);
  EXPECT_TRUE(arama.hedefler().empty());
}

TEST_F(SunucuTest, CozulemeyenEverythingAdresiVarsayilanaDuser) {
  // The bracket opens an IPv6 address and is not closed, so the URL cannot be parsed. The server
  // has to start all the same.
  cfg.Everything = "http://[bozuk";
  baslat();
  // The fall-back address is not this test's stand-in, so only the attempt is visible: a 502,
  // or a reply from whatever listens there.
  auto y = get("/?search=a");
  EXPECT_TRUE(y.Durum == 502u || y.Durum == 200u || y.Durum >= 300u);
  EXPECT_TRUE(arama.hedefler().empty());
}

TEST_F(SunucuTest, AyniAdresteYenidenBaslatmaYeniAyarlariUygular) {
  baslat();
  // The origin is refused first, so the 200 after the restart can only come from the new settings.
  EXPECT_EQ(get("/?search=a", kokenBasligi("https://yeni.example")).Durum, 403u);
  Config yeni = cfg;
  yeni.IzinliKoken = "https://yeni.example";
  ASSERT_FALSE(s.uygula(yeni));
  EXPECT_EQ(get("/?search=a", kokenBasligi("https://yeni.example")).Durum, 200u);
  EXPECT_EQ(get("/?search=a", kokenBasligi(izinliKoken)).Durum, 403u);
  EXPECT_EQ(s.gecerliConfig(), yeni);
}

// A failed restart must not cost the running server: the error is reported, and the old address is
// served again.
TEST_F(SunucuTest, DoluAdreseYenidenBaslatmaEskiAdreseDoner) {
  baslat();
  asio::io_context io;
  // The listening socket keeps the port taken for as long as baskasi lives; nothing has to accept
  // on it.
  asio::ip::tcp::acceptor baskasi = yerelDinleyici(io);
  unsigned short const doluPort = baskasi.local_endpoint().port();

  Config yeni = cfg;
  yeni.Dinle = "127.0.0.1:" + std::to_string(doluPort);
  yeni.IzinliKoken = "https://yeni.example";
  auto hata = s.uygula(yeni);
  ASSERT_TRUE(hata);
  EXPECT_TRUE(hata.Metin.starts_with("port " + yeni.Dinle + " açılamadı (başka bir program kullanıyor olabilir): "))
      << hata.Metin;
  EXPECT_EQ(s.ayarURL(), "http://" + cfg.Dinle + "/ayar?t=0123456789abcdef0123456789abcdef");
  // The old origin is accepted again, so the settings went back as a whole and not the address
  // alone.
  EXPECT_EQ(get("/?search=a", kokenBasligi(izinliKoken)).Durum, 200u);
}

TEST_F(SunucuTest, IkiAdresDeDoluysaSunucuKalmaz) {
  asio::io_context io;
  asio::ip::tcp::acceptor eskiyiTutan = yerelDinleyici(io), yeniyiTutan = yerelDinleyici(io);
  port = eskiyiTutan.local_endpoint().port();
  cfg.Dinle = "127.0.0.1:" + std::to_string(port);
  // This start is meant to fail. It leaves cfg behind as the settings that the restart below falls
  // back to.
  ASSERT_TRUE(s.ilkBaslat(cfg));
  unsigned short const doluPort = yeniyiTutan.local_endpoint().port();
  Config yeni = cfg;
  yeni.Dinle = "127.0.0.1:" + std::to_string(doluPort);
  auto hata = s.uygula(yeni);
  // The error names the address that was asked for, not the old one that failed after it.
  EXPECT_TRUE(hata.Metin.starts_with("port " + yeni.Dinle + " açılamadı")) << hata.Metin;
  // Port 0 means that no server is running.
  EXPECT_EQ(s.port(), 0u);
  // The settings in force stay the old ones; the refused ones are not kept.
  EXPECT_EQ(s.gecerliConfig(), cfg);
}

TEST_F(SunucuTest, IlkBaslatmaDoluAdrestenSonraEskiAdreseDonus) {
  asio::io_context io;
  asio::ip::tcp::acceptor baskasi = yerelDinleyici(io);
  port = baskasi.local_endpoint().port();
  cfg.Dinle = "127.0.0.1:" + std::to_string(port);
  auto hata = s.ilkBaslat(cfg);
  ASSERT_TRUE(hata);
  EXPECT_NE(hata.Metin.find(cfg.Dinle), std::string::npos);
  EXPECT_EQ(s.port(), 0u);
  // The settings are kept although the start failed, so the settings address can still be shown
  // and a later restart has something to fall back to.
  EXPECT_EQ(s.gecerliConfig(), cfg);
  EXPECT_EQ(s.ayarURL(), "http://" + cfg.Dinle + "/ayar?t=0123456789abcdef0123456789abcdef");

  // A restart onto another busy address falls back to this one once it is free.
  asio::ip::tcp::acceptor dolu = yerelDinleyici(io);
  unsigned short const doluPort = dolu.local_endpoint().port();
  // Frees the first address while the second stays taken by dolu.
  baskasi.close();
  Config yeni = cfg;
  yeni.Dinle = "127.0.0.1:" + std::to_string(doluPort);
  // Still an error, although a server runs afterwards: it tells that the requested address could
  // not be opened.
  EXPECT_TRUE(s.uygula(yeni));
  EXPECT_EQ(get("/?search=a").Durum, 200u);
}

TEST_F(SunucuTest, YenidenBaslatmaAcikBaglantilariKeser) {
  cfg.Everything = arama.adres("/asili");
  baslat();
  asio::io_context io;
  auto baglan = [&] {
    asio::ip::tcp::socket soket(io);
    yereleBaglan(soket, port);
    return soket;
  };
  // One connection idle between requests, one waiting for a search that never answers.
  auto bosta = baglan();
  // HTTP/1.1 keeps the connection open unless told otherwise, so this socket stays connected after
  // its reply. The 400 for the missing search text is a quick answer that needs no search server.
  std::string const ilk = "GET /?foo=1 HTTP/1.1\r\nHost: " + cfg.Dinle + "\r\n\r\n";
  asio::write(bosta, asio::buffer(ilk));
  std::array<char, 4096> tampon;
  auto n = adimBekle(bosta, [&](auto bitis) { bosta.async_read_some(asio::buffer(tampon), bitis); });
  ASSERT_NE(std::string_view(tampon.data(), n).find("400"), std::string_view::npos);
  auto bekleyen = baglan();
  std::string const arama1 = "GET /?search=a HTTP/1.1\r\nHost: " + cfg.Dinle + "\r\n\r\n";
  asio::write(bekleyen, asio::buffer(arama1));
  // The restart must find the request halfway through. Without this wait it could come before the
  // server has even read the request.
  ASSERT_TRUE(kosulBekle([&] { return !arama.hedefler().empty(); })) << "the search did not reach the search server";

  ASSERT_FALSE(s.uygula(cfg));
  for (auto* soket : {&bosta, &bekleyen}) {
    boost::system::error_code hata;
    std::size_t okunan =
        adimBekle(*soket, [&](auto bitis) { soket->async_read_some(asio::buffer(tampon), bitis); }, hata);
    // No byte may arrive, so the waiting search gets no half reply. Whether the close shows as an
    // end of stream or as a reset depends on how the system closed the socket, so both count.
    EXPECT_EQ(okunan, 0u);
    EXPECT_TRUE(hata == asio::error::eof || hata == asio::error::connection_reset) << hata.message();
  }
  // The new server takes connections on the same port.
  EXPECT_EQ(get("/?foo=1").Durum, 400u);
}

// A save that keeps the address while keep-alive connections are open (the settings page's own
// among them): the listener goes on to the new server, the open connections are cut off, and the
// next search is served. The Linux listener binds without SO_REUSEADDR, as strictly as Windows.
TEST_F(SunucuTest, AyniAdresteYenidenBaslatmaAcikBaglantilarlaDinleyiciyiKorur) {
  baslat();
  asio::io_context io;
  std::vector<asio::ip::tcp::socket> acik;
  std::string const istek = "GET /?foo=1 HTTP/1.1\r\nHost: " + cfg.Dinle + "\r\n\r\n";
  for (int i = 0; i < 3; ++i) {
    acik.emplace_back(io);
    // The reference is good for this round only: the next emplace_back may move the sockets to new
    // memory.
    auto& soket = acik.back();
    yereleBaglan(soket, port);
    asio::write(soket, asio::buffer(istek));
    std::array<char, 4096> tampon;
    auto n = adimBekle(soket, [&](auto bitis) { soket.async_read_some(asio::buffer(tampon), bitis); });
    // Reading the reply first makes sure that the server has accepted the connection and served it
    // before the restarts begin.
    ASSERT_NE(std::string_view(tampon.data(), n).find("400"), std::string_view::npos);
  }
  for (int i = 0; i < 3; ++i) {
    Config yeni = cfg;
    // A new path in each round, so the target in the reply proves which settings answered.
    yeni.Everything = arama.adres("/nesil" + std::to_string(i));
    ASSERT_FALSE(s.uygula(yeni));
    EXPECT_EQ(s.port(), port);
    auto y = get("/?search=a");
    EXPECT_EQ(y.Durum, 200u);
    EXPECT_EQ(y.Govde, "{\"hedef\":\"/nesil" + std::to_string(i) + "?search=a\"}\n");
  }
  // These sockets date from before the first restart. Their end is read only now, after three
  // restarts, and no reply may come before it.
  for (auto& soket : acik) {
    std::array<char, 16> tampon;
    boost::system::error_code hata;
    EXPECT_EQ(adimBekle(soket, [&](auto bitis) { soket.async_read_some(asio::buffer(tampon), bitis); }, hata), 0u);
    EXPECT_TRUE(hata == asio::error::eof || hata == asio::error::connection_reset) << hata.message();
  }
}

// Another address: the new listener first, then the old one closes; and back again.
TEST_F(SunucuTest, BaskaAdreseYenidenBaslatmaOnceYeniyiAcar) {
  baslat();
  unsigned short const eskiPort = port;
  Config yeni = cfg;
  // get() uses port, so it has to follow the server to the new address.
  port = bosPort();
  yeni.Dinle = "127.0.0.1:" + std::to_string(port);
  ASSERT_FALSE(s.uygula(yeni));
  EXPECT_EQ(s.port(), port);
  EXPECT_EQ(get("/?foo=1").Durum, 400u);
  // The old listener is gone once uygula() returns, so the program does not go on answering at
  // both addresses.
  EXPECT_FALSE(baglanabilirMi(eskiPort));
  // Back to the first address, which no TIME_WAIT of ours holds.
  port = eskiPort;
  // cfg still holds the first address, since the change was made in a copy.
  ASSERT_FALSE(s.uygula(cfg));
  EXPECT_EQ(get("/?foo=1").Durum, 400u);
}

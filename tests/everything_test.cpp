/*
 * Tests the two settings endpoints that probe for an Everything HTTP server: one probes a single
 * address, the other walks a list until one answers as Everything. Table tests first check the
 * plain functions underneath, the recognition of an answer and the list of addresses to try. The
 * fixture then runs a fake server, whose path selects its answer, beside the server under test,
 * which has the fake's address in force. Requests carry the token and go to the server under test,
 * which probes the fake; the tests compare the JSON returned and the targets the fake recorded.
 * Measured times are cut out before texts are compared.
 */
#include "uclar/everything_yoklama.hpp"

#include "http/http_sunucu.hpp"
#include "http/yanit_bicimleri.hpp"
#include "platform/platform.hpp"
#include "program/sunucu.hpp"
#include "temel/json_yaz.hpp"
#include "temel/sorgu.hpp"
#include "sahte_arama.hpp"
#include "yardimci.hpp"

#include <boost/asio/error.hpp>
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

namespace {

// Given to the server under test and sent back in X-Ayar-Token, so both sides must use this one
// value.
constexpr std::string_view token = "0123456789abcdef0123456789abcdef";
constexpr std::string_view everythingCevabi = "{\"totalResults\":0,\"results\":[]}";
constexpr std::string_view yabanci = "gelen cevap Everything cevabı değil";
constexpr std::string_view adresHatasi = "Everything adresi http://127.0.0.1:8888 biçiminde olmalı";

// Everything's answer to a search, padded with one long file name to exactly `boy` bytes.
std::string everythingCevabiBoyunda(std::size_t boy) {
  // The frame around the name takes 52 + 4 bytes, so a size of 100 gets 44 times 'x'. A size below
  // 56 would wrap the unsigned subtraction and make the string constructor throw.
  std::string const bas = "{\"totalResults\":1,\"results\":[{\"type\":\"file\",\"name\":\"";
  std::string const son = "\"}]}";
  return bas + std::string(boy - bas.size() - son.size(), 'x') + son;
}

// Everything's HTTP server, and servers that are not it, answering by path: "/html404" a web
// server's page not found, "/duz" plain text, "/eksik" JSON without a numeric "totalResults",
// "/boy/N" Everything's answer of exactly N bytes, "/yarim" the beginning of an answer and then the
// end of the connection, any other path Everything's answer.
asio::awaitable<void> everythingYanitla(asio::ip::tcp::socket& s, std::string const& hedef) {
  // The query is cut off because each probe appends its own search; without a '?' find gives npos
  // and the whole target is kept.
  std::string const yol = hedef.substr(0, hedef.find('?'));
  // As the program's own engine writes JSON: its type, and a line feed after it.
  std::string const json = "Content-Type: application/json; charset=utf-8\r\n";
  if (yol == "/html404") {
    co_await yaz(s, cevap(404, "<html><body>404 Not Found</body></html>", "Content-Type: text/html\r\n"));
  } else if (yol == "/duz") {
    co_await yaz(s, cevap(200, "merhaba", "Content-Type: text/plain\r\n"));
  } else if (yol == "/eksik") {
    // Both members are present, but the total is a string, so only a check of its type can turn
    // this answer down.
    co_await yaz(s, cevap(200, "{\"totalResults\":\"0\",\"results\":[]}\n", json));
  } else if (yol == "/yarim") {
    // Announces 1000 bytes and sends 16 of them before closing, so the client has a valid 200
    // header but can never complete the body.
    co_await yaz(s, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"totalResults\":");
    s.close();
  } else if (yol.starts_with("/boy/")) {
    // Skips the five characters of "/boy/"; the rest must be a number, or std::stoul throws.
    co_await yaz(s, cevap(200, everythingCevabiBoyunda(std::stoul(yol.substr(5))), "Content-Type: application/json\r\n"));
  } else {
    co_await yaz(s, cevap(200, std::string(everythingCevabi) + "\n", json));
  }
}

// The result includes the surrounding quotes, so callers put it straight after a colon.
std::string jsonMetni(std::string_view metin) {
  std::string s;
  jsonMetinEkle(s, metin);
  return s;
}

// A probe as the API writes it, its time written as 0.
std::string yoklamaJson(std::string_view adres, std::string_view durum, std::string_view mesaj) {
  // Compared as text with the server's answer, so the order of the members matters. The status
  // goes in unescaped and must be a plain word.
  return "{\"adres\":" + jsonMetni(adres) + ",\"durum\":\"" + std::string(durum) +
         "\",\"sureMs\":0,\"mesaj\":" + jsonMetni(mesaj) + "}";
}

// The answer with every "sureMs" value written as 0, and the values taken out, in order.
std::pair<std::string, std::vector<long long>> sureleriAyir(std::string const& govde) {
  // The minus sign is matched so that a negative time is taken out as well and fails the tests'
  // check for >= 0, instead of staying in the text.
  static std::regex const sure("\"sureMs\":(-?[0-9]+)");
  std::vector<long long> sureler;
  for (std::sregex_iterator it(govde.begin(), govde.end(), sure), son; it != son; ++it) {
    sureler.push_back(std::stoll((*it)[1].str()));
  }
  // For example {"sureMs":37} becomes {"sureMs":0} with 37 in the list. The list also shows how
  // many probes the answer reports.
  return {std::regex_replace(govde, sure, "\"sureMs\":0"), sureler};
}

// The wording belongs to the system, so the expected text is produced by the program's own
// function rather than written out.
std::string reddedildi() { return platform::hataMetni(make_error_code(asio::error::connection_refused)); }

std::string yerelAdres(unsigned short port) { return "http://127.0.0.1:" + std::to_string(port); }

// Members are destroyed in reverse order, so the server under test goes before the fake it may be
// probing. A test that needs another configuration changes cfg before calling baslat().
class EverythingTest : public ::testing::Test {
 protected:
  // The fake is started first, since its address goes into the configuration. IzinliKoken holds an
  // origin, so the check that refused requests get no access-control-allow-origin runs with that
  // setting filled in.
  void SetUp() override {
    everything.baslat(everythingYanitla);
    cfg = varsayilanConfig();
    cfg.IzinliKoken = "https://uygulama.example";
    cfg.Everything = everything.adres();
  }

  void baslat() {
    // The server starts from the configuration the helper hands to the callback, and the port
    // returned is the one requests go to; 0 means that no start succeeded.
    port = bosPortaBaslat(cfg, [this](Config const& c) { return s.ilkBaslat(c); });
    ASSERT_NE(port, 0);
  }
  // Puts another Everything address in force, as a save would.
  void yururluge(std::string const& adres) {
    // Changes a copy, so cfg.Everything keeps the address the server was started with. uygula
    // returns something false on success.
    Config c = cfg;
    c.Everything = adres;
    ASSERT_FALSE(s.uygula(c));
  }
  HamYanit al(std::string const& hedef, std::string const& ek) { return istekGonder(port, "GET", hedef, ek); }
  // No value sends no "adres" parameter, which asks for the address in force; an empty string
  // sends "?adres=", which is refused with 400. Encoding keeps a '?', '#' or space of the address
  // inside the parameter.
  HamYanit sina(std::optional<std::string> const& adres = std::nullopt) {
    std::string hedef = "/ayar/api/everything";
    if (adres) hedef += "?adres=" + formKodla(*adres);
    return al(hedef, tokenBasligi);
  }
  HamYanit bul() { return al("/ayar/api/everything/bul", tokenBasligi); }

  std::string const tokenBasligi = "X-Ayar-Token: " + std::string(token) + "\r\n";
  SahteArama everything;
  sunucu s{std::string(token)};
  unsigned short port = 0;
  Config cfg;
};

// Holds for the 400 answers of these endpoints too, so a refusal of an address is JSON and
// uncached like a result.
void jsonCevabi(HamYanit const& y, unsigned durum) {
  EXPECT_TRUE(y.Tamam);
  EXPECT_EQ(y.Durum, durum);
  EXPECT_EQ(y.baslik("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(y.baslik("cache-control"), "no-store");
}

}  // namespace

// The rule the rows pin down: one JSON object with a numeric "totalResults" (1.0e2 counts) and an
// array "results", names in exact case, in either order and with other members allowed. White
// space around it is accepted, further text after it is not. A byte that is not valid UTF-8 inside
// a name does not spoil the answer. That literal is split after \xFF because the following 'b'
// would otherwise be read as part of the hex escape.
TEST(EverythingCevabi, NesneSayisalToplamVeSonucListesi) {
  struct Satir {
    std::string govde;
    bool everythingMi;
  };
  Satir const satirlar[] = {
      {std::string(everythingCevabi), true},
      {" {\"totalResults\":12,\"results\":[{\"type\":\"file\",\"name\":\"parca.nc\"}]}\r\n", true},
      {"{\"results\":[],\"totalResults\":1.0e2}", true},
      {"{\"totalResults\":0,\"results\":[],\"baska\":1}", true},
      {"{\"totalResults\":1,\"results\":[{\"name\":\"a\xFF"
       "b\"}]}",
       true},
      {everythingCevabiBoyunda(yoklamaGovdeSiniri), true},

      {"", false},
      {"merhaba", false},
      {"<html><body>404 Not Found</body></html>", false},
      {"{\"totalResults\":\"0\",\"results\":[]}", false},
      {"{\"totalResults\":null,\"results\":[]}", false},
      {"{\"totalResults\":0,\"results\":{}}", false},
      {"{\"totalResults\":0}", false},
      {"{\"results\":[]}", false},
      {"{\"TotalResults\":0,\"results\":[]}", false},
      {"[{\"totalResults\":0,\"results\":[]}]", false},
      {"{\"totalResults\":0,\"results\":[]} x", false},
      {"{\"totalResults\":0,\"results\":[]}{}", false},
      {"{\"totalResults\":0,\"results\":[", false},
  };
  for (auto const& r : satirlar) {
    // Cut to 80 characters because one row is as long as the size limit.
    SCOPED_TRACE(r.govde.substr(0, 80));
    EXPECT_EQ(everythingCevabiMi(r.govde), r.everythingMi);
  }
}

TEST(AranacakAdresler, YururluktekiOnceSonraAdaylarTekrarsizVeYalnizcaBuMakinede) {
  std::string const a80 = "http://127.0.0.1:80", a8080 = "http://127.0.0.1:8080", a8888 = "http://127.0.0.1:8888";
  struct Satir {
    std::string yururlukteki;
    std::vector<std::string> adresler;
  };
  Satir const satirlar[] = {
      {"http://127.0.0.1:9000", {"http://127.0.0.1:9000", a80, a8080, a8888}},
      {" http://127.0.0.1:9000\t", {"http://127.0.0.1:9000", a80, a8080, a8888}},
      {"http://localhost:8888", {"http://localhost:8888", a80, a8080, a8888}},
      {"http://127.0.0.1:8080/everything", {"http://127.0.0.1:8080/everything", a80, a8080, a8888}},
      // The same host, port and path as a candidate: tried once, first.
      {a8888, {a8888, a80, a8080}},
      {a80, {a80, a8080, a8888}},
      {"http://127.0.0.1", {"http://127.0.0.1", a8080, a8888}},
      {"http://127.0.0.1:8888/", {"http://127.0.0.1:8888/", a80, a8080}},
      {"http://127.0.0.1:08080", {"http://127.0.0.1:08080", a80, a8888}},
      {"HTTP://kim@127.0.0.1:8080?search=x#parca", {"HTTP://kim@127.0.0.1:8080?search=x#parca", a80, a8888}},
      // Nothing outside this machine, nor what a save would refuse.
      {"http://192.168.1.5:8888", {a80, a8080, a8888}},
      {"http://everything.example:80", {a80, a8080, a8888}},
      {"http://[::1]:8888", {a80, a8080, a8888}},
      {"https://127.0.0.1:9000", {a80, a8080, a8888}},
      {"", {a80, a8080, a8888}},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.yururlukteki);
    std::vector<std::string> adresler;
    // Compares the text of each address, so the spelling in force, such as port 08080, must come
    // through unchanged.
    for (auto const& u : aranacakAdresler(r.yururlukteki)) adresler.emplace_back(u.buffer());
    EXPECT_EQ(adresler, r.adresler);
  }
}

TEST_F(EverythingTest, KorumalarVeYontemler) {
  baslat();
  std::string const p = std::to_string(port);
  struct Satir {
    std::string yontem, hedef, host, ek;
    unsigned durum;
    std::string govde;
  };
  std::string const t = tokenBasligi;
  // The rows fix the order of the checks: a POST without the token gets 403, and only with it 405.
  // A foreign host is refused with a valid token too, whether it stands in the Host header or in
  // an absolute target. Paths match exactly, so a trailing slash or a capital letter gives 404.
  Satir const satirlar[] = {
      {"GET", "/ayar/api/everything", "", "", 403, "yetkisiz\n"},
      {"GET", "/ayar/api/everything/bul", "", "", 403, "yetkisiz\n"},
      {"GET", "/ayar/api/everything", "", "X-Ayar-Token: yanlis\r\n", 403, "yetkisiz\n"},
      {"GET", "/ayar/api/everything/bul", "", "X-Ayar-Token: yanlis\r\n", 403, "yetkisiz\n"},
      {"GET", "/ayar/api/everything", "kotu.example:" + p, t, 403, "yetkisiz\n"},
      {"GET", "/ayar/api/everything/bul", "kotu.example:" + p, t, 403, "yetkisiz\n"},
      {"GET", "http://kotu.example:" + p + "/ayar/api/everything", "", t, 403, "yetkisiz\n"},
      {"POST", "/ayar/api/everything", "", "", 403, "yetkisiz\n"},
      {"POST", "/ayar/api/everything", "", t, 405, "yalnızca GET\n"},
      {"POST", "/ayar/api/everything/bul", "", t, 405, "yalnızca GET\n"},
      {"HEAD", "/ayar/api/everything", "", t, 405, ""},
      {"GET", "/ayar/api/everything/", "", t, 404, "404 page not found\n"},
      {"GET", "/ayar/api/everything/bul/", "", t, 404, "404 page not found\n"},
      {"GET", "/ayar/api/Everything", "", t, 404, "404 page not found\n"},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.yontem + " " + r.hedef + " Host=" + r.host + " " + r.ek);
    auto y = istekGonder(port, r.yontem, r.hedef, r.ek, "", true, r.host);
    ASSERT_TRUE(y.Tamam);
    EXPECT_EQ(y.Durum, r.durum);
    EXPECT_EQ(y.Govde, r.govde);
    EXPECT_FALSE(y.baslikVarMi("access-control-allow-origin"));
  }
  // Refused requests probe nothing.
  EXPECT_TRUE(everything.hedefler().empty());
  // Through the guards, the same requests reach the probes.
  jsonCevabi(sina(), 200);
  // Adds a single request to the fake: its address is in force and answers as Everything, so the
  // search ends at the first address and the total is two.
  jsonCevabi(bul(), 200);
  EXPECT_EQ(everything.hedefler().size(), 2u);
}

TEST_F(EverythingTest, SinaCevabinaGoreDurum) {
  baslat();
  // Taken after the server has started, so it cannot be the server's own port; a connection to it
  // is expected to be refused.
  unsigned short const bos = bosPort();
  struct Satir {
    std::string adres;
    std::string durum;
    // Nothing where the text is the system's and differs from system to system.
    std::optional<std::string> mesaj;
  };
  // The endpoint itself answers 200 in every row; the outcome of the probe is in "durum". A body
  // of exactly yoklamaGovdeSiniri bytes is still recognised, while one byte more is "yabanci"
  // although its JSON is well formed.
  Satir const satirlar[] = {
      {everything.adres(), "tamam", "Everything yanıt veriyor"},
      {everything.adres("/boy/" + std::to_string(yoklamaGovdeSiniri)), "tamam", "Everything yanıt veriyor"},
      {everything.adres("/html404"), "yabanci", "sunucu HTTP 404 ile cevap verdi"},
      {everything.adres("/duz"), "yabanci", std::string(yabanci)},
      {everything.adres("/eksik"), "yabanci", std::string(yabanci)},
      {everything.adres("/boy/" + std::to_string(yoklamaGovdeSiniri + 1)), "yabanci", std::string(yabanci)},
      {yerelAdres(bos), "ulasilamadi", reddedildi()},
      // A header is no answer without the body it announced.
      {everything.adres("/yarim"), "ulasilamadi", std::nullopt},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.adres);
    auto y = sina(r.adres);
    jsonCevabi(y, 200);
    auto [govde, sureler] = sureleriAyir(y.Govde);
    std::string mesaj;
    // Where no text is fixed, the answer's own message goes into the expected text, so the
    // comparison below still checks all the other members and the message only has to be
    // non-empty.
    if (r.mesaj) {
      mesaj = *r.mesaj;
    } else {
      boost::system::error_code ec;
      auto const cevap = boost::json::parse(y.Govde, ec);
      ASSERT_FALSE(ec) << y.Govde;
      mesaj = std::string(cevap.at("mesaj").as_string());
      EXPECT_FALSE(mesaj.empty());
    }
    EXPECT_EQ(govde, yoklamaJson(r.adres, r.durum, mesaj) + "\n");
    ASSERT_EQ(sureler.size(), 1u);
    EXPECT_GE(sureler[0], 0);
  }
}

// The probe keeps the path, replaces the address's own query with its search and drops the
// fragment: "/ara?kendi=sorgu#parca" is asked for as "/ara?search=&j=1&c=1", and an address
// without a path as "/". The answer still reports the address in full.
TEST_F(EverythingTest, YoklamaAdresinYolunaTekAramaGonderir) {
  cfg.Everything = everything.adres("/ara?kendi=sorgu#parca");
  baslat();
  // Without "adres", the address in force; with it, the trimmed one given.
  auto y = sina();
  jsonCevabi(y, 200);
  EXPECT_EQ(sureleriAyir(y.Govde).first, yoklamaJson(cfg.Everything, "tamam", "Everything yanıt veriyor") + "\n");
  y = sina("  " + everything.adres("/baska/yol?a=1") + " \t");
  jsonCevabi(y, 200);
  EXPECT_EQ(sureleriAyir(y.Govde).first,
            yoklamaJson(everything.adres("/baska/yol?a=1"), "tamam", "Everything yanıt veriyor") + "\n");
  y = sina(everything.adres());
  jsonCevabi(y, 200);
  // Equality of the whole list also proves that each of the three calls sent exactly one request.
  EXPECT_EQ(everything.hedefler(),
            (std::vector<std::string>{"/ara?search=&j=1&c=1", "/baska/yol?search=&j=1&c=1", "/?search=&j=1&c=1"}));
}

TEST_F(EverythingTest, KaydinReddedecegiAdres400) {
  baslat();
  // An empty or blank parameter counts as a given address and is refused; it does not fall back to
  // the address in force.
  for (std::string adres : {"", "   ", "127.0.0.1:8888", "https://127.0.0.1:8888", "http://192.168.1.5:8888",
                            "http://LOCALHOST:8888", "http://[::1]:8888", "http://localhost:abc"}) {
    SCOPED_TRACE(adres);
    auto y = sina(adres);
    jsonCevabi(y, 400);
    EXPECT_EQ(y.Govde, "{\"hata\":\"" + std::string(adresHatasi) + "\"}\n");
  }
  // The fake's address is in force, so a fallback to it would show up here.
  EXPECT_TRUE(everything.hedefler().empty());
}

TEST_F(EverythingTest, CevapVermeyenSunucu3SaniyedeBirakilir) {
  // A listener that never accepts: the connection completes in its queue, and nothing answers.
  asio::io_context io;
  asio::ip::tcp::acceptor sessiz = yerelDinleyici(io);
  std::string const adres = yerelAdres(sessiz.local_endpoint().port());
  baslat();
  auto y = sina(adres);
  jsonCevabi(y, 200);
  auto [govde, sureler] = sureleriAyir(y.Govde);
  EXPECT_EQ(govde, yoklamaJson(adres, "ulasilamadi", "zaman aşımı") + "\n");
  ASSERT_EQ(sureler.size(), 1u);
  // The probe's own limit, well short of the client's 10 s for searches.
  EXPECT_GE(sureler[0], 2900);
  EXPECT_LT(sureler[0], 9000);
}

TEST_F(EverythingTest, BulSiraylaDenerIlkEverythingteDurur) {
  baslat();
  std::string const a80 = "http://127.0.0.1:80", a8080 = "http://127.0.0.1:8080", a8888 = "http://127.0.0.1:8888";
  unsigned short const bos = bosPort();
  struct Satir {
    std::string yururlukteki;
    // Every address to try when nothing answers as Everything, in order.
    std::vector<std::string> sira;
  };
  // When the address in force is itself a candidate it moves to the front and is not repeated; one
  // outside this machine is left out, so that row starts with port 80.
  Satir const satirlar[] = {
      {everything.adres(), {everything.adres(), a80, a8080, a8888}},
      {everything.adres("/html404"), {everything.adres("/html404"), a80, a8080, a8888}},
      {yerelAdres(bos), {yerelAdres(bos), a80, a8080, a8888}},
      {a8080, {a8080, a80, a8888}},
      {"http://192.0.2.1:8888", {a80, a8080, a8888}},
  };
  // What the stand-ins and the free port answer; the candidates' ports belong to this machine.
  std::map<std::string, std::pair<std::string, std::string>> const bilinen = {
      {everything.adres(), {"tamam", "Everything yanıt veriyor"}},
      {everything.adres("/html404"), {"yabanci", "sunucu HTTP 404 ile cevap verdi"}},
      {yerelAdres(bos), {"ulasilamadi", reddedildi()}},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.yururlukteki);
    // Replaces the address on the running server, so all rows share one start.
    yururluge(r.yururlukteki);
    // Looked up before the search, because real programs on these ports would change what it
    // finds.
    bool const adaylarSessiz = !baglanabilirMi(80) && !baglanabilirMi(8080) && !baglanabilirMi(8888);
    auto y = bul();
    jsonCevabi(y, 200);
    boost::system::error_code ec;
    auto const cevap = boost::json::parse(y.Govde, ec);
    ASSERT_FALSE(ec) << y.Govde;
    auto const& denenenler = cevap.at("denenenler").as_array();
    ASSERT_FALSE(denenenler.empty());
    ASSERT_LE(denenenler.size(), r.sira.size());
    // Whatever listens on the candidates' ports: the order holds, and only the last one tried may
    // have answered as Everything.
    for (std::size_t i = 0; i < denenenler.size(); ++i) {
      auto const& d = denenenler[i].as_object();
      std::string const adres(d.at("adres").as_string());
      std::string const durum(d.at("durum").as_string());
      EXPECT_EQ(adres, r.sira[i]);
      // "tamam" must stand on the last entry exactly when an address was found, and nowhere else.
      // If port 8080 answered after "/html404" and port 80 had failed, there would be three
      // entries and only the third could be "tamam".
      EXPECT_EQ(durum == "tamam", i + 1 == denenenler.size() && !cevap.at("adres").is_null()) << adres;
      auto const b = bilinen.find(adres);
      if (b != bilinen.end()) {
        EXPECT_EQ(durum, b->second.first);
        EXPECT_EQ(std::string(d.at("mesaj").as_string()), b->second.second);
      }
    }
    // Finding nothing is a valid result only after every address has been tried.
    if (cevap.at("adres").is_null()) { EXPECT_EQ(denenenler.size(), r.sira.size()); }
    if (!adaylarSessiz) continue;
    // With nothing on those ports the whole answer is known, members in order.
    std::string beklenen, bulunan = "null";
    // Replays the search on the known answers: the fake's plain address ends the list after one
    // entry, while "/html404" lists all four and leaves "adres" null. An address not in the map is
    // a candidate port with no listener, hence refused.
    for (auto const& adres : r.sira) {
      auto const b = bilinen.find(adres);
      auto const [durum, mesaj] =
          b != bilinen.end() ? b->second : std::pair<std::string, std::string>{"ulasilamadi", reddedildi()};
      beklenen += (beklenen.empty() ? "" : ",") + yoklamaJson(adres, durum, mesaj);
      if (durum == "tamam") {
        bulunan = jsonMetni(adres);
        break;
      }
    }
    EXPECT_EQ(sureleriAyir(y.Govde).first, "{\"adres\":" + bulunan + ",\"denenenler\":[" + beklenen + "]}\n");
  }
}

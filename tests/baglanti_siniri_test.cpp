#include "http/baglanti_siniri.hpp"

#include "deneme_sunucusu.hpp"
#include "http/govde_butcesi.hpp"
#include "http/http_sunucu.hpp"
#include "http/yanit_bicimleri.hpp"
#include "platform/platform.hpp"
#include "yardimci.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(BaglantiSiniri, EnUzunBostaKalanYerAcar) {
  BaglantiSiniri sinir(2);
  std::vector<std::string> kapanan;
  {
    BaglantiSiniri::Uye a(sinir, [&] { kapanan.push_back("a"); });
    BaglantiSiniri::Uye b(sinir, [&] { kapanan.push_back("b"); });
    // Both idle, a the longer: a makes room.
    EXPECT_TRUE(sinir.yerAc());
    EXPECT_EQ(kapanan, std::vector<std::string>{"a"});
    EXPECT_EQ(sinir.sayi(), 1u);
    BaglantiSiniri::Uye c(sinir, [&] { kapanan.push_back("c"); });
    // b and c busy: no room.
    b.evre(Evre::isleniyor);
    c.evre(Evre::isleniyor);
    EXPECT_FALSE(sinir.yerAc());
    // b idle again after its request, then c: b has waited longer.
    b.evre(Evre::bosta);
    c.evre(Evre::bosta);
    c.evre(Evre::isleniyor);
    c.evre(Evre::bosta);
    EXPECT_TRUE(sinir.yerAc());
    EXPECT_EQ(kapanan, (std::vector<std::string>{"a", "b"}));
    // Marking a closed entry changes nothing; destroying it does not count it twice.
    b.evre(Evre::bosta);
    EXPECT_EQ(sinir.sayi(), 1u);
  }
  EXPECT_EQ(sinir.sayi(), 0u);
  EXPECT_TRUE(sinir.yerAc());
}

// What the fake system says each fake socket's client has not acknowledged (none: it cannot tell).
std::map<BaglantiSiniri::Soket, std::optional<std::uint64_t>>& kuyruklar() {
  static std::map<BaglantiSiniri::Soket, std::optional<std::uint64_t>> k;
  return k;
}

std::optional<std::uint64_t> sahteKuyruk(BaglantiSiniri::Soket soket, std::uint64_t) {
  auto it = kuyruklar().find(soket);
  return it == kuyruklar().end() ? std::nullopt : it->second;
}

TEST(BaglantiSiniri, TavandaBostaSonraEnYavasBaslikSonraEnYavasGovdeYerAcar) {
  using Saat = BaglantiSiniri::Saat;
  kuyruklar().clear();
  BaglantiSiniri sinir(6, 1024, 60s, sahteKuyruk);
  std::vector<std::string> kapanan;
  auto kapat = [&](std::string ad) { return [&kapanan, ad] { kapanan.push_back(ad); }; };
  BaglantiSiniri::Uye suzulen(sinir, kapat("süzülen"), 1);
  BaglantiSiniri::Uye bos(sinir, kapat("boş"), 2);
  BaglantiSiniri::Uye yavasBaslik(sinir, kapat("yavaş başlık"), 3);
  BaglantiSiniri::Uye hizliBaslik(sinir, kapat("hızlı başlık"), 4);
  BaglantiSiniri::Uye duranOkuyucu(sinir, kapat("duran okuyucu"), 5);
  BaglantiSiniri::Uye calisan(sinir, kapat("çalışan"), 6);
  // Idle the longest, but its last reply is still being taken: a reader, not idle.
  suzulen.yazildi(1000);
  kuyruklar()[1] = 1000;
  kuyruklar()[2] = 0;
  yavasBaslik.evre(Evre::baslik);
  yavasBaslik.okundu(3);
  hizliBaslik.evre(Evre::baslik);
  duranOkuyucu.evre(Evre::gonderim);
  duranOkuyucu.yazildi(4 << 20);
  kuyruklar()[5] = 4 << 20;
  calisan.evre(Evre::isleniyor);
  std::vector<std::unique_ptr<BaglantiSiniri::Uye>> yeniler;
  // Two looks a second apart: the reader took nothing in between, the fast header 64 KiB.
  auto const simdi = Saat::now();
  sinir.nobet(simdi);
  hizliBaslik.okundu(64 * 1024);
  sinir.nobet(simdi + 1s);
  struct Adim {
    bool yerVar;
    std::vector<std::string> kapananlar;
  };
  for (auto const& [yerVar, kapananlar] : {
           Adim{true, {"boş"}},
           Adim{true, {"boş", "yavaş başlık"}},
           // The reader that stopped and the one whose last reply stopped are the bodies' and readers';
           // the first registered of equals goes first.
           Adim{true, {"boş", "yavaş başlık", "süzülen"}},
           Adim{true, {"boş", "yavaş başlık", "süzülen", "duran okuyucu"}},
           // What is left moves at the minimum rate or faster, or waits on its handler.
           Adim{false, {"boş", "yavaş başlık", "süzülen", "duran okuyucu"}},
       }) {
    EXPECT_EQ(sinir.yerAc(simdi + 1s), yerVar);
    EXPECT_EQ(kapanan, kapananlar);
    if (!yerVar) continue;
    // The new connection takes the room, busy with its request, and the server is at the cap again.
    yeniler.push_back(std::make_unique<BaglantiSiniri::Uye>(sinir, kapat("yeni")));
    yeniler.back()->evre(Evre::isleniyor);
  }
  EXPECT_EQ(sinir.sayi(), 6u);
}

TEST(BaglantiSiniri, IlerlemeyenCevapGondermeSuresindeKapanir) {
  using Saat = BaglantiSiniri::Saat;
  kuyruklar().clear();
  BaglantiSiniri sinir(8, 1024, 60s, sahteKuyruk);
  std::vector<std::string> kapanan;
  auto kapat = [&](std::string ad) { return [&kapanan, ad] { kapanan.push_back(ad); }; };
  BaglantiSiniri::Uye duran(sinir, kapat("duran"), 1);
  BaglantiSiniri::Uye yavas(sinir, kapat("yavaş ama alan"), 2);
  BaglantiSiniri::Uye bostaDuran(sinir, kapat("son cevabı duran boşta"), 3);
  BaglantiSiniri::Uye bostaBiten(sinir, kapat("son cevabı alınmış boşta"), 4);
  BaglantiSiniri::Uye bilinmeyen(sinir, kapat("sistemi söylemeyen boşta"), 5);
  duran.evre(Evre::gonderim);
  yavas.evre(Evre::gonderim);
  for (auto* u : {&duran, &yavas, &bostaDuran, &bostaBiten, &bilinmeyen}) u->yazildi(1 << 20);
  kuyruklar()[1] = 1 << 20;
  kuyruklar()[2] = 1 << 20;
  kuyruklar()[3] = 1 << 20;
  kuyruklar()[4] = 0;
  auto const simdi = Saat::now();
  for (int saniye = 0; saniye <= 61; ++saniye) {
    // The slow one's client takes one byte every ten seconds.
    if (saniye % 10 == 0) kuyruklar()[2] = *kuyruklar()[2] - 1;
    sinir.nobet(simdi + std::chrono::seconds(saniye));
    if (saniye == 58) {
      EXPECT_TRUE(kapanan.empty());
    }
  }
  EXPECT_EQ(kapanan, (std::vector<std::string>{"duran", "son cevabı duran boşta"}));
}

TEST(BaglantiSiniri, TavanTaniticiSinirininAltinda) {
  struct Satir {
    std::optional<std::uint64_t> sinir;
    std::size_t tavan;
  };
  for (auto [sinir, tavan] : {Satir{std::nullopt, 512}, Satir{1024, 480}, Satir{256, 96}, Satir{1 << 20, 512},
                              Satir{64, 8}, Satir{0, 8}}) {
    EXPECT_EQ(baglantiTavani(sinir), tavan) << sinir.value_or(0);
  }
}

TEST(GovdeButcesi, PaylarToplamiAsmaz) {
  GovdeButcesi butce(100);
  auto a = butce.ayir(60);
  ASSERT_TRUE(a);
  EXPECT_FALSE(butce.ayir(41));
  auto b = butce.pay();
  EXPECT_TRUE(b.buyut(40));
  EXPECT_FALSE(b.buyut(41));
  EXPECT_EQ(b.boyut(), 40u);
  EXPECT_EQ(butce.kalan(), 0u);
  a.reset();
  EXPECT_EQ(butce.kalan(), 60u);
  {
    auto c = std::move(b);
    EXPECT_EQ(butce.kalan(), 60u);
  }
  EXPECT_EQ(butce.kalan(), 100u);
}

// A server with small bounds whose handler reads the body as text (at most 1 MiB) and answers its
// size, or 503 when the budget has no room.
class SinirliSunucuTest : public HamSunucuTest {
 protected:
  void baslat(SunucuSinirlari sinirlar) {
    sunucuyuBaslat(
        [](Istek& istek, Yanit& yanit) -> Beklenen<void> {
          auto govde = co_await istek.sinirliOku(1024 * 1024);
          if (govde.ButceYok) {
            co_await duzHataYaz(yanit, 503, "sunucu meşgul");
            co_return;
          }
          co_await duzHataYaz(yanit, 200, std::to_string(govde.Metin.size()));
        },
        2s, std::move(sinirlar));
  }
  // Sends `istek` and reads until the peer closes or `sure` passes: (what came, closed).
  static std::pair<std::string, bool> gonderOku(asio::ip::tcp::socket& s, std::string_view istek,
                                                std::chrono::milliseconds sure = 5s) {
    if (!istek.empty()) hepsiniYaz(s, istek);
    return kapananaKadarOku(s, sure);
  }
  std::string post(std::string_view govde, bool kapat = true) {
    return "POST /x HTTP/1.1\r\nHost: a\r\n" + std::string(kapat ? "Connection: close\r\n" : "") +
           "Content-Length: " + std::to_string(govde.size()) + "\r\n\r\n" + std::string(govde);
  }
};

TEST_F(SinirliSunucuTest, TavandaEnUzunBostaKalanKapanirYeniBaglantiCevaplanir) {
  SunucuSinirlari s;
  s.AzamiBaglanti = 3;
  baslat(s);
  // Three connections, each served once and left idle, the first the longest.
  std::vector<asio::ip::tcp::socket> bostalar;
  for (int i = 0; i < 3; ++i) {
    bostalar.push_back(baglan());
    asio::write(bostalar.back(), asio::buffer(post("ab", false)));
    std::string gelen;
    auto& b = bostalar.back();
    adimBekle(b, [&](auto bitis) { asio::async_read(b, asio::dynamic_buffer(gelen), asio::transfer_at_least(1), bitis); });
    ASSERT_TRUE(gelen.starts_with("HTTP/1.1 200 ")) << gelen;
  }
  auto yeni = baglan();
  auto [cevap, kapandi] = gonderOku(yeni, post("abc"));
  EXPECT_TRUE(cevap.starts_with("HTTP/1.1 200 ")) << cevap;
  EXPECT_NE(cevap.find("\r\n\r\n3\n"), std::string::npos) << cevap;
  // The first idle one was closed without a word; the others are still served.
  auto [ilk, ilkKapandi] = gonderOku(bostalar[0], "", 5s);
  EXPECT_TRUE(ilkKapandi);
  EXPECT_EQ(ilk, "");
  auto [ikinci, _] = gonderOku(bostalar[1], post("abcd"));
  EXPECT_TRUE(ikinci.starts_with("HTTP/1.1 200 ")) << ikinci;
}

TEST_F(SinirliSunucuTest, TavandaEnYavasGovdeYerAcar) {
  SunucuSinirlari s;
  s.AzamiBaglanti = 2;
  baslat(s);
  // Two bodies that stopped: the one that stopped first makes room, the other is still served.
  std::vector<asio::ip::tcp::socket> duranlar;
  for (int i = 0; i < 2; ++i) {
    duranlar.push_back(baglan());
    asio::write(duranlar.back(), asio::buffer(std::string_view("POST /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: 10\r\n\r\nab")));
    ASSERT_TRUE(kosulBekle([&] { return srv->evredekiler(Evre::govde) == duranlar.size(); }));
  }
  auto yeni = baglan();
  auto [cevap, kapandi] = gonderOku(yeni, post("abc"));
  EXPECT_TRUE(cevap.starts_with("HTTP/1.1 200 ")) << cevap;
  auto [ilki, ilkiKapandi] = gonderOku(duranlar[0], "");
  EXPECT_TRUE(ilkiKapandi);
  EXPECT_EQ(ilki, "");
  auto [ikincisi, _] = gonderOku(duranlar[1], "cdefghij");
  EXPECT_TRUE(ikincisi.starts_with("HTTP/1.1 200 ")) << ikincisi;
}

TEST_F(SinirliSunucuTest, HepsiIlerlerkenYeniBaglantiKapanir) {
  SunucuSinirlari s;
  s.AzamiBaglanti = 2;
  // Without a minimum rate every body counts as moving.
  s.AsgariHiz = 0;
  baslat(s);
  // Two requests whose bodies are still to come: both connections are busy.
  std::vector<asio::ip::tcp::socket> mesguller;
  for (int i = 0; i < 2; ++i) {
    mesguller.push_back(baglan());
    asio::write(mesguller.back(), asio::buffer(std::string_view("POST /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: 10\r\n\r\nab")));
  }
  std::this_thread::sleep_for(200ms);
  auto yeni = baglan();
  auto [cevap, kapandi] = gonderOku(yeni, post("abc"), 5s);
  EXPECT_TRUE(kapandi);
  EXPECT_EQ(cevap, "");
  // One of them ends its body: its answer comes, and it leaves room for the next.
  auto [biri, _] = gonderOku(mesguller[0], "cdefghij");
  EXPECT_TRUE(biri.starts_with("HTTP/1.1 200 ")) << biri;
  auto sonraki = baglan();
  auto [ikinci, k2] = gonderOku(sonraki, post("abc"));
  EXPECT_TRUE(ikinci.starts_with("HTTP/1.1 200 ")) << ikinci;
}

TEST_F(SinirliSunucuTest, DuranGovdelerButceyiTutarDigerleri503Alir) {
  SunucuSinirlari s;
  s.GovdeButcesi = 64 * 1024;
  baslat(s);
  // Each announces 1 MiB and sends 20 KiB: the first holds the room that 32 KiB of text took, the
  // second what was left; a third gets none.
  std::string const parca(20 * 1024, 'x');
  std::string const baslik = "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 1048576\r\n\r\n";
  std::vector<asio::ip::tcp::socket> duranlar;
  for (int i = 0; i < 2; ++i) {
    duranlar.push_back(baglan());
    asio::write(duranlar.back(), asio::buffer(baslik + parca));
  }
  std::this_thread::sleep_for(300ms);
  auto ucuncu = baglan();
  auto [cevap, kapandi] = gonderOku(ucuncu, baslik + parca);
  EXPECT_TRUE(cevap.starts_with("HTTP/1.1 503 ")) << cevap.substr(0, 200);
  EXPECT_NE(cevap.find("sunucu meşgul\n"), std::string::npos);
  // A body that needs no more than a little room still fits after the stalled ones let go.
  duranlar.clear();
  std::this_thread::sleep_for(300ms);
  auto kucuk = baglan();
  auto [sonra, _] = gonderOku(kucuk, post("abc"));
  EXPECT_TRUE(sonra.starts_with("HTTP/1.1 200 ")) << sonra;
}

TEST_F(SinirliSunucuTest, IlerlemeyenGovdeSuredeBiter) {
  SunucuSinirlari s;
  s.GovdeSuresi = 500ms;
  baslat(s);
  // A body that trickles, a byte every 200 ms, is progress and is read to its end.
  auto yavas = baglan();
  asio::write(yavas, asio::buffer(std::string_view("POST /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: 5\r\n\r\n")));
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(200ms);
    asio::write(yavas, asio::buffer(std::string_view("x")));
  }
  auto [yavasCevap, _] = gonderOku(yavas, "");
  EXPECT_TRUE(yavasCevap.starts_with("HTTP/1.1 200 ")) << yavasCevap;
  EXPECT_NE(yavasCevap.find("\r\n\r\n5\n"), std::string::npos) << yavasCevap;
  // One that stops: the connection ends near the limit, long before the test's own wait.
  auto duran = baglan();
  auto const once = std::chrono::steady_clock::now();
  auto [cevap, kapandi] = gonderOku(duran, "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n0123456789", 10s);
  auto const gecen = std::chrono::steady_clock::now() - once;
  EXPECT_TRUE(kapandi);
  EXPECT_GE(gecen, 400ms);
  EXPECT_LT(gecen, 8s);
}

TEST_F(SinirliSunucuTest, AsgariHizinAltindakiGovdePenceresindeBiter) {
  SunucuSinirlari s;
  s.AsgariHiz = 1000;
  s.HizPenceresi = 500ms;
  baslat(s);
  struct Satir {
    std::size_t parca;
    bool okunur;
  };
  // Ten pieces 100 ms apart: 100 bytes a second falls behind, 20,000 is well ahead.
  for (auto [parca, okunur] : {Satir{10, false}, Satir{2000, true}}) {
    auto c = baglan();
    std::string const baslik =
        "POST /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: " + std::to_string(parca * 10) + "\r\n\r\n";
    asio::write(c, asio::buffer(baslik));
    boost::system::error_code hata;
    for (int i = 0; i < 10 && !hata; ++i) {
      std::this_thread::sleep_for(100ms);
      asio::write(c, asio::buffer(std::string(parca, 'x')), hata);
    }
    auto [cevap, kapandi] = gonderOku(c, "");
    EXPECT_TRUE(kapandi);
    if (okunur) {
      EXPECT_TRUE(cevap.starts_with("HTTP/1.1 200 ")) << cevap;
      EXPECT_NE(cevap.find("\r\n\r\n" + std::to_string(parca * 10) + "\n"), std::string::npos) << cevap;
    } else {
      EXPECT_EQ(cevap, "") << parca;
    }
  }
}

TEST_F(SinirliSunucuTest, BuyukBasliklarBaslikButcesiniPaylasir) {
  SunucuSinirlari s;
  s.OlaganBaslik = 16 * 1024;
  s.BaslikButcesi = 200 * 1024;
  baslat(s);
  // One unfinished 100 KiB header holds most of the budget; a second gets 431 once it grows past the
  // usual size; a usual request is answered meanwhile.
  std::string yuzKib = "GET /x HTTP/1.1\r\nHost: a\r\n";
  for (int i = 0; i < 10; ++i) yuzKib += "X-A" + std::to_string(i) + ": " + std::string(10 * 1024, 'a') + "\r\n";
  auto ilk = baglan();
  asio::write(ilk, asio::buffer(yuzKib));
  ASSERT_TRUE(kosulBekle([&] { return srv->evredekiler(Evre::baslik) == 1; }));
  auto ikinci = baglan();
  std::string altmisDortKib = "GET /x HTTP/1.1\r\nHost: a\r\n";
  for (int i = 0; i < 8; ++i) altmisDortKib += "X-B" + std::to_string(i) + ": " + std::string(8 * 1024, 'b') + "\r\n";
  auto [reddi, _] = gonderOku(ikinci, altmisDortKib);
  EXPECT_TRUE(reddi.starts_with("HTTP/1.1 431 ")) << reddi.substr(0, 100);
  auto olagan = baglan();
  auto [cevap, k] = gonderOku(olagan, post("abc"));
  EXPECT_TRUE(cevap.starts_with("HTTP/1.1 200 ")) << cevap;
  // Once the first one goes, a field of nearly 64 KiB fits again.
  ilk.close();
  ASSERT_TRUE(kosulBekle([&] { return srv->evredekiler(Evre::baslik) == 0; }));
  auto ucuncu = baglan();
  auto [buyuk, k3] = gonderOku(ucuncu, "GET /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\nX-A: " + std::string(65500, 'a') + "\r\n\r\n");
  EXPECT_TRUE(buyuk.starts_with("HTTP/1.1 200 ")) << buyuk.substr(0, 100);
}

TEST_F(SinirliSunucuTest, YabanciKullanicininBaglantisi403Alir) {
  SunucuSinirlari s;
  std::atomic<int> sorulan{0};
  s.SahipDenetimi = [&sorulan](asio::ip::tcp::endpoint istemci, asio::ip::tcp::endpoint sunucu) {
    ++sorulan;
    EXPECT_EQ(istemci.address(), sunucu.address());
    return platform::SahipSonucu{platform::SahipKarari::yabanci, 65534, {}};
  };
  baslat(s);
  auto b = baglan();
  auto [cevap, kapandi] = gonderOku(b, post("abc", false));
  EXPECT_TRUE(kapandi);
  EXPECT_TRUE(cevap.starts_with("HTTP/1.1 403 ")) << cevap;
  EXPECT_TRUE(cevap.ends_with("\r\n\r\nyetkisiz\n")) << cevap;
  EXPECT_NE(cevap.find("Connection: close\r\n"), std::string::npos);
  EXPECT_EQ(sorulan.load(), 1);
}

TEST_F(SinirliSunucuTest, SahibiBilinmeyenBaglantiyaHizmetEdilir) {
  SunucuSinirlari s;
  std::atomic<int> sorulan{0};
  s.SahipDenetimi = [&sorulan](asio::ip::tcp::endpoint, asio::ip::tcp::endpoint) {
    ++sorulan;
    return platform::SahipSonucu{platform::SahipKarari::bilinmiyor, std::nullopt, "deneme"};
  };
  baslat(s);
  // Asked once per connection, however many requests it carries.
  auto b = baglan();
  asio::write(b, asio::buffer(post("ab", false) + post("abc", false)));
  auto [cevap, _] = gonderOku(b, post("abcd"));
  EXPECT_EQ(sorulan.load(), 1);
  EXPECT_NE(cevap.find("\r\n\r\n2\n"), std::string::npos) << cevap;
  EXPECT_NE(cevap.find("\r\n\r\n4\n"), std::string::npos) << cevap;
}

}  // namespace

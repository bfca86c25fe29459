#include "uclar/usb.hpp"

#include "temel/json_yaz.hpp"

#include "platform/platform.hpp"
#include "platform/posix/surucu_tablosu.hpp"
#include "program/sunucu.hpp"
#include "yardimci.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string yuzdeKodla(std::string_view metin) {
  static constexpr char onaltilik[] = "0123456789ABCDEF";
  std::string sonuc;
  for (unsigned char c : metin) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      sonuc.push_back(static_cast<char>(c));
    } else {
      sonuc += '%';
      sonuc += onaltilik[c >> 4];
      sonuc += onaltilik[c & 15];
    }
  }
  return sonuc;
}

void dosyaKoy(fs::path const& yol, std::string_view icerik) { std::ofstream(yol, std::ios::binary) << icerik; }

std::string dosyaIcerigi(fs::path const& yol) {
  std::ifstream g(yol, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(g), {});
}

std::set<std::string> adlar(fs::path const& klasor) {
  std::set<std::string> s;
  for (auto const& g : fs::directory_iterator(klasor)) s.insert(g.path().filename().string());
  return s;
}

bool geciciVarMi(fs::path const& klasor) {
  auto s = adlar(klasor);
  return std::any_of(s.begin(), s.end(), [](auto const& a) { return a.starts_with(".senvar-yukleme-"); });
}

// A server on a free loopback port with drive E: (removable) over a temporary folder, F: a fixed
// disk and G: a removable drive without a medium.
class UsbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config cfg = varsayilanConfig();
    cfg.IzinliKoken = "https://uygulama.example";
    cfg.Everything = "http://127.0.0.1:9";
    cfg.Kokler = std::vector<std::string>{"/yok"};
    port = bosPortaBaslat(cfg, [this](Config const& c) { return s.ilkBaslat(c); });
    ASSERT_NE(port, 0);
    suruculeriKur();
  }
  void TearDown() override { platform::surucuTablosunuTemizle(); }

  void suruculeriKur() {
    platform::surucuTablosunuTemizle();
    platform::surucuEkle('E', e.yol(), platform::SurucuTuru::cikarilabilir);
    platform::surucuEkle('F', f.yol(), platform::SurucuTuru::sabit);
    platform::surucuEkle('G', e.yol() + "/ortam-yok", platform::SurucuTuru::cikarilabilir);
  }

  // Without "Connection: close" the server reads off a short rest of a body it did not need,
  // instead of closing on it (which could cut its reply with a reset).
  std::string istekMetni(std::string_view yontem, std::string_view hedef, std::string_view govde, bool kapat = true) {
    return ::istekMetni(port, yontem, hedef, "", govde, kapat);
  }
  HamYanit istek(std::string_view yontem, std::string_view hedef, std::string_view govde = "", bool kapat = true) {
    return istekGonder(port, yontem, hedef, "", govde, kapat);
  }
  HamYanit yukle(std::string_view surucu, std::string_view ad, std::string_view govde,
                 std::optional<std::string_view> uzerineYaz = std::nullopt) {
    std::string hedef = "/usb/yaz?surucu=" + yuzdeKodla(surucu) + "&ad=" + yuzdeKodla(ad);
    if (uzerineYaz) hedef += "&uzerineYaz=" + yuzdeKodla(*uzerineYaz);
    return istek("POST", hedef, govde);
  }

  fs::path kok() const { return fs::path(e.yol()); }

  GeciciKlasor e, f;
  sunucu s;
  unsigned short port = 0;
};

}  // namespace

TEST_F(UsbTest, YalnizcaDortYolKarsilanir) {
  struct Satir {
    std::string_view yontem, hedef;
  };
  Satir const satirlar[] = {{"HEAD", "/usb"},    {"POST", "/usb"},    {"GET", "/usb/"},   {"POST", "/usb/nc"},
                            {"GET", "/usb/yaz"}, {"GET", "/usb/sil"}, {"GET", "/usbx"},   {"GET", "/usb/NC"},
                            {"GET", "/usb/nc/"}, {"get", "/usb"},     {"PUT", "/usb/yaz"}};
  for (auto const& r : satirlar) {
    SCOPED_TRACE(std::string(r.yontem) + " " + std::string(r.hedef));
    auto y = istek(r.yontem, r.hedef);
    EXPECT_EQ(y.Durum, 404u);
    if (r.yontem != "HEAD") { EXPECT_EQ(y.Govde, "bilinmeyen uç\n"); }
  }
}

TEST_F(UsbTest, CikarilabilirSurucuListesi) {
  auto y = istek("GET", "/usb");
  EXPECT_EQ(y.Durum, 200u);
  EXPECT_EQ(y.baslik("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(y.baslik("cache-control"), "no-store");
  EXPECT_EQ(y.Govde, "[\"E:\"]\n");

  platform::surucuEkle('b', f.yol(), platform::SurucuTuru::cikarilabilir);
  platform::surucuEkle('Z', e.yol(), platform::SurucuTuru::cikarilabilir);
  EXPECT_EQ(istek("GET", "/usb").Govde, "[\"B:\",\"E:\",\"Z:\"]\n");

  platform::surucuTablosunuTemizle();
  platform::surucuEkle('F', f.yol(), platform::SurucuTuru::sabit);
  y = istek("GET", "/usb");
  EXPECT_EQ(y.Durum, 200u);
  EXPECT_EQ(y.Govde, "null\n");
}

TEST_F(UsbTest, ProgramListesiSiraVeSuzme) {
  dosyaKoy(kok() / "a.nc", "12");
  dosyaKoy(kok() / "B.nc", "1");
  dosyaKoy(kok() / "ç.nc", "123");
  dosyaKoy(kok() / "A.NC", "");
  dosyaKoy(kok() / "b.Nc", "1234");
  dosyaKoy(kok() / ".nc", "12345");
  dosyaKoy(kok() / "k&m.nc", "123456");
  dosyaKoy(kok() / "a.nc.txt", "x");
  dosyaKoy(kok() / "a.ncx", "x");
  fs::create_directory(kok() / "x.nc");
  fs::create_directory(kok() / "alt");
  dosyaKoy(kok() / "alt" / "ic.nc", "x");
  fs::create_symlink(kok() / "olmayan", kok() / "kirik.nc");

  for (std::string_view surucu : {"E:", "e:"}) {
    auto y = istek("GET", "/usb/nc?surucu=" + std::string(surucu));
    EXPECT_EQ(y.Durum, 200u);
    EXPECT_EQ(y.baslik("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(y.Govde, R"([{"name":".nc","size":5},{"name":"A.NC","size":0},{"name":"B.nc","size":1},)"
                       R"({"name":"a.nc","size":2},{"name":"b.Nc","size":4},{"name":"k\u0026m.nc","size":6},)"
                       R"({"name":"ç.nc","size":3}])"
                       "\n");
  }

  auto bos = istek("GET", "/usb/nc?surucu=F:");
  EXPECT_EQ(bos.Durum, 403u);
  platform::surucuEkle('F', f.yol(), platform::SurucuTuru::cikarilabilir);
  EXPECT_EQ(istek("GET", "/usb/nc?surucu=F:").Govde, "[]\n");
}

TEST_F(UsbTest, ProgramListesiHatalari) {
  struct Satir {
    std::string_view hedef;
    unsigned durum;
    std::string_view govde;
  };
  Satir const satirlar[] = {
      {"/usb/nc", 403, "geçersiz sürücü\n"},
      {"/usb/nc?surucu=", 403, "geçersiz sürücü\n"},
      {"/usb/nc?surucu=E:%5C", 403, "geçersiz sürücü\n"},
      {"/usb/nc?surucu=E", 403, "geçersiz sürücü\n"},
      {"/usb/nc?surucu=EE:", 403, "geçersiz sürücü\n"},
      {"/usb/nc?surucu=1:", 403, "geçersiz sürücü\n"},
      {"/usb/nc?surucu=E:%0A", 403, "geçersiz sürücü\n"},
      {"/usb/nc?surucu=F:", 403, "geçersiz sürücü\n"},
      {"/usb/nc?surucu=H:", 403, "geçersiz sürücü\n"},
      {"/usb/nc?surucu=G:", 500, "sürücü okunamadı\n"},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(std::string(r.hedef));
    auto y = istek("GET", r.hedef);
    EXPECT_EQ(y.Durum, r.durum);
    EXPECT_EQ(y.Govde, r.govde);
    EXPECT_EQ(y.baslik("content-type"), "text/plain; charset=utf-8");
  }
}

TEST_F(UsbTest, YuklemeAdlariVeNumaralama) {
  struct Satir {
    std::vector<std::string> varolan;
    std::string_view ad;
    std::optional<std::string_view> uzerineYaz;
    std::string_view yazilan;
  };
  Satir const satirlar[] = {
      {{}, "parca", {}, "parca.NC"},
      {{}, "parca.txt", {}, "parca.txt.NC"},
      {{}, "parca.nc", {}, "parca.nc"},
      {{}, "PARCA.Nc", {}, "PARCA.Nc"},
      {{}, "x.", {}, "x..NC"},
      {{}, "klasor/alt/parca.nc", {}, "parca.nc"},
      {{}, "klasor\\alt\\parca.nc", {}, "parca.nc"},
      {{}, "C:parca", {}, "parca.NC"},
      {{}, "a&b", {}, "a&b.NC"},
      {{}, "şekil ç.nc", {}, "şekil ç.nc"},
      {{"parca.nc"}, "parca.nc", {}, "parca_1.NC"},
      {{"parca.nc", "parca_1.NC"}, "parca.nc", {}, "parca_2.NC"},
      {{"parca.nc", "parca_2.NC"}, "parca.nc", {}, "parca_1.NC"},
      {{"parca.txt.NC"}, "parca.txt", {}, "parca.txt_1.NC"},
      {{"PARCA.Nc"}, "PARCA.Nc", {}, "PARCA_1.NC"},
      {{".nc"}, ".nc", {}, "_1.NC"},
      {{"parca.nc"}, "parca.nc", "1", "parca.nc"},
      {{"parca.nc"}, "parca.nc", "true", "parca_1.NC"},
      {{"parca.nc"}, "parca.nc", "yes", "parca_1.NC"},
      {{"parca.nc"}, "parca.nc", "01", "parca_1.NC"},
      {{"parca.nc"}, "parca.nc", "1 ", "parca_1.NC"},
      {{"parca.nc"}, "parca.nc", "", "parca_1.NC"},
      {{}, "parca.nc", "1", "parca.nc"},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(std::string(r.ad) + " uzerineYaz=" + std::string(r.uzerineYaz.value_or("(yok)")));
    GeciciKlasor k;
    platform::surucuEkle('E', k.yol(), platform::SurucuTuru::cikarilabilir);
    fs::path const kok(k.yol());
    for (auto const& v : r.varolan) dosyaKoy(kok / v, "eski " + v);

    std::string const govde = "G1 X" + std::string(r.ad);
    auto y = yukle("e:", r.ad, govde, r.uzerineYaz);
    ASSERT_EQ(y.Durum, 200u) << y.Govde;
    std::string beklenen;
    JsonYazici j(beklenen);
    j.nesneBasla();
    j.anahtar("dosya");
    j.metin(r.yazilan);
    j.nesneBitir();
    EXPECT_EQ(y.Govde, beklenen + "\n");
    EXPECT_EQ(dosyaIcerigi(kok / std::string(r.yazilan)), govde);

    std::set<std::string> beklenenAdlar(r.varolan.begin(), r.varolan.end());
    beklenenAdlar.insert(std::string(r.yazilan));
    EXPECT_EQ(adlar(kok), beklenenAdlar);
    for (auto const& v : r.varolan) {
      if (v != r.yazilan) { EXPECT_EQ(dosyaIcerigi(kok / v), "eski " + v); }
    }
    struct stat st;
    ASSERT_EQ(::stat((kok / std::string(r.yazilan)).c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  }
}

TEST_F(UsbTest, YuklemeReddedilir) {
  struct Satir {
    std::string_view surucu, ad;
    unsigned durum;
    std::string_view govde;
  };
  Satir const satirlar[] = {
      {"E:\\", "a.nc", 403, "geçersiz sürücü\n"}, {"E", "a.nc", 403, "geçersiz sürücü\n"},
      {"F:", "a.nc", 403, "geçersiz sürücü\n"},   {"H:", "a.nc", 403, "geçersiz sürücü\n"},
      {"", "a.nc", 403, "geçersiz sürücü\n"},     {"E:", "", 400, "geçersiz dosya adı\n"},
      {"E:", "C:", 400, "geçersiz dosya adı\n"},  {"E:", "///", 400, "geçersiz dosya adı\n"},
      {"E:", "\\", 400, "geçersiz dosya adı\n"},  {"G:", "a.nc", 500, "dosya yazılamadı\n"},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(std::string(r.surucu) + " " + std::string(r.ad));
    auto y = yukle(r.surucu, r.ad, "G0");
    EXPECT_EQ(y.Durum, r.durum);
    EXPECT_EQ(y.Govde, r.govde);
  }
  auto eksik = istek("POST", "/usb/yaz?surucu=E:", "G0");
  EXPECT_EQ(eksik.Durum, 400u);
  EXPECT_EQ(eksik.Govde, "geçersiz dosya adı\n");
  EXPECT_TRUE(adlar(kok()).empty());
  EXPECT_TRUE(adlar(fs::path(f.yol())).empty());

  // An empty body is an empty program.
  auto bos = yukle("E:", "bos", "");
  EXPECT_EQ(bos.Durum, 200u);
  EXPECT_EQ(bos.Govde, "{\"dosya\":\"bos.NC\"}\n");
  EXPECT_EQ(fs::file_size(kok() / "bos.NC"), 0u);
}

TEST_F(UsbTest, BuyukYuklemeBozulmadanYazilir) {
  std::string govde(20 * 1024 * 1024, '\0');
  std::uint32_t x = 12345;
  for (auto& c : govde) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  // Ending on a buffer's edge and ending inside one.
  for (std::size_t boy : {govde.size(), govde.size() - 123}) {
    SCOPED_TRACE(boy);
    auto y = yukle("E:", "buyuk", govde.substr(0, boy));
    ASSERT_EQ(y.Durum, 200u);
    EXPECT_EQ(y.Govde, "{\"dosya\":\"buyuk.NC\"}\n");
    EXPECT_TRUE(dosyaIcerigi(kok() / "buyuk.NC") == govde.substr(0, boy));
    EXPECT_EQ(adlar(kok()), std::set<std::string>{"buyuk.NC"});
    fs::remove(kok() / "buyuk.NC");
  }
}

TEST_F(UsbTest, YarimKalanYuklemeEskiProgramiKorur) {
  for (std::optional<std::string_view> uzerineYaz :
       {std::optional<std::string_view>("1"), std::optional<std::string_view>()}) {
    SCOPED_TRACE(uzerineYaz ? "uzerineYaz=1" : "numarali");
    dosyaKoy(kok() / "parca.nc", "eski program");
    std::string hedef = "/usb/yaz?surucu=E:&ad=parca.nc";
    if (uzerineYaz) hedef += "&uzerineYaz=1";
    std::string const baslik = "POST " + hedef + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                               "\r\nContent-Length: 10000000\r\n\r\n";
    {
      asio::io_context io;
      asio::ip::tcp::socket soket(io);
      yereleBaglan(soket, port);
      asio::write(soket, asio::buffer(baslik));
      hepsiniYaz(soket, std::string(1024 * 1024, 'x'));
      // Wait until the upload is under way, then leave in the middle of the body.
      for (int i = 0; i < 1000 && !geciciVarMi(kok()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(geciciVarMi(kok()));
      soket.close();
    }
    for (int i = 0; i < 1000 && geciciVarMi(kok()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(adlar(kok()), std::set<std::string>{"parca.nc"});
    EXPECT_EQ(dosyaIcerigi(kok() / "parca.nc"), "eski program");
  }
}

TEST_F(UsbTest, AyniAdaEsZamanliYuklemelerAyriAdlaraYazilir) {
  constexpr int sayi = 8;
  std::vector<std::string> istekler, cevaplar(sayi);
  for (int i = 0; i < sayi; ++i) {
    istekler.push_back(istekMetni("POST", "/usb/yaz?surucu=E:&ad=ayni.nc", "yukleme " + std::to_string(i)));
  }
  {
    std::vector<std::jthread> isler;
    for (int i = 0; i < sayi; ++i) {
      isler.emplace_back([&, i] {
        auto y = hamIstek(port, istekler[i]);
        cevaplar[i] = std::to_string(y.Durum) + " " + y.Govde;
      });
    }
  }
  std::set<std::string> yazilanlar;
  for (int i = 0; i < sayi; ++i) {
    ASSERT_TRUE(cevaplar[i].starts_with("200 ")) << cevaplar[i];
    auto deger = boost::json::parse(cevaplar[i].substr(4));
    std::string ad(deger.at("dosya").as_string());
    EXPECT_TRUE(yazilanlar.insert(ad).second) << ad;
    EXPECT_EQ(dosyaIcerigi(kok() / ad), "yukleme " + std::to_string(i));
  }
  std::set<std::string> beklenen{"ayni.nc"};
  for (int i = 1; i < sayi; ++i) beklenen.insert("ayni_" + std::to_string(i) + ".NC");
  EXPECT_EQ(yazilanlar, beklenen);
  EXPECT_EQ(adlar(kok()), beklenen);
}

TEST_F(UsbTest, SilmeSonuclari) {
  dosyaKoy(kok() / "a.nc", "1");
  dosyaKoy(kok() / "B.NC", "2");
  fs::permissions(kok() / "B.NC", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  dosyaKoy(kok() / "a.txt", "3");
  fs::create_directory(kok() / "x.nc");
  fs::create_directory(kok() / "y.nc");
  dosyaKoy(kok() / "y.nc" / "ic.nc", "4");
  fs::create_directory(kok() / "alt");
  dosyaKoy(kok() / "alt" / "a.nc", "5");

  std::string const govde =
      R"({"surucu":"e:","fazla":1,"dosyalar":["a.nc","B.NC","alt\\a.nc","alt/a.nc","C:a.nc","a.txt","",)"
      R"("a.nc\\",null,"yok.nc","x.nc","y.nc","a.nc"]} {"surucu":"F:","dosyalar":["a.txt"]})";
  auto y = istek("POST", "/usb/sil", govde);
  ASSERT_EQ(y.Durum, 200u) << y.Govde;
  EXPECT_EQ(y.baslik("content-type"), "application/json; charset=utf-8");

  std::string const yok = platform::hataMetni(boost::system::error_code(ENOENT, boost::system::system_category()));
  std::string const dolu = platform::hataMetni(boost::system::error_code(ENOTEMPTY, boost::system::system_category()));
  std::vector<sonuc> const beklenen{
      {"a.nc", true, ""},
      {"B.NC", true, ""},
      {"alt\\a.nc", false, "izinli değil"},
      {"alt/a.nc", false, "izinli değil"},
      {"C:a.nc", false, "izinli değil"},
      {"a.txt", false, "izinli değil"},
      {"", false, "izinli değil"},
      {"a.nc\\", false, "izinli değil"},
      {"", false, "izinli değil"},
      {"yok.nc", false, "remove e:\\yok.nc: " + yok},
      {"x.nc", true, ""},
      {"y.nc", false, "remove e:\\y.nc: " + dolu},
      {"a.nc", false, "remove e:\\a.nc: " + yok},
  };
  EXPECT_EQ(y.Govde, jsonMetni(beklenen) + "\n");
  EXPECT_EQ(adlar(kok()), (std::set<std::string>{"a.txt", "alt", "y.nc"}));
  EXPECT_TRUE(fs::exists(kok() / "alt" / "a.nc"));
}

TEST_F(UsbTest, SilmeIstegiGovdesi) {
  std::string const uzunDeger =
      R"({"surucu":"E:","dosyalar":[")" + std::string(1024 * 1024 + 64 * 1024, 'a') + R"("]})";
  std::string const uzunArtik = R"({"surucu":"E:"})" + std::string(1024 * 1024 + 64 * 1024, ' ') + "x";
  struct Satir {
    std::string govde;
    unsigned durum;
    std::string_view cevap;
  };
  Satir const satirlar[] = {
      {"", 400, "geçersiz istek\n"},
      {"{", 400, "geçersiz istek\n"},
      {"[]", 400, "geçersiz istek\n"},
      {R"({"surucu":5})", 400, "geçersiz istek\n"},
      {R"({"surucu":"E:","dosyalar":[1]})", 400, "geçersiz istek\n"},
      {R"({"surucu":"E:","dosyalar":"a.nc"})", 400, "geçersiz istek\n"},
      {uzunDeger, 400, "geçersiz istek\n"},
      {"null", 403, "geçersiz sürücü\n"},
      {R"({"surucu":"F:","dosyalar":[]})", 403, "geçersiz sürücü\n"},
      {R"({"surucu":"E:\\","dosyalar":[]})", 403, "geçersiz sürücü\n"},
      {R"({"surucu":"E:"})", 200, "[]\n"},
      {R"({"surucu":"E:","dosyalar":[]})", 200, "[]\n"},
      {R"({"SURUCU":"E:","dosyalar":null})", 200, "[]\n"},
      {R"({"surucu":"F:","Surucu":"E:"})", 200, "[]\n"},
      {R"({"surucu":"G:","dosyalar":[]})", 200, "[]\n"},
      {uzunArtik, 200, "[]\n"},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.govde.substr(0, 60));
    auto y = istek("POST", "/usb/sil", r.govde, false);
    EXPECT_EQ(y.Durum, r.durum);
    EXPECT_EQ(y.Govde, r.cevap);
  }
}

// The system calls stop at a NUL: a name or drive holding any control byte is refused before a
// file is asked for, with the answer of a refused value of its kind, and nothing on the drive is
// written, replaced or deleted.
TEST_F(UsbTest, DenetimKarakterliAdVeSurucuReddedilir) {
  using namespace std::string_literals;
  dosyaKoy(kok() / "PROG.EXE", "eski program");
  dosyaKoy(kok() / "README.TXT", "oku");
  dosyaKoy(kok() / "a.nc", "1");
  std::set<std::string> const once = adlar(kok());

  for (std::string const& ad : {"PROG.EXE\0"s, "evil.exe\0"s, "AUTORUN.INF\0.nc"s, "a.nc\0"s, "a\x01.nc"s, "a\n.nc"s,
                               "a\x7F.nc"s, "\x1F"s, "alt\0/a.nc"s}) {
    SCOPED_TRACE(testing::PrintToString(ad));
    for (std::optional<std::string_view> uzerineYaz : {std::optional<std::string_view>{}, std::optional<std::string_view>{"1"}}) {
      auto y = yukle("E:", ad, "G0 yeni", uzerineYaz);
      EXPECT_EQ(y.Durum, 400u);
      EXPECT_EQ(y.Govde, "geçersiz dosya adı\n");
    }
    std::string govde;
    JsonYazici j(govde);
    j.nesneBasla();
    j.anahtar("surucu");
    j.metin("E:");
    j.anahtar("dosyalar");
    j.diziBasla();
    j.metin(ad);
    j.metin("README.TXT\0.nc"s);
    j.metin("a.nc\0"s);
    j.diziBitir();
    j.nesneBitir();
    auto s = istek("POST", "/usb/sil", govde);
    ASSERT_EQ(s.Durum, 200u) << s.Govde;
    std::vector<sonuc> const reddedilen{
        {ad, false, "izinli değil"}, {"README.TXT\0.nc"s, false, "izinli değil"}, {"a.nc\0"s, false, "izinli değil"}};
    EXPECT_EQ(s.Govde, jsonMetni(reddedilen) + "\n");
  }
  for (std::string const& surucu : {"E:\0"s, "E\0:"s, "\0E:"s, "E:\n"s, "\tE:"s, "E:\x7F"s}) {
    SCOPED_TRACE(testing::PrintToString(surucu));
    auto y = yukle(surucu, "a.nc", "G0");
    EXPECT_EQ(y.Durum, 403u);
    EXPECT_EQ(y.Govde, "geçersiz sürücü\n");
    auto n = istek("GET", "/usb/nc?surucu=" + yuzdeKodla(surucu));
    EXPECT_EQ(n.Durum, 403u);
    EXPECT_EQ(n.Govde, "geçersiz sürücü\n");
    std::string govde;
    JsonYazici j(govde);
    j.nesneBasla();
    j.anahtar("surucu");
    j.metin(surucu);
    j.anahtar("dosyalar");
    j.diziBasla();
    j.metin("a.nc");
    j.diziBitir();
    j.nesneBitir();
    auto s = istek("POST", "/usb/sil", govde);
    EXPECT_EQ(s.Durum, 403u);
    EXPECT_EQ(s.Govde, "geçersiz sürücü\n");
  }
  EXPECT_EQ(adlar(kok()), once);
  EXPECT_EQ(dosyaIcerigi(kok() / "PROG.EXE"), "eski program");
  EXPECT_EQ(dosyaIcerigi(kok() / "README.TXT"), "oku");
  EXPECT_FALSE(geciciVarMi(kok()));
}

// The numbering of a taken name ends: with the name and its 10,000 numbered names taken, the
// upload is refused and the temporary file removed.
TEST_F(UsbTest, NumaralamaSinirindaBiter) {
  dosyaKoy(kok() / "dolu.nc", "0");
  for (int n = 1; n <= 10'000; ++n) dosyaKoy(kok() / ("dolu_" + std::to_string(n) + ".NC"), "");
  auto y = yukle("E:", "dolu.nc", "G0");
  EXPECT_EQ(y.Durum, 500u);
  EXPECT_EQ(y.Govde, "dosya yazılamadı\n");
  EXPECT_FALSE(geciciVarMi(kok()));
  EXPECT_EQ(adlar(kok()).size(), 10'001u);
  // One name free at the end of the range is still found.
  fs::remove(kok() / "dolu_10000.NC");
  auto son = yukle("E:", "dolu.nc", "G1");
  EXPECT_EQ(son.Durum, 200u);
  EXPECT_EQ(son.Govde, "{\"dosya\":\"dolu_10000.NC\"}\n");
}

// An upload sent again with its key is answered with the first write's answer, without a second
// file; a key is one drive and name; a first write that broke off is done anew.
TEST_F(UsbTest, IstekAnahtariylaTekrarlananYuklemeBirKezYazilir) {
  auto const yukleAnahtarla = [&](std::string_view surucu, std::string_view ad, std::string_view anahtar,
                                  std::string_view govde) {
    return istek("POST", "/usb/yaz?surucu=" + std::string(surucu) + "&ad=" + std::string(ad) +
                             "&istek=" + yuzdeKodla(anahtar), govde);
  };
  auto y = yukleAnahtarla("E:", "parca", "anahtar-1", "G0 bir");
  ASSERT_EQ(y.Durum, 200u) << y.Govde;
  EXPECT_EQ(y.Govde, "{\"dosya\":\"parca.NC\"}\n");
  // The same again, even with other bytes: nothing is written, the first answer comes back.
  for (std::string_view surucu : {"E:", "e:"}) {
    auto t = yukleAnahtarla(surucu, "parca", "anahtar-1", "G0 iki");
    EXPECT_EQ(t.Durum, 200u);
    EXPECT_EQ(t.Govde, "{\"dosya\":\"parca.NC\"}\n");
    EXPECT_EQ(t.baslik("content-type"), "application/json; charset=utf-8");
  }
  EXPECT_EQ(adlar(kok()), std::set<std::string>{"parca.NC"});
  EXPECT_EQ(dosyaIcerigi(kok() / "parca.NC"), "G0 bir");
  // Without a key, or with another, it is another upload.
  EXPECT_EQ(yukle("E:", "parca", "G0 uc").Govde, "{\"dosya\":\"parca_1.NC\"}\n");
  EXPECT_EQ(yukleAnahtarla("E:", "parca", "anahtar-2", "G0 dort").Govde, "{\"dosya\":\"parca_2.NC\"}\n");

  platform::surucuEkle('H', f.yol(), platform::SurucuTuru::cikarilabilir);
  struct Satir {
    std::string_view surucu, ad, anahtar;
    unsigned durum;
    std::string_view govde;
  };
  Satir const satirlar[] = {
      {"H:", "parca", "anahtar-1", 409, "istek anahtarı başka bir yazmada kullanıldı\n"},
      {"E:", "parca.NC", "anahtar-1", 409, "istek anahtarı başka bir yazmada kullanıldı\n"},
      {"E:", "parca", "kisa-7c", 400, "geçersiz istek anahtarı\n"},
      {"E:", "parca", std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), 400,
       "geçersiz istek anahtarı\n"},
      {"E:", "parca", "", 400, "geçersiz istek anahtarı\n"},
      {"E:", "parca", "anahtar 1x", 400, "geçersiz istek anahtarı\n"},
      {"E:", "parca", "anahtar.1x", 400, "geçersiz istek anahtarı\n"},
      // The drive and the name are checked first, as without a key.
      {"F:", "parca", "kisa", 403, "geçersiz sürücü\n"},
      {"E:", "", "anahtar-1", 400, "geçersiz dosya adı\n"},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(std::string(r.surucu) + " " + std::string(r.ad) + " " + std::string(r.anahtar));
    auto t = yukleAnahtarla(r.surucu, r.ad, r.anahtar, "G0 bes");
    EXPECT_EQ(t.Durum, r.durum);
    EXPECT_EQ(t.Govde, r.govde);
  }
  EXPECT_TRUE(adlar(fs::path(f.yol())).empty());
  EXPECT_EQ(adlar(kok()), (std::set<std::string>{"parca.NC", "parca_1.NC", "parca_2.NC"}));

  // A first write that broke off leaves nothing to answer: the repeat writes.
  std::string const baslik = "POST /usb/yaz?surucu=E:&ad=kirik&istek=anahtar-3 HTTP/1.1\r\nHost: 127.0.0.1:" +
                             std::to_string(port) + "\r\nContent-Length: 10000000\r\n\r\n";
  {
    asio::io_context io;
    asio::ip::tcp::socket soket(io);
    yereleBaglan(soket, port);
    hepsiniYaz(soket, baslik + std::string(1024 * 1024, 'x'));
    ASSERT_TRUE(kosulBekle([&] { return geciciVarMi(kok()); }));
    soket.close();
  }
  ASSERT_TRUE(kosulBekle([&] { return !geciciVarMi(kok()); }));
  auto t = yukleAnahtarla("E:", "kirik", "anahtar-3", "G0 alti");
  EXPECT_EQ(t.Govde, "{\"dosya\":\"kirik.NC\"}\n");
  EXPECT_EQ(dosyaIcerigi(kok() / "kirik.NC"), "G0 alti");
}

// A repeat that comes while the first write is still being written waits for it and gets its
// answer.
TEST_F(UsbTest, IlkYazmaSurerkenTekrarOnuBekler) {
  std::string const hedef = "/usb/yaz?surucu=E:&ad=uzun&istek=anahtar-bekle";
  std::string const govde = "G1 X" + std::string(2 * 1024 * 1024, '1');
  std::string const ilk = istekMetni("POST", hedef, govde);
  asio::io_context io;
  asio::ip::tcp::socket soket(io);
  yereleBaglan(soket, port);
  std::size_t const yarisi = ilk.size() - 1024 * 1024;
  hepsiniYaz(soket, std::string_view(ilk).substr(0, yarisi));
  ASSERT_TRUE(kosulBekle([&] { return geciciVarMi(kok()); }));

  HamYanit tekrar;
  std::jthread ikinci([&] { tekrar = istek("POST", hedef, "G0 baska"); });
  // Time for the repeat to arrive (nothing on the server's side tells that it has); it must not
  // have been answered meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(tekrar.Durum, 0u);
  hepsiniYaz(soket, std::string_view(ilk).substr(yarisi));
  boost::system::error_code hata;
  std::string const cevap = sonunaKadarOku(soket, hata);
  ikinci.join();
  EXPECT_TRUE(cevap.starts_with("HTTP/1.1 200 ")) << cevap.substr(0, 200);
  EXPECT_TRUE(cevap.ends_with("\r\n\r\n{\"dosya\":\"uzun.NC\"}\n")) << cevap.substr(0, 200);
  EXPECT_EQ(tekrar.Durum, 200u);
  EXPECT_EQ(tekrar.Govde, "{\"dosya\":\"uzun.NC\"}\n");
  EXPECT_EQ(adlar(kok()), std::set<std::string>{"uzun.NC"});
  EXPECT_TRUE(dosyaIcerigi(kok() / "uzun.NC") == govde);
}

// What a killed upload left on the stick goes with the next listing or upload on that drive; the
// temporary file of an upload under way stays.
TEST_F(UsbTest, OlenYuklemeninGeciciDosyasiSonrakiListedeSilinir) {
  for (std::string_view tetik : {"liste", "yukleme"}) {
    SCOPED_TRACE(std::string(tetik));
    dosyaKoy(kok() / ".senvar-yukleme-0123456789abcdef-7.tmp", std::string(1024 * 1024, 'x'));
    dosyaKoy(kok() / ".senvar-yukleme-baska.txt", "kalir");
    fs::create_directory(kok() / ".senvar-yukleme-klasor.tmp");
    if (tetik == "liste") {
      auto y = istek("GET", "/usb/nc?surucu=e:");
      EXPECT_EQ(y.Govde, "[]\n");
    } else {
      EXPECT_EQ(yukle("E:", "yeni", "G0").Durum, 200u);
      fs::remove(kok() / "yeni.NC");
    }
    EXPECT_EQ(adlar(kok()), (std::set<std::string>{".senvar-yukleme-baska.txt", ".senvar-yukleme-klasor.tmp"}));
    fs::remove(kok() / ".senvar-yukleme-baska.txt");
    fs::remove(kok() / ".senvar-yukleme-klasor.tmp");
  }

  std::string const baslik = "POST /usb/yaz?surucu=E:&ad=suren HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nContent-Length: 3000000\r\nConnection: close\r\n\r\n";
  asio::io_context io;
  asio::ip::tcp::socket soket(io);
  yereleBaglan(soket, port);
  hepsiniYaz(soket, baslik + std::string(1024 * 1024, 'x'));
  ASSERT_TRUE(kosulBekle([&] { return geciciVarMi(kok()); }));
  EXPECT_EQ(istek("GET", "/usb/nc?surucu=E:").Govde, "[]\n");
  EXPECT_EQ(yukle("e:", "baska", "G0").Durum, 200u);
  EXPECT_TRUE(geciciVarMi(kok()));
  hepsiniYaz(soket, std::string(2000000, 'y'));
  boost::system::error_code hata;
  EXPECT_TRUE(sonunaKadarOku(soket, hata).ends_with("{\"dosya\":\"suren.NC\"}\n"));
  EXPECT_EQ(adlar(kok()), (std::set<std::string>{"baska.NC", "suren.NC"}));
  EXPECT_EQ(fs::file_size(kok() / "suren.NC"), 3000000u);
}

// A program that does not fit is refused with 507: by its length before anything is written, or,
// sent in chunks, when the drive fills, with the old program intact and nothing left.
TEST_F(UsbTest, SigmayanProgram507) {
  dosyaKoy(kok() / "parca.nc", "eski program");
  std::string const devasa = "POST /usb/yaz?surucu=E:&ad=parca.nc&uzerineYaz=1 HTTP/1.1\r\nHost: 127.0.0.1:" +
                             std::to_string(port) + "\r\nContent-Length: 1125899906842624\r\nConnection: close\r\n\r\n";
  auto y = hamIstek(port, devasa + "G0");
  EXPECT_EQ(y.Durum, 507u);
  EXPECT_EQ(y.Govde, "sürücüde yeterli boş yer yok\n");
  EXPECT_EQ(adlar(kok()), std::set<std::string>{"parca.nc"});
  EXPECT_EQ(dosyaIcerigi(kok() / "parca.nc"), "eski program");

  // The drive that fills: a small tmpfs, which only root may mount.
  if (::geteuid() != 0) GTEST_SKIP() << "a small drive to fill needs root (tmpfs)";
  GeciciKlasor kucuk;
  if (::system(("mount -t tmpfs -o size=1m senvar-test " + kucuk.yol()).c_str()) != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  }
  struct Ayir {
    std::string yol;
    ~Ayir() { [[maybe_unused]] int r = ::system(("umount " + yol).c_str()); }
  } ayir{kucuk.yol()};
  platform::surucuEkle('K', kucuk.yol(), platform::SurucuTuru::cikarilabilir);
  fs::path const k(kucuk.yol());
  dosyaKoy(k / "parca.nc", "eski program");
  for (std::optional<std::string_view> uzerineYaz : {std::optional<std::string_view>("1"), std::optional<std::string_view>()}) {
    SCOPED_TRACE(uzerineYaz ? "uzerineYaz=1" : "numarali");
    std::string hedef = "/usb/yaz?surucu=K:&ad=parca.nc";
    if (uzerineYaz) hedef += "&uzerineYaz=1";
    // 2 MiB in chunks of 64 KiB, on a drive of 1 MiB.
    std::string istekMetni = "POST " + hedef + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 32; ++i) istekMetni += "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    istekMetni += "0\r\n\r\n";
    auto c = hamIstek(port, istekMetni);
    EXPECT_EQ(c.Durum, 507u);
    EXPECT_EQ(c.Govde, "sürücüde yeterli boş yer yok\n");
    EXPECT_EQ(adlar(k), std::set<std::string>{"parca.nc"});
    EXPECT_EQ(dosyaIcerigi(k / "parca.nc"), "eski program");
  }
  // What fits is still written.
  auto sigan = yukle("K:", "kucuk", std::string(100 * 1024, 'z'));
  EXPECT_EQ(sigan.Govde, "{\"dosya\":\"kucuk.NC\"}\n");
}

// Natively no drive has a volume to describe: the list is empty, whatever the drive table holds.
TEST_F(UsbTest, SurucuBilgileriYerelde) {
  auto y = istek("GET", "/usb/bilgi");
  EXPECT_EQ(y.Durum, 200u);
  EXPECT_EQ(y.baslik("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(y.Govde, "[]\n");
  EXPECT_EQ(istek("POST", "/usb/bilgi").Durum, 404u);
  // The same gate as every drive route.
  auto yabanci = istekGonder(port, "GET", "/usb/bilgi", "Origin: https://baska.example\r\n", "");
  EXPECT_EQ(yabanci.Durum, 403u);
}

// The repeat of an upload reads its body to the end before the first write's answer, so that a
// client still sending a large body gets that answer and keeps its connection.
TEST_F(UsbTest, TekrarinGovdesiOkunurBaglantiKalir) {
  std::string const hedef = "/usb/yaz?surucu=E:&ad=buyuk&istek=anahtar-govde";
  std::string const govde(3 * 1024 * 1024, 'x');
  ASSERT_EQ(istek("POST", hedef, govde).Govde, "{\"dosya\":\"buyuk.NC\"}\n");
  asio::io_context io;
  asio::ip::tcp::socket soket(io);
  yereleBaglan(soket, port);
  hepsiniYaz(soket, istekMetni("POST", hedef, govde, false) + istekMetni("GET", "/usb", ""));
  boost::system::error_code hata;
  std::string const gelen = sonunaKadarOku(soket, hata);
  std::size_t const ikinci = gelen.find("HTTP/1.1 200 ", 1);
  ASSERT_TRUE(gelen.starts_with("HTTP/1.1 200 ")) << gelen.substr(0, 300);
  EXPECT_NE(gelen.find("\r\n\r\n{\"dosya\":\"buyuk.NC\"}\n"), std::string::npos) << gelen.substr(0, 300);
  ASSERT_NE(ikinci, std::string::npos) << gelen;
  EXPECT_TRUE(gelen.ends_with("\r\n\r\n[\"E:\"]\n")) << gelen.substr(ikinci);
  EXPECT_EQ(adlar(kok()), std::set<std::string>{"buyuk.NC"});
}

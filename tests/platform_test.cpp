// Conformance of the platform services: the same cases run against the POSIX layer natively and
// against the Win32 layer under Wine.

#include "platform/platform.hpp"

#include "platform/dosya_okuma.hpp"
#include "platform/surucu.hpp"

#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using asio::ip::tcp;

// The platform layer takes UTF-8 paths in the host's own form; std::filesystem builds them.
std::string metin(fs::path const& yol) {
  // u8string gives char8_t text, a type of its own that doesn't convert to std::string; the bytes
  // are copied one by one and stay UTF-8.
  auto const u8 = yol.u8string();
  return std::string(u8.begin(), u8.end());
}

class PlatformTest : public ::testing::Test {
 protected:
  // The char8_t parameter makes std::filesystem read the name as UTF-8; a plain char name would go
  // through the active code page on Windows.
  fs::path yol(std::u8string_view ad) const { return kok_ / ad; }

  // Names in the test folder, UTF-8, sorted.
  std::vector<std::string> girdiler(fs::path const& klasor) const {
    // directory_iterator promises no order, so the names are sorted to make comparisons with fixed
    // lists stable.
    std::vector<std::string> adlar;
    for (auto const& g : fs::directory_iterator(klasor)) adlar.push_back(metin(g.path().filename()));
    std::sort(adlar.begin(), adlar.end());
    return adlar;
  }

  GeciciKlasor klasor_;
  // Built from klasor_, so it must stay declared after it: members are initialised in declaration
  // order. Going through u8string keeps the folder name UTF-8 on Windows.
  fs::path const kok_{std::u8string(klasor_.yol().begin(), klasor_.yol().end())};
};

TEST_F(PlatformTest, TurkceAdliDosyaYazilipAyniAdlaOkunur) {
  fs::path const klasor = yol(u8"çalışma ağacı");
  ASSERT_TRUE(fs::create_directory(klasor));
  fs::path const dosya = klasor / u8"şğüöçıİ Ğ.nc";

  // More than one read buffer of every byte value, NUL and invalid UTF-8 included.
  std::string veri;
  // 7 is odd, so each run of 256 steps gives every byte value once, and i / 256 shifts the next
  // run by one: i = 0 gives 0, i = 256 gives 1793 & 0xff = 1. Neighbouring blocks therefore
  // differ, and a dropped block would show.
  for (int i = 0; i < 200'001; ++i) veri.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));

  // The platform calls return an error code that is true on failure, so ASSERT_FALSE here means
  // the call must succeed.
  ASSERT_FALSE(platform::dosyaYazAtomik(metin(dosya), veri));

  // Seen under the same name by an independent API: a wrong conversion would make another name.
  EXPECT_EQ(girdiler(klasor), std::vector<std::string>{metin(u8"şğüöçıİ Ğ.nc")});
  EXPECT_EQ(fs::file_size(dosya), veri.size());

  auto okunan = platform::dosyaOku(metin(dosya));
  ASSERT_TRUE(okunan) << platform::hataMetni(okunan.error());
  // Compared inside EXPECT_TRUE so that a failure doesn't print 200,001 bytes of binary data.
  EXPECT_TRUE(*okunan == veri);
}

TEST_F(PlatformTest, AtomikYazmaVarOlaniDegistirirGeciciDosyaBirakmaz) {
  fs::path const dosya = yol(u8"file-server.json");
  // The order matters: a shorter text after a longer one, then an empty one, would leave an old
  // tail behind if the file were overwritten in place without being cut.
  for (std::string const veri : {"ilk içerik, sonrakilerden uzun", "yeni", ""}) {
    SCOPED_TRACE(veri);
    ASSERT_FALSE(platform::dosyaYazAtomik(metin(dosya), veri));
    auto okunan = platform::dosyaOku(metin(dosya));
    ASSERT_TRUE(okunan);
    EXPECT_EQ(*okunan, veri);
    // The folder must hold the target alone after each write, so a temporary file left under
    // another name fails here.
    EXPECT_EQ(girdiler(kok_), std::vector<std::string>{"file-server.json"});
    EXPECT_NE(fs::status(dosya).permissions() & fs::perms::owner_write, fs::perms::none)
        << "the written file must not be read-only";
  }
}

TEST_F(PlatformTest, BulunamayanDosyaVeKlasorAyirtEdilir) {
  ASSERT_FALSE(platform::dosyaYazAtomik(metin(yol(u8"var.nc")), "x"));
  struct Satir {
    char const* ad;
    // Kept as a function so that the operation runs inside the loop, under its own trace, and not
    // while the table is being built.
    std::function<platform::error_code()> islem;
    bool bulunamadi;
  };
  // Both helpers take the path by value and copy it into the inner lambda, because the paths
  // passed in are temporaries that are gone by the time the operation runs.
  auto okuma = [](fs::path p) { return [p] { return platform::dosyaOku(metin(p)).error(); }; };
  auto durumu = [](fs::path p) { return [p] { return platform::dosyaDurumu(metin(p)).error(); }; };
  // A missing parent folder counts as "not found" just as a missing file does, although Windows
  // has separate codes for the two. Reading a folder as a file also fails, but for another reason,
  // so it must not be sorted with them.
  Satir const satirlar[] = {
      {"missing file read", okuma(yol(u8"yok.nc")), true},
      {"file in a missing folder read", okuma(yol(u8"yok") / u8"a.nc"), true},
      {"missing file status", durumu(yol(u8"yok.nc")), true},
      {"status in a missing folder", durumu(yol(u8"yok") / u8"a.nc"), true},
      {"write into a missing folder", [&] { return platform::dosyaYazAtomik(metin(yol(u8"yok") / u8"a.nc"), "x"); },
       true},
      {"folder read as a file", okuma(kok_), false},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(s.ad);
    platform::error_code const hata = s.islem();
    ASSERT_TRUE(hata);
    EXPECT_EQ(platform::bulunamadiMi(hata), s.bulunamadi) << platform::hataMetni(hata);
  }
  // A code that holds no error is not "not found" either.
  EXPECT_FALSE(platform::bulunamadiMi(platform::error_code{}));
  // The failed write must not have created the missing folder or left a temporary file.
  EXPECT_EQ(girdiler(kok_), std::vector<std::string>{"var.nc"});
}

// The system reads a path only up to a NUL: every file call refuses a path that holds one, so
// that what the program checked is never a longer text than what the system opens.
TEST_F(PlatformTest, NulTasiyanYolHerCagridaReddedilir) {
  std::string const hedef = metin(yol(u8"hedef.nc"));
  ASSERT_FALSE(platform::dosyaYazAtomik(hedef, "asil"));
  ASSERT_TRUE(fs::create_directory(yol(u8"klasor")));
  // Takes its own copy of the path and adds a NUL and a tail. With ".txt" the std::string ends
  // like a text file, while a C-string call would stop at the NUL and reach hedef.nc.
  auto const nullu = [](std::string yol, std::string_view ek) {
    yol.push_back('\0');
    yol.append(ek);
    return yol;
  };
  std::string const hedefNul = nullu(hedef, ".txt");
  std::string const yeniNul = nullu(metin(yol(u8"yeni.nc")), "");
  // Cut at the NUL this names the folder itself; read in full it would seem to go up to the
  // parent.
  std::string const klasorNul = nullu(metin(yol(u8"klasor")), "\\..");

  struct Satir {
    char const* ne;
    // Returns true when the call refused the path. The calls report failure in two ways, a result
    // that tests false or an error code that tests true, and each row turns its own into this one
    // form.
    std::function<bool()> basarisizMi;
  };
  Satir const satirlar[] = {
      {"dosyaOku", [&] { return !platform::dosyaOku(hedefNul); }},
      {"durum", [&] { return !platform::dosyaDurumu(hedefNul); }},
      {"durum of a folder", [&] { return !platform::dosyaDurumu(klasorNul); }},
      {"dosyaYazAtomik", [&] { return static_cast<bool>(platform::dosyaYazAtomik(hedefNul, "yeni")); }},
      {"klasorOlustur", [&] { return static_cast<bool>(platform::klasorOlustur(yeniNul)); }},
      {"eklemeIcinAc", [&] {
         // If the open wrongly succeeds, the handle is closed so that it doesn't disturb the
         // checks that follow.
         auto f = platform::eklemeIcinAc(yeniNul);
         if (f) std::fclose(*f);
         return !f;
       }},
      {"yenidenAdlandir from", [&] { return static_cast<bool>(platform::yenidenAdlandir(hedefNul, metin(yol(u8"b.nc")))); }},
      {"yenidenAdlandir to", [&] { return static_cast<bool>(platform::yenidenAdlandir(hedef, yeniNul)); }},
      {"OkunanDosya::ac", [&] { return !platform::OkunanDosya::ac(hedefNul); }},
      {"klasorListele", [&] { return !platform::klasorListele(klasorNul); }},
      {"yeniDosyaOlustur", [&] { return !platform::yeniDosyaOlustur(yeniNul, false); }},
      {"dosyaTasi from", [&] { return static_cast<bool>(platform::dosyaTasi(hedefNul, metin(yol(u8"b.nc")), true)); }},
      {"dosyaTasi to", [&] { return static_cast<bool>(platform::dosyaTasi(hedef, yeniNul, true)); }},
      {"dosyaTasi to, not replacing", [&] { return static_cast<bool>(platform::dosyaTasi(hedef, hedefNul, false)); }},
      {"sil", [&] { return static_cast<bool>(platform::sil(hedefNul)); }},
      {"sil of a folder", [&] { return static_cast<bool>(platform::sil(klasorNul)); }},
  };
  // The folder is checked after every row, not once at the end, so that a call which got through
  // is named by its own row instead of spoiling later ones.
  for (auto const& s : satirlar) {
    EXPECT_TRUE(s.basarisizMi()) << s.ne;
    // Nothing that the text before the NUL names was touched, and nothing was made.
    auto icerik = platform::dosyaOku(hedef);
    ASSERT_TRUE(icerik) << s.ne;
    EXPECT_EQ(*icerik, "asil") << s.ne;
    EXPECT_EQ(girdiler(kok_), (std::vector<std::string>{"hedef.nc", "klasor"})) << s.ne;
    EXPECT_TRUE(fs::is_directory(yol(u8"klasor"))) << s.ne;
  }
}

TEST_F(PlatformTest, KlasorEbeveynleriyleOlusturulurVarOlanBasaridir) {
  // Three levels are missing at once, one with non-ASCII letters, so the call has to create the
  // parents too.
  fs::path const derin = yol(u8"a") / u8"ğüş" / u8"c";
  ASSERT_FALSE(platform::klasorOlustur(metin(derin)));
  EXPECT_TRUE(fs::is_directory(derin));
  EXPECT_FALSE(platform::klasorOlustur(metin(derin)));
  EXPECT_FALSE(platform::klasorOlustur(metin(yol(u8"a"))));

  // A trailing separator names the same folder.
  fs::path const sonAyiracli = yol(u8"d") / u8"e" / u8"";
  // Appending an empty part to a path adds a trailing separator, so the path handed over here ends
  // in one.
  ASSERT_FALSE(platform::klasorOlustur(metin(sonAyiracli)));
  EXPECT_TRUE(fs::is_directory(yol(u8"d") / u8"e"));

  // A file in the way is not a folder that exists.
  fs::path const dosya = yol(u8"dosya");
  ASSERT_FALSE(platform::dosyaYazAtomik(metin(dosya), "x"));
  // Unlike an existing folder, an existing file must give an error, both as the last part and, in
  // the next check, as a parent.
  EXPECT_TRUE(platform::klasorOlustur(metin(dosya)));
  EXPECT_TRUE(platform::klasorOlustur(metin(dosya / u8"alt")));
  EXPECT_TRUE(fs::is_regular_file(dosya));
}

TEST_F(PlatformTest, DurumKlasoruVeDosyaBoyutunuVerir) {
  auto klasor = platform::dosyaDurumu(metin(kok_));
  ASSERT_TRUE(klasor);
  EXPECT_TRUE(klasor->KlasorMu);

  // The same file is rewritten with each size, so the status has to reflect the current file. Zero
  // must come back as a valid size, and 70,001 doesn't fit in 16 bits.
  for (std::size_t boyut : {std::size_t{0}, std::size_t{1}, std::size_t{70'001}}) {
    SCOPED_TRACE(boyut);
    fs::path const dosya = yol(u8"ölçü.nc");
    ASSERT_FALSE(platform::dosyaYazAtomik(metin(dosya), std::string(boyut, 'G')));
    auto d = platform::dosyaDurumu(metin(dosya));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->KlasorMu);
    EXPECT_EQ(d->Boyut, boyut);
  }
}

TEST(PlatformServisTest, GuvenliRastgeleHerSeferindeBaskaOnAltiBaytVerir) {
  // Both arrays start as zeros, so a call that reported success without filling them would leave
  // them equal and fail the comparison below. Two real 16-byte results are equal with a chance of
  // one in 2^128.
  std::array<unsigned char, 16> bir{}, iki{};
  ASSERT_FALSE(platform::guvenliRastgele(bir));
  ASSERT_FALSE(platform::guvenliRastgele(iki));
  EXPECT_NE(bir, iki);
  // Asking for no bytes is a success, not an error.
  EXPECT_FALSE(platform::guvenliRastgele(std::span<unsigned char>{}));
}

TEST_F(PlatformTest, HataMetniSisteminMetniniVerir) {
  auto const yok = platform::dosyaOku(metin(yol(u8"yok.nc")));
  auto const klasor = platform::dosyaOku(metin(kok_));
  ASSERT_FALSE(yok);
  ASSERT_FALSE(klasor);
  std::string const yokMetni = platform::hataMetni(yok.error());
  // The next check needs this: for an empty text size() - 1 wraps round to npos, which is also
  // what the search returns, and the comparison would pass.
  ASSERT_FALSE(yokMetni.empty());
  // Log lines follow the text: no line break or blank may trail it.
  EXPECT_EQ(yokMetni.find_last_not_of("\r\n "), yokMetni.size() - 1) << yokMetni;
  EXPECT_NE(yokMetni, platform::hataMetni(klasor.error()));
}

TEST(PlatformServisTest, OrtamDegiskeniVarOlaniOkurOlmayaniBosVerir) {
  EXPECT_FALSE(platform::ortamDegiskeni("PATH").empty());
  // A variable that isn't set and an empty name both give an empty string, so callers can't tell
  // "not set" from "set to nothing" by this call.
  EXPECT_EQ(platform::ortamDegiskeni("SENVAR_HIC_TANIMLANMAMIS_DEGISKEN"), "");
  EXPECT_EQ(platform::ortamDegiskeni(""), "");
}

class DinleyiciTest : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, so the tests don't depend on a fixed one being
  // unused.
  tcp::endpoint yerel(unsigned short port = 0) const { return {asio::ip::make_address_v4("127.0.0.1"), port}; }
  asio::io_context ctx_;
};

TEST_F(DinleyiciTest, AcilanDinleyiciBaglantiKabulEder) {
  tcp::acceptor dinleyici(ctx_);
  ASSERT_FALSE(platform::dinleyiciAc(dinleyici, yerel()));
  tcp::socket istemci(ctx_);
  platform::error_code hata;
  // The acceptor was opened on port 0, so the real port is known only after the bind and must be
  // read back before connecting.
  auto const uc = dinleyici.local_endpoint();
  // The connect can finish before anything is accepted, because the system completes the handshake
  // from the listen queue; the accept below then takes that waiting connection.
  adimBekle(istemci, [&](auto bitis) { istemci.async_connect(uc, bitis); }, hata);
  ASSERT_FALSE(hata) << platform::hataMetni(hata);
  tcp::socket kabul(ctx_);
  adimBekle(ctx_, dinleyici, [&](auto bitis) { dinleyici.async_accept(kabul, bitis); }, hata);
  EXPECT_FALSE(hata) << platform::hataMetni(hata);
}

TEST_F(DinleyiciTest, BaskasininTuttuguPortReddedilir) {
  // Holders as other programs may open them: exclusively (as we do), with address sharing
  // (Asio's default acceptor), and with no option at all.
  struct Satir {
    char const* ad;
    // Opens the given acceptor in the row's own way and returns the first error, so a holder that
    // couldn't be set up isn't mistaken for a refused port.
    std::function<platform::error_code(tcp::acceptor&)> tut;
  };
  Satir const satirlar[] = {
      {"held by dinleyiciAc", [&](tcp::acceptor& a) { return platform::dinleyiciAc(a, yerel()); }},
      {"held with SO_REUSEADDR",
       [&](tcp::acceptor& a) {
         // Each step runs only if the one before it succeeded, so the returned code belongs to the
         // step that failed. The option has to be set before the bind to have an effect.
         platform::error_code hata;
         a.open(tcp::v4(), hata);
         if (!hata) a.set_option(tcp::acceptor::reuse_address(true), hata);
         if (!hata) a.bind(yerel(), hata);
         if (!hata) a.listen(asio::socket_base::max_listen_connections, hata);
         return hata;
       }},
      {"held without options",
       [&](tcp::acceptor& a) {
         platform::error_code hata;
         a.open(tcp::v4(), hata);
         if (!hata) a.bind(yerel(), hata);
         if (!hata) a.listen(asio::socket_base::max_listen_connections, hata);
         return hata;
       }},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(s.ad);
    // Must stay open until the second attempt is over; its destruction at the end of each round
    // frees the port.
    tcp::acceptor tutan(ctx_);
    ASSERT_FALSE(s.tut(tutan));
    tcp::acceptor ikinci(ctx_);
    // Uses the holder's real port. Passing yerel() again would ask for port 0 and get another free
    // port, and nothing would be refused.
    platform::error_code const hata = platform::dinleyiciAc(ikinci, tutan.local_endpoint());
    EXPECT_TRUE(hata);
    EXPECT_FALSE(platform::hataMetni(hata).empty());
  }
}

TEST_F(DinleyiciTest, KapatilanDinleyicininPortuHemenYenidenAcilir) {
  // A quick stop and start on the same address: the listener binds as strictly as Windows' exclusive
  // use (a TIME_WAIT of the address's own connections would refuse the bind), so the server ends
  // its connections with a reset, which leaves no TIME_WAIT, and the port binds again at once.
  tcp::endpoint adres;
  {
    // The inner block closes the listener when it ends, so the address is free of it before the
    // second open; only adres outlives the block.
    tcp::acceptor dinleyici(ctx_);
    ASSERT_FALSE(platform::dinleyiciAc(dinleyici, yerel()));
    adres = dinleyici.local_endpoint();
    tcp::socket istemci(ctx_), kabul(ctx_);
    platform::error_code hata;
    adimBekle(istemci, [&](auto bitis) { istemci.async_connect(adres, bitis); }, hata);
    ASSERT_FALSE(hata) << platform::hataMetni(hata);
    adimBekle(ctx_, dinleyici, [&](auto bitis) { dinleyici.async_accept(kabul, bitis); }, hata);
    ASSERT_FALSE(hata) << platform::hataMetni(hata);
    // A linger time of zero turns the close into a reset. It must be set before closing, and the
    // accepted side is closed before the client so that the reset is what ends the connection.
    kabul.set_option(asio::socket_base::linger(true, 0), hata);
    kabul.close(hata);
    istemci.close(hata);
  }
  tcp::acceptor yeniden(ctx_);
  // Reopens the exact address, port included, with no retry or pause: the first attempt must
  // succeed.
  platform::error_code const hata = platform::dinleyiciAc(yeniden, adres);
  EXPECT_FALSE(hata) << platform::hataMetni(hata);
}

}  // namespace

// Final paths on Windows: what GetFinalPathNameByHandleW names, how NTFS compares names, and the
// file route refusing what a junction, a link, a short name or a Turkish İ/I neighbour leads to.

#include "platform/dosya_okuma.hpp"

#include "config/config.hpp"
#include "platform/platform.hpp"
#include "platform/win/genis.hpp"
#include "program/sunucu.hpp"
#include "temel/son_yol.hpp"
#include "temel/sorgu.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::string_view tur = "izinli olmayan dosya türü\n";
constexpr std::string_view disinda = "izinli klasör dışında\n";

std::wstring genisYol(std::string const& yol) { return *platform::win::genis(yol); }

TEST(AdlarAyniMiWin, NtfsGibi) {
  struct Satir {
    std::string_view a, b;
    bool ayni;
  };
  Satir const satirlar[] = {
      {"CNC", "cnc", true},
      {"Programlar", "PROGRAMLAR", true},
      {"\xC5\x9F\xC3\xA7\xC3\xB6\xC4\x9F\xC3\xBC", "\xC5\x9E\xC3\x87\xC3\x96\xC4\x9E\xC3\x9C", true},  // şçöğü, ŞÇÖĞÜ
      {"i\xC5\x9F", "I\xC5\x9E", true},                                                            // iş, IŞ
      {"\xC4\xB0\xC5\x9E", "\xC4\xB0\xC5\x9F", true},                                              // İŞ, İş
      // İ has no other case in the ordinal table: it stays apart from I and from i.
      {"\xC4\xB0\xC5\x9E", "I\xC5\x9E", false},
      {"\xC4\xB0\xC5\x9E", "i\xC5\x9F", false},
      {"notes.txt1", "NOTES~1.TXT", false},
      {"a.nc", "a.nc ", false},
      // Ordinal: no expansions and no equivalents.
      {"stra\xC3\x9F" "e", "STRASSE", false},
      {"e\xCC\x81", "\xC3\xA9", false},
      {"\xFF", "\xFF", true},
      {"\xFF", "\xFE", false},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(std::string(s.a) + " | " + std::string(s.b));
    EXPECT_EQ(platform::adlarAyniMi(s.a, s.b), s.ayni);
    EXPECT_EQ(platform::adlarAyniMi(s.b, s.a), s.ayni);
  }
}

// The final path comes without the "\\?\" of the long form, in the form a root's final path has.
TEST(SonYolWin, DosyaVeKlasorAyniBicimde) {
  GeciciKlasor kok;
  ASSERT_FALSE(platform::dosyaYazAtomik(kok.alt("Parça.nc"), "G0"));
  auto klasor = platform::klasorSonYolu(kok.yol());
  ASSERT_TRUE(klasor) << klasor.error().message();
  EXPECT_FALSE(klasor->starts_with("\\\\?\\")) << *klasor;
  ASSERT_GE(klasor->size(), 3u);
  EXPECT_EQ((*klasor)[1], ':') << *klasor;

  // Asked for in another case, the file is named as it is stored.
  auto dosya = platform::OkunanDosya::ac(kok.yol() + "\\PARÇA.NC");
  ASSERT_TRUE(dosya) << dosya.error().message();
  auto sonYol = dosya->sonYol();
  ASSERT_TRUE(sonYol) << sonYol.error().message();
  AdKurali const kural{platform::sonYolAyiricisi(), &platform::adlarAyniMi};
  EXPECT_TRUE(sonYolAltindaMi(*sonYol, *klasor, kural)) << *sonYol << " | " << *klasor;
  EXPECT_TRUE(sonYol->ends_with("\\Parça.nc")) << *sonYol;

  auto surucu = platform::klasorSonYolu(klasor->substr(0, 3));
  ASSERT_TRUE(surucu) << surucu.error().message();
  EXPECT_EQ(*surucu, klasor->substr(0, 3));
  EXPECT_FALSE(platform::klasorSonYolu(kok.alt("yok")));
}

// A root "İŞ" beside a folder "IŞ", files inside and outside, and a server serving that root.
class SonYolSunWin : public ::testing::Test {
 protected:
  void SetUp() override {
    kok = gecici.alt("\xC4\xB0\xC5\x9E");
    komsu = gecici.alt("I\xC5\x9E");
    dis = gecici.alt("dis");
    for (auto const& k : {kok, komsu, dis}) ASSERT_FALSE(platform::klasorOlustur(k));
    ASSERT_FALSE(platform::dosyaYazAtomik(kok + "\\a.nc", "G0 icerde"));
    ASSERT_FALSE(platform::dosyaYazAtomik(komsu + "\\k.nc", "komsu"));
    ASSERT_FALSE(platform::dosyaYazAtomik(dis + "\\gizli.nc", "gizli"));
  }
  void baslat() {
    Config cfg = varsayilanConfig();
    cfg.Kokler = std::vector<std::string>{kok};
    port = bosPortaBaslat(cfg, [this](Config const& c) { return s.ilkBaslat(c); });
    ASSERT_NE(port, 0);
  }
  void bekle(std::string const& yol, unsigned durum, std::string_view govde) {
    SCOPED_TRACE(yol);
    auto y = httpGet(port, "/dosya?yol=" + formKodla(yol));
    EXPECT_EQ(y.Durum, durum);
    EXPECT_EQ(y.Govde, govde);
  }

  GeciciKlasor gecici;
  std::string kok, komsu, dis;
  sunucu s;
  unsigned short port = 0;
};

// The root test lower-cases İ and I both to i and admits the neighbour; NTFS keeps them apart.
TEST_F(SonYolSunWin, TurkceIKomsusuReddedilir) {
  baslat();
  bekle(kok + "\\a.nc", 200, "G0 icerde");
  bekle(komsu + "\\k.nc", 403, disinda);
}

// Wine makes 8.3 names up on request for long names; NTFS keeps them where they are enabled.
TEST_F(SonYolSunWin, KisaAdUzunAdinUzantisiylaDenetlenir) {
  ASSERT_FALSE(platform::dosyaYazAtomik(kok + "\\notes.txt1", "not"));
  ASSERT_FALSE(platform::dosyaYazAtomik(kok + "\\uzun program.nc", "G1"));
  baslat();
  for (std::string_view ad : {"notes.txt1", "uzun program.nc"}) {
    std::wstring const uzun = genisYol(kok + "\\" + std::string(ad));
    std::wstring kisa(MAX_PATH, L'\0');
    DWORD const n = GetShortPathNameW(uzun.c_str(), kisa.data(), MAX_PATH);
    kisa.resize(n);
    if (n == 0 || kisa == uzun) GTEST_SKIP() << "no short name for " << ad << " here";
    // Only the last name short: the root test reads the folders as the root names them.
    std::string const kisaYol = kok + "\\" + platform::win::dar(kisa.substr(kisa.rfind(L'\\') + 1));
    if (ad == "notes.txt1") {
      // Only the short name has an extension that the request's check takes.
      ASSERT_TRUE(kisaYol.ends_with(".TXT")) << kisaYol;
      bekle(kisaYol, 403, tur);
    } else {
      bekle(kisaYol, 200, "G1");
    }
  }
}

// The data of a mount point (junction) reparse point, as FSCTL_SET_REPARSE_POINT takes it.
std::vector<char> bagVerisi(std::wstring const& hedef) {
  std::wstring const yerine = L"\\??\\" + hedef;
  std::size_t const yerineB = yerine.size() * sizeof(wchar_t), hedefB = hedef.size() * sizeof(wchar_t);
  std::size_t const veriB = 8 + yerineB + sizeof(wchar_t) + hedefB + sizeof(wchar_t);
  std::vector<char> tampon(8 + veriB, 0);
  auto yaz16 = [&tampon](std::size_t konum, WORD deger) { std::memcpy(&tampon[konum], &deger, sizeof deger); };
  DWORD const etiket = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(&tampon[0], &etiket, sizeof etiket);
  yaz16(4, static_cast<WORD>(veriB));
  yaz16(8, 0);
  yaz16(10, static_cast<WORD>(yerineB));
  yaz16(12, static_cast<WORD>(yerineB + sizeof(wchar_t)));
  yaz16(14, static_cast<WORD>(hedefB));
  std::memcpy(&tampon[16], yerine.data(), yerineB);
  std::memcpy(&tampon[16 + yerineB + sizeof(wchar_t)], hedef.data(), hedefB);
  return tampon;
}

TEST_F(SonYolSunWin, DisariGidenBaglantiReddedilir) {
  std::string const bag = kok + "\\bag";
  ASSERT_FALSE(platform::klasorOlustur(bag));
  DWORD hata = 0;
  {
    platform::win::CekirdekTutamaci klasor(CreateFileW(genisYol(bag).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                                       nullptr));
    ASSERT_TRUE(klasor.gecerliMi()) << GetLastError();
    std::vector<char> veri = bagVerisi(genisYol(dis));
    DWORD donen = 0;
    if (!DeviceIoControl(klasor.al(), FSCTL_SET_REPARSE_POINT, veri.data(), static_cast<DWORD>(veri.size()), nullptr,
                         0, &donen, nullptr))
      hata = GetLastError();
  }
  // Wine 8 answers success and makes nothing: the link counts only when it is there.
  std::wstring const baglanti = genisYol(kok + "\\disari.nc");
  bool const yapildi = CreateSymbolicLinkW(baglanti.c_str(), genisYol(dis + "\\gizli.nc").c_str(),
                                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
  DWORD const baglantiHatasi = yapildi ? ERROR_FILE_NOT_FOUND : GetLastError();
  bool const baglantiVar = yapildi && GetFileAttributesW(baglanti.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (hata != 0 && !baglantiVar)
    GTEST_SKIP() << "neither a junction (" << hata << ") nor a symbolic link (" << baglantiHatasi << ") can be made here";
  baslat();
  bekle(kok + "\\a.nc", 200, "G0 icerde");
  if (hata == 0) bekle(bag + "\\gizli.nc", 403, disinda);
  if (baglantiVar) bekle(kok + "\\disari.nc", 403, disinda);
}

}  // namespace

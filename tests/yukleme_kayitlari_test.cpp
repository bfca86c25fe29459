/*
 * Checks the bookkeeping that tells a repeated write request from a new one, and the count of
 * owners per temporary file. A key goes from basla, which answers yaz, to bitti, which stores the
 * answer for repeats, or to unut, which drops it. Times are passed in as offsets from t0, so no
 * test waits for the clock.
 */
#include "uclar/yukleme_kayitlari.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using Saat = IstekHafizasi::Saat;
using namespace std::chrono_literals;

}  // namespace

TEST(IstekAnahtari, SekizIleAltmisDortArasiHarfRakamTireAlt) {
  struct Satir {
    std::string anahtar;
    bool gecerli;
  };
  // Lengths 7 and 65 sit just outside the valid range. The rows with a bad character are within
  // it, so the character alone must fail them.
  Satir const satirlar[] = {
      {"abcdefgh", true},          {"ABCD-efg_0123", true},     {std::string(64, 'a'), true},
      {"abcdefg", false},          {std::string(65, 'a'), false}, {"", false},
      {"abcd efgh", false},        {"abcd.efgh", false},        {"abcd%20efgh", false},
      {"abçdefgh", false},         {"abcdefgh\n", false},       {"abcd/efgh", false},
      {"550e8400-e29b-41d4-a716-446655440000", true},
  };
  for (auto const& s : satirlar) EXPECT_EQ(istekAnahtariMi(s.anahtar), s.gecerli) << s.anahtar;
}

TEST(IstekHafizasi, IlkYazmaninCevabiSuresiBoyuncaVerilir) {
  IstekHafizasi h;
  Saat::time_point const t0{};
  std::string cevap;
  EXPECT_EQ(h.basla("anahtar-1", "E:", "parca", t0, cevap), IstekDurumu::yaz);
  // While the first write runs: the repeat waits; another drive or name is another write.
  EXPECT_EQ(h.basla("anahtar-1", "E:", "parca", t0 + 1s, cevap), IstekDurumu::bekle);
  EXPECT_EQ(h.basla("anahtar-1", "F:", "parca", t0 + 1s, cevap), IstekDurumu::baskaYazma);
  EXPECT_EQ(h.basla("anahtar-1", "E:", "parca.nc", t0 + 1s, cevap), IstekDurumu::baskaYazma);
  h.bitti("anahtar-1", R"({"dosya":"parca.NC"})", t0 + 2s);
  EXPECT_EQ(h.basla("anahtar-1", "E:", "parca", t0 + 2s + 9min, cevap), IstekDurumu::cevapla);
  EXPECT_EQ(cevap, R"({"dosya":"parca.NC"})");
  // Names are compared exactly, so a change of case is a different write even once the answer is
  // stored.
  EXPECT_EQ(h.basla("anahtar-1", "E:", "PARCA", t0 + 3s, cevap), IstekDurumu::baskaYazma);
  // Ten minutes after its answer the key is forgotten: it is a new write.
  EXPECT_EQ(h.basla("anahtar-1", "E:", "parca", t0 + 2s + 10min, cevap), IstekDurumu::yaz);
  EXPECT_EQ(h.boyut(), 1u);
}

TEST(IstekHafizasi, BasarisizYazmaUnutulurSuranHicUnutulmaz) {
  IstekHafizasi h(10min, 3);
  Saat::time_point const t0{};
  std::string cevap;
  ASSERT_EQ(h.basla("kirik-yazma", "E:", "a", t0, cevap), IstekDurumu::yaz);
  h.unut("kirik-yazma");
  EXPECT_EQ(h.basla("kirik-yazma", "E:", "a", t0, cevap), IstekDurumu::yaz);
  // A write under way outlives the bound on the number of keys and their time.
  for (std::string const k : {"bitti-1a", "bitti-2a", "bitti-3a"}) {
    ASSERT_EQ(h.basla(k, "E:", "a", t0, cevap), IstekDurumu::yaz);
    h.bitti(k, k, t0 + 1s);
  }
  // The unanswered key counts towards the bound of 3, so one answered key had to make room.
  EXPECT_EQ(h.boyut(), 3u);
  EXPECT_EQ(h.basla("kirik-yazma", "E:", "a", t0 + 1h, cevap), IstekDurumu::bekle);
  // Answered keys: the oldest goes first.
  IstekHafizasi s(10min, 3);
  for (int i = 0; i < 3; ++i) {
    std::string const k = "anahtar-" + std::to_string(i);
    ASSERT_EQ(s.basla(k, "E:", "a", t0, cevap), IstekDurumu::yaz);
    s.bitti(k, k, t0 + std::chrono::seconds(i));
  }
  // All three answers are still within their ten minutes here, so it is the bound that pushes out
  // anahtar-0.
  ASSERT_EQ(s.basla("anahtar-3", "E:", "a", t0 + 5s, cevap), IstekDurumu::yaz);
  EXPECT_EQ(s.boyut(), 3u);
  EXPECT_EQ(s.basla("anahtar-2", "E:", "a", t0 + 5s, cevap), IstekDurumu::cevapla);
  EXPECT_EQ(s.basla("anahtar-1", "E:", "a", t0 + 5s, cevap), IstekDurumu::cevapla);
  // Asked last because it starts a new write, which takes a place and would push out another
  // answered key.
  EXPECT_EQ(s.basla("anahtar-0", "E:", "a", t0 + 5s, cevap), IstekDurumu::yaz);
}

TEST(GeciciDosyalar, SahiplikSayilir) {
  GeciciDosyalar g;
  EXPECT_FALSE(g.sahipliMi("E:\\.senvar-yukleme-a.tmp"));
  g.ekle("E:\\.senvar-yukleme-a.tmp");
  g.ekle("E:\\.senvar-yukleme-a.tmp");
  // Two adds need two removals, so the file stays owned after this one.
  g.cikar("E:\\.senvar-yukleme-a.tmp");
  EXPECT_TRUE(g.sahipliMi("E:\\.senvar-yukleme-a.tmp"));
  g.cikar("E:\\.senvar-yukleme-a.tmp");
  EXPECT_FALSE(g.sahipliMi("E:\\.senvar-yukleme-a.tmp"));
}

#include "temel/unicode.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(KucukHarf, TekKod) {
  struct Satir {
    char32_t girdi, beklenen;
  };
  Satir const satirlar[] = {
      {U'A', U'a'},
      {U'Z', U'z'},
      {U'I', U'i'},
      {U'\u0130', U'i'},       // İ -> i, two bytes to one
      {U'\u0131', U'\u0131'},  // ı has no lower-case mapping of its own
      {U'\u015E', U'\u015F'},  // Ş
      {U'\u00C7', U'\u00E7'},  // Ç
      {U'\u00D6', U'\u00F6'},  // Ö
      {U'\u00DC', U'\u00FC'},  // Ü
      {U'\u011E', U'\u011F'},  // Ğ
      {U'\u212A', U'k'},       // KELVIN SIGN
      {U'\u00DF', U'\u00DF'},  // ß has only a full (not simple) upper form
      {U'\u1E9E', U'\u00DF'},  // ẞ
      {U'\u00D7', U'\u00D7'},  // × sits inside the Latin-1 capitals but is no letter
      {U'\u0178', U'\u00FF'},  // Ÿ maps far back
      {U'\u0100', U'\u0101'},  // alternating block: capitals on even code points
      {U'\u0101', U'\u0101'},
      {U'\u012E', U'\u012F'},
      {U'\u012F', U'\u012F'},
      {U'\u03A3', U'\u03C3'},          // Σ
      {U'\u03C2', U'\u03C2'},          // final ς stays
      {U'\u2160', U'\u2170'},          // Roman numeral one
      {U'\U00010400', U'\U00010428'},  // Deseret, four bytes in UTF-8
      {U'\U0001E921', U'\U0001E943'},  // Adlam, the last run
      {U'@', U'@'},
      {U'[', U'['},
      {U'a', U'a'},
      {U'1', U'1'},
      {0, 0},
      {U'\U0010FFFF', U'\U0010FFFF'},
      {0xD800, 0xD800},
      {0x110000, 0x110000},
  };
  for (auto const& s : satirlar) {
    EXPECT_EQ(kucukHarf(s.girdi), s.beklenen) << std::hex << "U+" << static_cast<unsigned>(s.girdi);
  }
}

// Every code point against the source data, when the data is on this machine (Debian's
// unicode-data); the table is generated from it, so this checks the generator and the lookup.
TEST(KucukHarf, UnicodeVerisiIleAyni) {
  std::ifstream dosya("/usr/share/unicode/UnicodeData.txt");
  if (!dosya) GTEST_SKIP() << "UnicodeData.txt not installed";
  std::map<char32_t, char32_t> eslemeler;
  std::string satir;
  while (std::getline(dosya, satir)) {
    std::vector<std::string> alanlar;
    std::stringstream ss(satir);
    std::string alan;
    while (std::getline(ss, alan, ';')) alanlar.push_back(alan);
    if (alanlar.size() > 13 && !alanlar[13].empty()) {
      eslemeler[static_cast<char32_t>(std::stoul(alanlar[0], nullptr, 16))] =
          static_cast<char32_t>(std::stoul(alanlar[13], nullptr, 16));
    }
  }
  ASSERT_GT(eslemeler.size(), 1000u);
  for (char32_t k = 0; k <= 0x10FFFF; ++k) {
    auto const it = eslemeler.find(k);
    char32_t const beklenen = it == eslemeler.end() ? k : it->second;
    ASSERT_EQ(kucukHarf(k), beklenen) << std::hex << "U+" << static_cast<unsigned>(k);
  }
}

TEST(Utf8, GidisDonus) {
  for (char32_t k = 0; k <= 0x10FFFF; ++k) {
    if (k >= 0xD800 && k <= 0xDFFF) continue;
    std::string s;
    utf8Ekle(s, k);
    auto const k2 = utf8Coz(s + "x");
    ASSERT_TRUE(k2.has_value()) << std::hex << static_cast<unsigned>(k);
    ASSERT_EQ(k2->Kod, k);
    ASSERT_EQ(k2->Uzunluk, s.size());
    ASSERT_EQ(s.size(), k < 0x80 ? 1u : k < 0x800 ? 2u : k < 0x10000 ? 3u : 4u);
  }
}

TEST(Utf8, GecersizDiziler) {
  char const* const satirlar[] = {
      "",
      "\x80",  // continuation byte alone
      "\xBF",
      "\xC0\x80",      // overlong NUL
      "\xC1\xBF",      // overlong
      "\xC3",          // cut short
      "\xC3(",         // second byte not a continuation
      "\xE0\x80\x80",  // overlong three-byte form
      "\xE0\x9F\xBF",
      "\xE2\x84",          // cut short
      "\xED\xA0\x80",      // surrogate D800
      "\xED\xBF\xBF",      // surrogate DFFF
      "\xF0\x80\x80\x80",  // overlong four-byte form
      "\xF0\x8F\xBF\xBF",
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",
      "\xFE",
      "\xFF",
  };
  for (char const* s : satirlar) {
    EXPECT_FALSE(utf8Coz(s).has_value()) << testing::PrintToString(std::string(s));
  }
}

TEST(KucukHarfeCevir, Metinler) {
  struct Satir {
    std::string girdi, beklenen;
  };
  Satir const satirlar[] = {
      {"", ""},
      {"C:\\CNC\\PROGRAM.NC", "c:\\cnc\\program.nc"},
      {"İSTANBUL", "istanbul"},  // shorter than the input
      {"IĞDIR", "iğdir"},
      {"ÇĞÖŞÜ çğöşü", "çğöşü çğöşü"},
      {"\xE2\x84\xAA", "k"},  // KELVIN SIGN, three bytes to one
      {"STRAẞE", "straße"},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
      // Invalid bytes stay as they are; decoding resumes at the next byte.
      {"\xFF"
       "A",
       "\xFF"
       "a"},
      {"A\xC3", "a\xC3"},
      {"\xC3(", "\xC3("},
      {"\xC0\x80", "\xC0\x80"},
      {"\xED\xA0\x80Z", "\xED\xA0\x80z"},
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
      {"\x80İ", "\x80i"},
      {"\xE2\x84"
       "A",
       "\xE2\x84"
       "a"},
  };
  for (auto const& s : satirlar) {
    EXPECT_EQ(kucukHarfeCevir(s.girdi), s.beklenen) << testing::PrintToString(s.girdi);
  }
}

// The text's ASCII bytes take a short way; each must still map as the Unicode table says.
TEST(KucukHarfeCevir, AsciiUnicodeTablosuylaAyni) {
  for (char32_t kod = 0; kod < 0x80; ++kod) {
    std::string beklenen;
    utf8Ekle(beklenen, kucukHarf(kod));
    EXPECT_EQ(kucukHarfeCevir(std::string(1, static_cast<char>(kod))), beklenen) << static_cast<unsigned>(kod);
  }
}

TEST(HarfDuyarsizEsitMi, Ciftler) {
  struct Satir {
    std::string a, b;
    bool beklenen;
  };
  Satir const satirlar[] = {
      {".NC", ".nc", true},
      {".Nc", ".nC", true},
      {".nc", ".ncx", false},
      {"", "", true},
      {"", "a", false},
      {"İ", "i", true},
      {"I", "i", true},
      {"I", "ı", false},
      {"ı", "i", false},
      {"ŞİŞLİ", "şişli", true},
      {"\xE2\x84\xAA", "K", true},
      {"ß", "SS", false},
      {"\xFF", "\xFF", true},
      {"\xFF", "\xFE", false},
      {"\xC3", "\xC3\xA3", false},
  };
  for (auto const& s : satirlar) {
    EXPECT_EQ(harfDuyarsizEsitMi(s.a, s.b), s.beklenen) << s.a << " / " << s.b;
    EXPECT_EQ(harfDuyarsizEsitMi(s.b, s.a), s.beklenen) << s.b << " / " << s.a;
  }
}

// Every code point against PropList.txt, when it is on this machine (Debian's unicode-data).
TEST(BeyazBoslukMu, UnicodeVerisiIleAyni) {
  std::ifstream dosya("/usr/share/unicode/PropList.txt");
  if (!dosya) GTEST_SKIP() << "PropList.txt not installed";
  std::vector<bool> bosluk(0x110000, false);
  std::string satir;
  std::size_t aralikSayisi = 0;
  while (std::getline(dosya, satir)) {
    auto const noktaliVirgul = satir.find(';');
    if (satir.empty() || satir[0] == '#' || noktaliVirgul == std::string::npos) continue;
    if (satir.compare(noktaliVirgul, 14, "; White_Space ") != 0) continue;
    auto const ilk = std::stoul(satir, nullptr, 16);
    auto const noktalar = satir.find("..");
    auto const son = noktalar < noktaliVirgul ? std::stoul(satir.substr(noktalar + 2), nullptr, 16) : ilk;
    for (auto k = ilk; k <= son; ++k) bosluk[k] = true;
    ++aralikSayisi;
  }
  ASSERT_GT(aralikSayisi, 5u);
  for (char32_t k = 0; k <= 0x10FFFF; ++k) {
    ASSERT_EQ(beyazBoslukMu(k), bosluk[k]) << std::hex << "U+" << static_cast<unsigned>(k);
  }
}

TEST(BoslukKirp, Metinler) {
  struct Satir {
    std::string girdi, beklenen;
  };
  Satir const satirlar[] = {
      {"", ""},
      {"a", "a"},
      {"  127.0.0.1:7777 ", "127.0.0.1:7777"},
      {" \t\n\v\f\r", ""},
      {"\t a b \n", "a b"},  // inner white space stays
      {"\xC2\x85"
       "a"
       "\xC2\xA0",
       "a"},  // U+0085, U+00A0
      {"\xE1\x9A\x80"
       "a"
       "\xE2\x80\x80",
       "a"},  // U+1680, U+2000
      {"\xE2\x80\x8A"
       "a"
       "\xE2\x80\xA8",
       "a"},  // U+200A, U+2028
      {"\xE2\x80\xA9"
       "a"
       "\xE2\x80\xAF",
       "a"},  // U+2029, U+202F
      {"\xE2\x81\x9F"
       "a"
       "\xE3\x80\x80",
       "a"},  // U+205F, U+3000
      {"\xE3\x80\x80\xE3\x80\x80", ""},
      // Look-alikes without the property stay.
      {"\xE2\x80\x8B"
       "a",
       "\xE2\x80\x8B"
       "a"},  // U+200B ZERO WIDTH SPACE
      {"\xE1\xA0\x8E"
       "a",
       "\xE1\xA0\x8E"
       "a"},  // U+180E MONGOLIAN VOWEL SEPARATOR
      {"\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a"},  // U+FEFF BYTE ORDER MARK
      {"\x1F"
       "a"
       "\x1C",
       "\x1F"
       "a"
       "\x1C"},  // information separators
      {std::string("\0a", 2), std::string("\0a", 2)},
      {" Çığ ", "Çığ"},
      // Malformed UTF-8 is text: trimming stops at it and never reads past the end.
      {" \xFF ", "\xFF"},
      {" \xC2", "\xC2"},
      {"\xE2\x80 ", "\xE2\x80"},  // a cut-short U+2000 is not a space
      {"\xC2 ", "\xC2"},
      {"\xE3\x80", "\xE3\x80"},
      {" a\xED\xA0\x80 ", "a\xED\xA0\x80"},
      {"\x80\xC2\xA0", "\x80"},
  };
  for (auto const& s : satirlar) {
    EXPECT_EQ(boslukKirp(s.girdi), s.beklenen) << testing::PrintToString(s.girdi);
  }
}

}  // namespace

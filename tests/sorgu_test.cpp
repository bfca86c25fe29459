/*
 * Checks how URL query text is decoded and encoded, mostly through tables of input and expected
 * output. Single texts go through formCoz, yuzdeCoz and formKodla. Whole queries go through
 * sorguCoz into a map from key to values, or through sorguCiftleri into pairs, and sorguKodla
 * turns either back into text, with an optional filter on the keys. Later tests join both
 * directions and hold the map route and the pair route to the same output.
 */
#include "temel/sorgu.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// "+" becomes a space and "%" needs two hex digits of either case: "%41%4a%4A" is 41, 4A, 4A, so
// "AJJ". One bad escape voids the whole text: "ok%2" gives nullopt, not "ok". The result need not
// be valid UTF-8, as "%FF" shows.
TEST(Sorgu, FormCoz) {
  struct Satir {
    std::string girdi;
    std::optional<std::string> beklenen;
  };
  Satir const satirlar[] = {
      {"", ""},
      {"abc", "abc"},
      {"a+b", "a b"},
      {"a%20b", "a b"},
      {"%41%4a%4A", "AJJ"},
      {"%2B", "+"},
      {"%25", "%"},
      {"%C4%b0", "İ"},
      {"%00", std::string(1, '\0')},
      {"%FF", "\xFF"},
      {"a=b;c", "a=b;c"},
      {"%", std::nullopt},
      {"a%", std::nullopt},
      {"%4", std::nullopt},
      {"a%4", std::nullopt},
      {"%zz", std::nullopt},
      {"%4g", std::nullopt},
      {"%g4", std::nullopt},
      {"%%41", std::nullopt},
      {"ok%2", std::nullopt},
  };
  for (auto const& s : satirlar) EXPECT_EQ(formCoz(s.girdi), s.beklenen) << s.girdi;
}

// In a path "+" is an ordinary character. "%2F" does become "/", so after decoding it looks like
// any other separator.
TEST(Sorgu, YuzdeCozArtiyiKorur) {
  EXPECT_EQ(yuzdeCoz("/a+b%20c"), std::optional<std::string>("/a+b c"));
  EXPECT_EQ(yuzdeCoz("/a%2Fb"), std::optional<std::string>("/a/b"));
  EXPECT_EQ(yuzdeCoz("/a%zz"), std::nullopt);
  EXPECT_EQ(yuzdeCoz("/a%2"), std::nullopt);
}

// Works byte by byte: "İ" is C4 B0 and becomes "%C4%B0", in upper-case hex. A lone FF is encoded
// the same way, with no check for UTF-8.
TEST(Sorgu, FormKodla) {
  struct Satir {
    std::string girdi, beklenen;
  };
  Satir const satirlar[] = {
      {"", ""},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b", "a+b"},
      {"+&=%;/?#", "%2B%26%3D%25%3B%2F%3F%23"},
      {"C:\\CNC\\a.nc", "C%3A%5CCNC%5Ca.nc"},
      {"İ", "%C4%B0"},
      {"\xFF\x7F", "%FF%7F"},
      {std::string(1, '\0'), "%00"},
      {"!*'()$,@[]", "%21%2A%27%28%29%24%2C%40%5B%5D"},
  };
  for (auto const& s : satirlar) EXPECT_EQ(formKodla(s.girdi), s.beklenen) << s.girdi;
}

TEST(Sorgu, KodlaCozGeriVerir) {
  std::string hepsi;
  // The counter is an int because an unsigned char wraps from 255 to 0 and would never end the
  // loop.
  for (int b = 0; b < 256; ++b) hepsi += static_cast<char>(b);
  EXPECT_EQ(formCoz(formKodla(hepsi)), hepsi);
}

// The split at "&" and at the first "=" comes before unescaping, so "a=b=c" has the value "b=c"
// and "k%3Dx=1" the key "k=x". A bad pair is dropped alone: "a=%4&a=2" keeps "2".
TEST(Sorgu, SorguCoz) {
  struct Satir {
    std::string girdi;
    SorguDegerleri beklenen;
  };
  Satir const satirlar[] = {
      {"", {}},
      {"a=1&b=2", {{"a", {"1"}}, {"b", {"2"}}}},
      {"a=3&b=x&a=1&a=2", {{"a", {"3", "1", "2"}}, {"b", {"x"}}}},
      {"&&a=1&", {{"a", {"1"}}}},
      {"a", {{"a", {""}}}},
      {"a=", {{"a", {""}}}},
      {"a&a=", {{"a", {"", ""}}}},
      {"=x", {{"", {"x"}}}},
      {"=", {{"", {""}}}},
      {"a=b=c", {{"a", {"b=c"}}}},
      {"search=a%20b+c", {{"search", {"a b c"}}}},
      {"k%3Dx=1", {{"k=x", {"1"}}}},
      {"a=%26%3B", {{"a", {"&;"}}}},
      {"a=1&A=2", {{"A", {"2"}}, {"a", {"1"}}}},
      {"yol=C%3A%5CCNC%5Ca.nc", {{"yol", {"C:\\CNC\\a.nc"}}}},
      // Skipped pairs: a raw ";" anywhere in the pair, a malformed escape in key or value.
      {"a=1;b=2&c=3", {{"c", {"3"}}}},
      {";&c=3", {{"c", {"3"}}}},
      {"a;=1&c=3", {{"c", {"3"}}}},
      {"a=%zz&b=1", {{"b", {"1"}}}},
      {"%zz=1&b=1", {{"b", {"1"}}}},
      {"a=%4&a=2", {{"a", {"2"}}}},
      {"t=%&t=ok", {{"t", {"ok"}}}},
  };
  for (auto const& s : satirlar) EXPECT_EQ(sorguCoz(s.girdi), s.beklenen) << s.girdi;
}

// Keys go out in byte order, so "B" (42) stands before "a" (61). Values keep their order and their
// duplicates; a key with an empty list writes nothing, while an empty value still writes "a=".
TEST(Sorgu, SorguKodla) {
  struct Satir {
    SorguDegerleri girdi;
    std::string beklenen;
  };
  Satir const satirlar[] = {
      {{}, ""},
      {{{"C", {"5"}}, {"search", {"abc"}}}, "C=5&search=abc"},
      {{{"search", {"a b"}}}, "search=a+b"},
      {{{"b", {"1"}}, {"B", {"2"}}, {"a", {"3"}}}, "B=2&a=3&b=1"},
      {{{"a", {"2", "1", "2"}}, {"b", {}}}, "a=2&a=1&a=2"},
      {{{"", {""}}}, "="},
      {{{"", {"x"}}, {"a", {""}}}, "=x&a="},
      {{{"k=&", {"v&=+"}}}, "k%3D%26=v%26%3D%2B"},
  };
  for (auto const& s : satirlar) EXPECT_EQ(sorguKodla(s.girdi), s.beklenen) << s.beklenen;
}

// The search proxy's path: decode, keep some keys, encode.
TEST(Sorgu, CozSuzKodla) {
  auto const degerler = sorguCoz("search=abc&foo=1&C=5");
  auto const tutulanlar = [](std::string_view anahtar) { return anahtar == "C" || anahtar == "search"; };
  EXPECT_EQ(sorguKodla(degerler, tutulanlar), "C=5&search=abc");
  // Re-encoding settles on one spelling: "%20" turns into "+", "%7E" into "~" and "%c3" into
  // "%C3".
  EXPECT_EQ(sorguKodla(sorguCoz("search=a%20b")), "search=a+b");
  EXPECT_EQ(sorguKodla(sorguCoz("search=%c3%a7&p=a%2Bb&p=%7E")), "p=a%2Bb&p=~&search=%C3%A7");
}

// The pairs read in order and encoded without the map give the map's text: keys in byte order, a
// key's values in the order received, left-out keys dropped wherever they stood.
TEST(Sorgu, CiftlerHaritaylaAyniKodlanir) {
  auto const tutulanlar = [](std::string_view anahtar) {
    return anahtar == "C" || anahtar == "search" || anahtar == "b";
  };
  struct Satir {
    std::string_view girdi;
    std::string_view beklenen;
  };
  // In the fifth row foo falls to the filter, "%zz" to its escape and "b;" to the semicolon, which
  // leaves "b=ok&search=". "s%65arch" passes because the filter sees decoded keys.
  Satir const satirlar[] = {
      {"", ""},
      {"search=abc&foo=1&C=5", "C=5&search=abc"},
      {"search=a%20b", "search=a+b"},
      {"b=3&search=x&b=1&C=&b=2", "C=&b=3&b=1&b=2&search=x"},
      {"foo=1&b=%zz&b;=2&&b=ok&search", "b=ok&search="},
      {"search=%c3%a7&b=a%2Bb&b=%7E", "b=a%2Bb&b=~&search=%C3%A7"},
      {"s%65arch=1&%62=2", "b=2&search=1"},
  };
  for (auto const& s : satirlar) {
    EXPECT_EQ(sorguKodla(sorguCiftleri(s.girdi), tutulanlar), s.beklenen) << s.girdi;
    EXPECT_EQ(sorguKodla(sorguCiftleri(s.girdi), tutulanlar), sorguKodla(sorguCoz(s.girdi), tutulanlar)) << s.girdi;
    EXPECT_EQ(sorguKodla(sorguCiftleri(s.girdi)), sorguKodla(sorguCoz(s.girdi))) << s.girdi;
  }
}

// A missing key, an empty list and an empty first value all give "", so a caller cannot tell them
// apart.
TEST(Sorgu, IlkDeger) {
  SorguDegerleri const degerler = {{"yol", {"C:\\a.nc", "D:\\b.nc"}}, {"bos", {}}, {"t", {""}}};
  EXPECT_EQ(ilkDeger(degerler, "yol"), "C:\\a.nc");
  EXPECT_EQ(ilkDeger(degerler, "t"), "");
  EXPECT_EQ(ilkDeger(degerler, "bos"), "");
  EXPECT_EQ(ilkDeger(degerler, "yok"), "");
  EXPECT_EQ(ilkDeger(degerler, "YOL"), "");
}

}  // namespace

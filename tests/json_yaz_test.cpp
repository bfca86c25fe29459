/*
 * Pins down the exact text a JSON writer produces, first for the function that quotes and escapes
 * one string, then for the writer that builds whole documents. Both append to a string owned by
 * the caller. The tests issue calls in document order, a key before each object member's value and
 * a closing call for each opening one, and compare the complete output, so commas, line breaks and
 * indentation, which the writer adds by itself, are all checked.
 */
#include "temel/json_yaz.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

struct KacisSatiri {
  std::string_view Ad;
  std::string_view Girdi;
  std::string_view Beklenen;  // without the surrounding quotes
};

TEST(JsonMetinEkle, KacisKurallari) {
  using namespace std::string_view_literals;
  KacisSatiri const satirlar[] = {
      {"bos", ""sv, ""sv},
      {"duz ASCII", "abc XYZ 019 ~!#$%'()*+,-./:;=?@[]^_`{|}"sv, "abc XYZ 019 ~!#$%'()*+,-./:;=?@[]^_`{|}"sv},
      {"tirnak", "a\"b"sv, "a\\\"b"sv},
      {"ters bolu", "C:\\CNC\\"sv, "C:\\\\CNC\\\\"sv},
      {"kisa kacislar", "\b\f\n\r\t"sv, "\\b\\f\\n\\r\\t"sv},
      {"NUL", "a\0b"sv, "a\\u0000b"sv},
      {"diger denetimler kucuk harf hex", "\x01\x0b\x1a\x1b\x1f"sv, "\\u0001\\u000b\\u001a\\u001b\\u001f"sv},
      {"0x7F oldugu gibi", "a\x7f"sv, "a\x7f"sv},
      {"HTML karakterleri", "<a href='x'>&amp;</a>"sv, "\\u003ca href='x'\\u003e\\u0026amp;\\u003c/a\\u003e"sv},
      {"U+2028 ve U+2029", "a\u2028b\u2029c"sv, "a\\u2028b\\u2029c"sv},
      {"U+2028 komsulari oldugu gibi", "\u2027\u202a"sv, "\u2027\u202a"sv},
      {"Turkce harfler", "çğıöşü ÇĞİÖŞÜ"sv, "çğıöşü ÇĞİÖŞÜ"sv},
      {"sinir kod noktalari", "\u0080\u07ff\u0800\ud7ff\ue000\ufffd\U00010000\U0010FFFF"sv,
       "\u0080\u07ff\u0800\ud7ff\ue000\ufffd\U00010000\U0010FFFF"sv},
      {"tek gecersiz bayt",
       "a\xff"
       "b"sv,
       "a\\ufffdb"sv},
      {"basiboş devam baytlari", "\x80\xbf"sv, "\\ufffd\\ufffd"sv},
      {"iki baytlik fazla uzun", "\xc0\xaf"sv, "\\ufffd\\ufffd"sv},
      {"uc baytlik fazla uzun", "\xe0\x80\xaf"sv, "\\ufffd\\ufffd\\ufffd"sv},
      {"dort baytlik fazla uzun", "\xf0\x8f\xbf\xbf"sv, "\\ufffd\\ufffd\\ufffd\\ufffd"sv},
      {"UTF-8 ile yazilmis vekil", "\xed\xa0\x80\xed\xbf\xbf"sv, "\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd"sv},
      {"U+10FFFF ustu", "\xf4\x90\x80\x80"sv, "\\ufffd\\ufffd\\ufffd\\ufffd"sv},
      {"F5 ve ustu oncu baytlar", "\xf5\x80\xfe"sv, "\\ufffd\\ufffd\\ufffd"sv},
      {"sonda yarim dizi", "a\xe2\x82"sv, "a\\ufffd\\ufffd"sv},
      {"ortada yarim dizi", "\xe2\x82<\xc3("sv, "\\ufffd\\ufffd\\u003c\\ufffd("sv},
      {"yarim dort baytlik dizi", "\xf0\x9f\x98 "sv, "\\ufffd\\ufffd\\ufffd "sv},
      {"gecersizden sonra gecerli", "\xff\xc3\xa7"sv, "\\ufffdç"sv},
      {"gecersiz U+2028 onu", "\xe2\x80"sv, "\\ufffd\\ufffd"sv},
  };
  for (auto const& s : satirlar) {
    std::string cikti;
    jsonMetinEkle(cikti, s.Girdi);
    // The function adds the quotes itself, so they are put around the expected text here.
    EXPECT_EQ(cikti, "\"" + std::string(s.Beklenen) + "\"") << s.Ad;
  }
}

TEST(JsonMetinEkle, VarOlanCiktininSonunaEkler) {
  std::string cikti = "[1,";
  jsonMetinEkle(cikti, "x<");
  // No separator is added between calls, so the closing quote of the first text meets the opening
  // quote of the second. Commas are the writer's task.
  jsonMetinEkle(cikti, std::string(1000, 'a'));
  EXPECT_EQ(cikti, "[1,\"x\\u003c\"\"" + std::string(1000, 'a') + "\"");
}

TEST(JsonYazici, SikiBicimdeBoslukYok) {
  std::string cikti;
  JsonYazici y(cikti);
  y.nesneBasla();
  y.anahtar("a");
  y.tamsayi(1);
  y.anahtar("b");
  y.diziBasla();
  // Closing straight after opening must give [] and still leave a comma before the next key.
  y.diziBitir();
  y.anahtar("c");
  y.nesneBasla();
  y.nesneBitir();
  y.anahtar("d");
  y.diziBasla();
  y.mantiksal(true);
  y.mantiksal(false);
  y.bos();
  y.metin("x y");
  // The smallest value has no positive counterpart in 64 bits, so it can't be written by negating
  // it first.
  y.tamsayi(INT64_MIN);
  y.tamsayi(INT64_MAX);
  y.diziBasla();
  y.nesneBasla();
  y.nesneBitir();
  y.diziBitir();
  // Closes the array under "d" after the inner one. The next key needs a comma again, so the
  // writer has to pick up the outer object's state after nested values.
  y.diziBitir();
  y.anahtar("e&");
  y.nesneBasla();
  y.anahtar("f");
  y.bos();
  y.nesneBitir();
  y.nesneBitir();
  EXPECT_EQ(cikti, R"({"a":1,"b":[],"c":{},"d":[true,false,null,"x y",-9223372036854775808,9223372036854775807,[{}]],)"
                   R"("e\u0026":{"f":null}})");
}

// The settings record as the settings file stores it.
void kayitYaz(JsonYazici& y, std::initializer_list<std::string_view> kokler) {
  // Just the list varies between callers, so the two indented tests differ in that part alone.
  y.nesneBasla();
  y.anahtar("dinle");
  y.metin("127.0.0.1:7777");
  y.anahtar("everything");
  y.metin("http://127.0.0.1:8888");
  y.anahtar("izinliKoken");
  // Empty text is still written, as a pair of quotes.
  y.metin("");
  y.anahtar("kokler");
  y.diziBasla();
  // With no roots the loop writes nothing, and the array closes right after it opens.
  for (auto kok : kokler) y.metin(kok);
  y.diziBitir();
  y.anahtar("windowsAcilis");
  y.mantiksal(true);
  y.nesneBitir();
}

TEST(JsonYazici, GirintiliKayit) {
  std::string cikti;
  JsonYazici y(cikti, 2);
  kayitYaz(y, {"D:\\Projeler"});
  // Each level adds two spaces, and the text ends at the closing brace without a line break.
  EXPECT_EQ(cikti,
            "{\n"
            "  \"dinle\": \"127.0.0.1:7777\",\n"
            "  \"everything\": \"http://127.0.0.1:8888\",\n"
            "  \"izinliKoken\": \"\",\n"
            "  \"kokler\": [\n"
            "    \"D:\\\\Projeler\"\n"
            "  ],\n"
            "  \"windowsAcilis\": true\n"
            "}");
}

TEST(JsonYazici, GirintiliBosDiziTekSatirda) {
  std::string cikti;
  JsonYazici y(cikti, 2);
  kayitYaz(y, {});
  // An empty array stays on its key's line even when indenting, so the break after an opening
  // bracket depends on an element following.
  EXPECT_EQ(cikti,
            "{\n"
            "  \"dinle\": \"127.0.0.1:7777\",\n"
            "  \"everything\": \"http://127.0.0.1:8888\",\n"
            "  \"izinliKoken\": \"\",\n"
            "  \"kokler\": [],\n"
            "  \"windowsAcilis\": true\n"
            "}");
}

TEST(JsonYazici, GirintiliIcIceDegerler) {
  std::string cikti;
  JsonYazici y(cikti, 2);
  y.diziBasla();
  y.nesneBasla();
  y.nesneBitir();
  y.nesneBasla();
  y.anahtar("a");
  y.diziBasla();
  y.tamsayi(1);
  y.diziBasla();
  y.diziBitir();
  y.nesneBasla();
  y.anahtar("b");
  y.bos();
  y.nesneBitir();
  y.diziBitir();
  y.nesneBitir();
  y.metin("<");
  y.diziBitir();
  // Indentation counts the open containers: "b" sits inside four of them, so its line starts with
  // eight spaces. After those inner containers close, the last text is back at two.
  EXPECT_EQ(cikti,
            "[\n"
            "  {},\n"
            "  {\n"
            "    \"a\": [\n"
            "      1,\n"
            "      [],\n"
            "      {\n"
            "        \"b\": null\n"
            "      }\n"
            "    ]\n"
            "  },\n"
            "  \"\\u003c\"\n"
            "]");
}

TEST(JsonYazici, TekBasinaDegerlerVeBosKaplar) {
  struct Satir {
    int Girinti;
    // A plain function pointer, so the lambdas in the rows can't capture anything and work only
    // through the writer they are given.
    void (*Yaz)(JsonYazici&);
    std::string_view Beklenen;
  };
  // A value at the top level gets no indentation or line break, even with a width of 2, and empty
  // containers look the same in both modes.
  Satir const satirlar[] = {
      {0,
       [](JsonYazici& y) {
         y.nesneBasla();
         y.nesneBitir();
       },
       "{}"},
      {2,
       [](JsonYazici& y) {
         y.nesneBasla();
         y.nesneBitir();
       },
       "{}"},
      {2,
       [](JsonYazici& y) {
         y.diziBasla();
         y.diziBitir();
       },
       "[]"},
      {2, [](JsonYazici& y) { y.tamsayi(-5); }, "-5"},
      {2, [](JsonYazici& y) { y.metin("ş"); }, "\"ş\""},
      {0, [](JsonYazici& y) { y.bos(); }, "null"},
  };
  for (auto const& s : satirlar) {
    std::string cikti;
    // A new string and writer for each row, since a writer carries its position from call to call.
    JsonYazici y(cikti, s.Girinti);
    s.Yaz(y);
    EXPECT_EQ(cikti, s.Beklenen);
  }
}

}  // namespace

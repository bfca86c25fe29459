/*
 * Checks how dogrula accepts, rewrites or refuses the fields of the settings record. The address
 * and origin tests feed tables of rows, each changing one field of a valid record, and compare
 * either the stored text or the exact message. The later tests cover what such a row cannot show:
 * which message wins, what a refused record looks like, how the root list is treated, and the
 * result for a whole record. dogrula changes the record in place, so the same object is both input
 * and output.
 */
#include "config/dogrula.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The messages are compared word for word, so each refused row also pins which check refused it,
// not merely that one did.
constexpr char const* dinlemeBicim = "dinleme adresi 127.0.0.1:7777 biçiminde olmalı";
constexpr char const* dinlemeHost = "dinleme adresi yalnızca 127.0.0.1 olabilir";
constexpr char const* portAraligi = "port 1024-65535 aralığında olmalı";
constexpr char const* everything = "Everything adresi http://127.0.0.1:8888 biçiminde olmalı";
constexpr char const* koken = "izinli köken https://... biçiminde olmalı";

// Valid in each text field, so that a failure can only come from what a test changes.
Config gecerliKayit() {
  Config cfg;
  cfg.Dinle = "127.0.0.1:7777";
  cfg.Everything = "http://127.0.0.1:8888";
  cfg.IzinliKoken = "https://app.example.com";
  cfg.Kokler = std::vector<std::string>{};
  return cfg;
}

// One row changes one field of a valid record; `beklenenHata` empty means success, and then the
// field must read `saklanan` afterwards.
struct Satir {
  std::string Config::*alan;
  std::string girdi;
  char const* beklenenHata;
  std::string saklanan;
};

void tabloyuDene(std::vector<Satir> const& satirlar) {
  for (auto const& s : satirlar) {
    SCOPED_TRACE(testing::PrintToString(s.girdi));
    Config cfg = gecerliKayit();
    cfg.*s.alan = s.girdi;
    MetinliHata const hata = dogrula(cfg);
    if (*s.beklenenHata == '\0') {
      EXPECT_FALSE(hata) << hata.Metin;
      EXPECT_EQ(cfg.*s.alan, s.saklanan);
    } else {
      EXPECT_TRUE(hata);
      EXPECT_TRUE(hata.Kod.failed());
      EXPECT_EQ(hata.Metin, s.beklenenHata);
    }
  }
}

TEST(Dogrula, DinlemeAdresi) {
  auto const d = &Config::Dinle;
  // Trimming takes blanks outside ASCII too, as the row with extra UTF-8 bytes on both sides
  // shows. Both ends of the port range, 1024 and 65535, pass; their outer neighbours 1023 and
  // 65536 do not.
  tabloyuDene({
      {d, " 127.0.0.1:7777 ", "", "127.0.0.1:7777"},
      {d, "\t127.0.0.1:7777\r\n", "", "127.0.0.1:7777"},
      {d,
       "\xC2\xA0"
       "127.0.0.1:7777"
       "\xE3\x80\x80",
       "", "127.0.0.1:7777"},
      {d, "localhost:8888", "", "localhost:8888"},
      {d, "[127.0.0.1]:7777", "", "[127.0.0.1]:7777"},
      {d, "[localhost]:7777", "", "[localhost]:7777"},
      {d, "127.0.0.1:1024", "", "127.0.0.1:1024"},
      {d, "127.0.0.1:65535", "", "127.0.0.1:65535"},
      {d, "127.0.0.1:+7777", "", "127.0.0.1:7777"},
      {d, "127.0.0.1:07777", "", "127.0.0.1:7777"},
      {d, "localhost:+07791", "", "localhost:7791"},
      {d, "[127.0.0.1]:+01024", "", "[127.0.0.1]:1024"},
      {d, "127.0.0.1:00000000000000000000007777", "", "127.0.0.1:7777"},

      {d, "127.0.0.1", dinlemeBicim, ""},
      {d, "::1:7777", dinlemeBicim, ""},
      {d, "", dinlemeBicim, ""},
      {d, "   ", dinlemeBicim, ""},
      {d, "[127.0.0.1:7777", dinlemeBicim, ""},
      {d, "127.0.0.1]:7777", dinlemeBicim, ""},
      {d, "[127.0.0.1]7777", dinlemeBicim, ""},

      {d, "0.0.0.0:7777", dinlemeHost, ""},
      {d, ":7777", dinlemeHost, ""},
      {d, "[::1]:7777", dinlemeHost, ""},
      {d, "LOCALHOST:7777", dinlemeHost, ""},
      {d, "127.0.0.1 :7777", dinlemeHost, ""},  // inner blanks are not trimmed
      {d, "127.0.0.2:7777", dinlemeHost, ""},

      {d, "127.0.0.1:1023", portAraligi, ""},
      {d, "127.0.0.1:65536", portAraligi, ""},
      {d, "127.0.0.1:", portAraligi, ""},
      {d, "127.0.0.1:77a7", portAraligi, ""},
      {d, "127.0.0.1:-7777", portAraligi, ""},
      {d, "127.0.0.1:+", portAraligi, ""},
      {d, "127.0.0.1:+-7777", portAraligi, ""},
      {d, "127.0.0.1: 7777", portAraligi, ""},
      {d, "127.0.0.1:7_777", portAraligi, ""},
      {d, "127.0.0.1:0x1F41", portAraligi, ""},
      {d, "127.0.0.1:18446744073709559393", portAraligi, ""},  // 2^64 + 7777 must not wrap
  });
}

TEST(Dogrula, EverythingAdresi) {
  auto const e = &Config::Everything;
  std::vector<Satir> const satirlar = {
      {e, "http://localhost", "", "http://localhost"},
      {e, "HTTP://127.0.0.1:8888", "", "HTTP://127.0.0.1:8888"},
      {e, "http://127.0.0.1:99999", "", "http://127.0.0.1:99999"},
      {e, "http://127.0.0.1:8888/x?y=1", "", "http://127.0.0.1:8888/x?y=1"},
      {e, " http://127.0.0.1:8888\n", "", "http://127.0.0.1:8888"},
      {e, "http://kullanici@localhost:8888/", "", "http://kullanici@localhost:8888/"},
      {e, "http://127.0.0.1:8888#b", "", "http://127.0.0.1:8888#b"},

      {e, "", everything, ""},
      {e, "https://127.0.0.1:8888", everything, ""},
      {e, "http://192.168.1.5:8888", everything, ""},
      {e, "http://LOCALHOST:8888", everything, ""},
      {e, "http://localhost:abc", everything, ""},
      {e, "http://localhost:8888abc", everything, ""},
      {e, "http://localhost:88x8/", everything, ""},
      {e, "http://localhost:-8888", everything, ""},
      {e, "127.0.0.1:8888", everything, ""},    // no scheme, and a colon in the first segment
      {e, "localhost:8888", everything, ""},    // scheme "localhost"
      {e, "//127.0.0.1:8888", everything, ""},  // no scheme
      {e, "://127.0.0.1:8888", everything, ""},
      {e, "http:127.0.0.1:8888", everything, ""},  // no authority, so no host
      {e, "http://[::1]:8888", everything, ""},
      {e, "http://%6Cocalhost:8888", everything, ""},
      {e,
       "http://127.0.0.1:8888/a\x01"
       "b",
       everything, ""},
      {e,
       "http://127.0.0.1:8888/a\x7F"
       "b",
       everything, ""},
      {e, "http://127.0.0.1:8888/%zz", everything, ""},
      {e, "http://local host:8888", everything, ""},
      {e, "http://127.0.0.1:8888/a b", everything, ""},
  };
  tabloyuDene(satirlar);
  // The settings page's probe checks an address alone, by the same rule and with the same message.
  for (auto const& s : satirlar) {
    SCOPED_TRACE(testing::PrintToString(s.girdi));
    // A copy, because everythingAdresiDogrula trims the text it is given in place.
    std::string adres = s.girdi;
    MetinliHata const hata = everythingAdresiDogrula(adres);
    EXPECT_EQ(hata.Metin, s.beklenenHata);
    if (*s.beklenenHata == '\0') { EXPECT_EQ(adres, s.saklanan); }
  }
}

TEST(Dogrula, IzinliKoken) {
  auto const k = &Config::IzinliKoken;
  tabloyuDene({
      {k, "", "", ""},
      {k, "   ", "", ""},
      {k, "https://app.example.com", "", "https://app.example.com"},
      {k, " https://app.example.com\t", "", "https://app.example.com"},
      {k, "http://localhost:3000", "", "http://localhost:3000"},
      // Kept in the form browsers send in their Origin header.
      {k, "https://app.example.com/", "", "https://app.example.com"},
      {k, "https://App.Example.com/", "", "https://app.example.com"},
      {k, "HTTPS://APP.EXAMPLE.COM", "", "https://app.example.com"},
      {k, "https://x.com:443", "", "https://x.com"},
      {k, "https://x.com:0443", "", "https://x.com"},
      {k, "https://x.com:", "", "https://x.com"},
      {k, "http://x.com:80", "", "http://x.com"},
      {k, "http://x.com:8080", "", "http://x.com:8080"},
      {k, "http://x.com:08080/", "", "http://x.com:8080"},
      {k, "https://x.com:80", "", "https://x.com:80"},
      {k, "http://x.com:443", "", "http://x.com:443"},
      {k, "https://127.0.0.1:8443", "", "https://127.0.0.1:8443"},
      {k, "https://[::1]:8443", "", "https://[::1]:8443"},

      {k, "app.example.com", koken, ""},
      {k, "ftp://app.example.com", koken, ""},
      {k, "https://", koken, ""},
      {k, "https:///", koken, ""},
      {k, "https://:443", koken, ""},
      {k, "https:app.example.com", koken, ""},
      {k, "//app.example.com", koken, ""},
      {k, "https://x.com/app", koken, ""},
      {k, "https://x.com//", koken, ""},
      {k, "https://u@x.com", koken, ""},
      {k, "https://@x.com", koken, ""},
      {k, "https://u:p@x.com", koken, ""},
      {k, "https://x.com?a=1", koken, ""},
      {k, "https://x.com/?", koken, ""},
      {k, "https://x.com#", koken, ""},
      {k, "https://x.com:99999", koken, ""},
      {k, "https://x.com:abc", koken, ""},
      {k, "https://x.com:443abc", koken, ""},
      {k, "https://%41pp.com", koken, ""},
      {k, "https://app example.com", koken, ""},
  });
}

// A record with several faults reports just one: Dinle is checked first, then Everything, then
// IzinliKoken. In the first row all three are bad and dinlemeHost wins; making Dinle valid brings
// up the message for Everything, and making that valid too brings up the one for the origin.
TEST(Dogrula, KontrollerSirayla) {
  struct Durum {
    char const* dinle;
    char const* everything;
    char const* koken;
    char const* beklenen;
  };
  Durum const durumlar[] = {
      {"0.0.0.0:7777", "https://x", "ftp://x", dinlemeHost},    {"127.0.0.1", "", "", dinlemeBicim},
      {"127.0.0.1:80", "https://x", "ftp://x", portAraligi},    {"127.0.0.1:7777", "https://x", "ftp://x", everything},
      {"127.0.0.1:7777", "http://localhost", "ftp://x", koken},
  };
  for (auto const& d : durumlar) {
    Config cfg = gecerliKayit();
    cfg.Dinle = d.dinle;
    cfg.Everything = d.everything;
    cfg.IzinliKoken = d.koken;
    EXPECT_EQ(dogrula(cfg).Metin, d.beklenen) << d.dinle << " " << d.everything << " " << d.koken;
  }
}

// Shows the state a refused record is left in. The three text fields are already trimmed, while
// the origin still has its capitals and final slash and the root list its blanks, because those
// are rewritten only after the listening address has passed. A caller therefore cannot take the
// record as normalized after an error.
TEST(Dogrula, HataOncesiKirpilanlarKalir) {
  Config cfg = gecerliKayit();
  cfg.Dinle = " 0.0.0.0:7777 ";
  cfg.Everything = " http://localhost ";
  cfg.IzinliKoken = " https://App.Example.com/ ";
  cfg.Kokler = std::vector<std::string>{" D:\\CNC "};
  EXPECT_EQ(dogrula(cfg).Metin, dinlemeHost);
  EXPECT_EQ(cfg.Dinle, "0.0.0.0:7777");
  EXPECT_EQ(cfg.Everything, "http://localhost");
  EXPECT_EQ(cfg.IzinliKoken, "https://App.Example.com/");
  ASSERT_TRUE(cfg.Kokler.has_value());
  EXPECT_EQ(*cfg.Kokler, std::vector<std::string>{" D:\\CNC "});
}

// Entries are trimmed and those left empty are dropped; a missing list becomes an empty one, so
// after success Kokler holds a value. The byte FF, which no valid UTF-8 text contains, passes
// unchanged.
TEST(Dogrula, KokListesiTemizlenir) {
  using Liste = std::vector<std::string>;
  struct Durum {
    std::optional<Liste> girdi;
    Liste beklenen;
  };
  Durum const durumlar[] = {
      {Liste{"  D:\\Projeler\t", "", "   "}, Liste{"D:\\Projeler"}},
      {std::nullopt, Liste{}},
      {Liste{}, Liste{}},
      {Liste{"\xE2\x80\xAF", "\n"}, Liste{}},
      // Order, duplicates, inner blanks and letter case stay; entries are not checked as paths.
      {Liste{"E:\\B", " C:\\Program Files ", "E:\\B", "yok\\böyle\\bir yer", "\xFF"},
       Liste{"E:\\B", "C:\\Program Files", "E:\\B", "yok\\böyle\\bir yer", "\xFF"}},
  };
  for (auto const& d : durumlar) {
    Config cfg = gecerliKayit();
    cfg.Kokler = d.girdi;
    ASSERT_FALSE(dogrula(cfg));
    ASSERT_TRUE(cfg.Kokler.has_value());
    EXPECT_EQ(*cfg.Kokler, d.beklenen);
  }
}

// A root that still holds a control byte after trimming is refused: the system calls would read
// it only up to a NUL.
TEST(Dogrula, DenetimKarakterliKokReddedilir) {
  using namespace std::string_literals;
  // The s suffix is needed: built from a plain literal, the first path would end at its NUL and
  // pass as an ordinary C:\CNC. A lone NUL is refused as well, so it is not trimmed away and
  // dropped like a blank entry.
  for (std::string const& kok : {"C:\\CNC\0\\Windows"s, "\0"s, "D:\\a\x01"s, "D:\\a\x1F b"s, "D:\\\x7F"s,
                                "C:\\CNC\nD:\\"s, "E:\\\tx"s}) {
    SCOPED_TRACE(testing::PrintToString(kok));
    Config cfg = gecerliKayit();
    // The good root ahead of the bad one makes sure that the check goes past the first entry.
    cfg.Kokler = std::vector<std::string>{"D:\\Projeler", kok};
    MetinliHata const hata = dogrula(cfg);
    EXPECT_TRUE(hata.Kod.failed());
    EXPECT_EQ(hata.Metin, "kök klasör yolunda kontrol karakteri olamaz");
  }
  // Trimmed away at the ends, a tab or line feed is no part of the root.
  Config cfg = gecerliKayit();
  cfg.Kokler = std::vector<std::string>{"\tD:\\Projeler\r\n"};
  ASSERT_FALSE(dogrula(cfg));
  EXPECT_EQ(*cfg.Kokler, std::vector<std::string>{"D:\\Projeler"});
}

TEST(Dogrula, BasaridanSonraKayit) {
  Config cfg;
  cfg.Dinle = "\t[localhost]:7777 ";
  cfg.Everything = "\xE2\x80\x83HTTP://127.0.0.1:8888/Arama ";
  cfg.IzinliKoken = " https://CNC.Example.com:443/\n";
  cfg.Kokler = std::nullopt;
  cfg.WindowsAcilis = true;
  ASSERT_FALSE(dogrula(cfg));

  // The whole record is compared, so an unwanted change to any field would show. Everything keeps
  // its capitals, while the origin is lowercased and loses :443.
  Config beklenen;
  beklenen.Dinle = "[localhost]:7777";
  beklenen.Everything = "HTTP://127.0.0.1:8888/Arama";
  beklenen.IzinliKoken = "https://cnc.example.com";
  beklenen.Kokler = std::vector<std::string>{};
  beklenen.WindowsAcilis = true;
  EXPECT_EQ(cfg, beklenen);
  // A validated record always writes its root list as [], never as null.
  EXPECT_EQ(configMetni(cfg),
            "{\n"
            "  \"dinle\": \"[localhost]:7777\",\n"
            "  \"everything\": \"HTTP://127.0.0.1:8888/Arama\",\n"
            "  \"izinliKoken\": \"https://cnc.example.com\",\n"
            "  \"kokler\": [],\n"
            "  \"windowsAcilis\": true\n"
            "}");
}

TEST(Dogrula, WindowsAcilisaDokunmaz) {
  // Trying one value alone would miss a dogrula that set the flag to just that value.
  for (bool acik : {false, true}) {
    Config cfg = gecerliKayit();
    cfg.WindowsAcilis = acik;
    ASSERT_FALSE(dogrula(cfg));
    EXPECT_EQ(cfg.WindowsAcilis, acik);
  }
}

}  // namespace

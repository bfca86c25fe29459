/*
 * Pins which drive names are accepted and the exact JSON text, key order included, for drive
 * lists, deletion results and drive details.
 */
#include "uclar/usb.hpp"

#include <gtest/gtest.h>

TEST(SurucuRegex, YalnizcaBirHarfVeIkiNokta) {
  struct Satir {
    std::string_view metin;
    bool eslesir;
  };
  // The characters just outside A-Z and a-z catch a range that is one too wide, and "E:\n" catches
  // an end anchor that matches before a final newline.
  Satir const satirlar[] = {
      {"E:", true},   {"e:", true},  {"A:", true},  {"z:", true},    {"E:\\", false}, {"E", false},
      {"EE:", false}, {"1:", false}, {"", false},   {"E:\n", false}, {":", false},    {"@:", false},
      {"[:", false},  {"`:", false}, {"{:", false}, {"Ç:", false},   {" E:", false},  {"E;", false},
  };
  for (auto const& s : satirlar) EXPECT_EQ(surucuRegex.eslesirMi(s.metin), s.eslesir) << s.metin;
}

TEST(UsbSurucuGecerli, BicimiBozukAdlarSistemeSorulmadanReddedilir) {
  for (std::string ad : {"E:\\", "E", "EE:", "1:", "", "E:\n", "\\\\.\\E:"}) {
    EXPECT_FALSE(usbSurucuGecerli(ad)) << ad;
  }
}

TEST(UsbJson, SurucuListesiVeSilmeSonuclari) {
  // No list and an empty list stay distinct: null against [].
  EXPECT_EQ(jsonMetni(std::optional<std::vector<std::string>>{}), "null");
  EXPECT_EQ(jsonMetni(std::optional<std::vector<std::string>>{std::vector<std::string>{}}), "[]");
  EXPECT_EQ(jsonMetni(std::optional<std::vector<std::string>>{{"E:", "F:"}}), R"(["E:","F:"])");
  EXPECT_EQ(jsonMetni(std::vector<sonuc>{}), "[]");
  // The ampersand is escaped, Turkish letters stay as UTF-8, and hata appears only where there is
  // an error text.
  EXPECT_EQ(jsonMetni(std::vector<sonuc>{{"a&b.nc", true, ""}, {"x.txt", false, "izinli değil"}}),
            R"([{"name":"a\u0026b.nc","ok":true},{"name":"x.txt","ok":false,"hata":"izinli değil"}])");
}

TEST(UsbJson, SurucuBilgileri) {
  EXPECT_EQ(jsonMetni(std::vector<SurucuBilgisi>{}), "[]");
  // The serial number prints as two zero-padded 16-bit halves, so 0x00000F0A becomes 0000-0F0A. A
  // total of 8'000'000'000 does not fit 32 bits.
  std::vector<SurucuBilgisi> const b{{"E:", "MAKINE 3", 0x1A2B3C4D, "FAT32", 1234, 8'000'000'000},
                                     {"F:", "", 0x00000F0A, "exFAT", 0, 0}};
  EXPECT_EQ(jsonMetni(b), R"([{"surucu":"E:","etiket":"MAKINE 3","seriNo":"1A2B-3C4D","dosyaSistemi":"FAT32",)"
                          R"("bos":1234,"toplam":8000000000},{"surucu":"F:","etiket":"","seriNo":"0000-0F0A",)"
                          R"("dosyaSistemi":"exFAT","bos":0,"toplam":0}])");
}

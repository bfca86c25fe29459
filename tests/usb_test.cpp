#include "uclar/usb.hpp"

#include <gtest/gtest.h>

TEST(SurucuRegex, YalnizcaBirHarfVeIkiNokta) {
  struct Satir {
    std::string_view metin;
    bool eslesir;
  };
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
  EXPECT_EQ(jsonMetni(std::optional<std::vector<std::string>>{}), "null");
  EXPECT_EQ(jsonMetni(std::optional<std::vector<std::string>>{std::vector<std::string>{}}), "[]");
  EXPECT_EQ(jsonMetni(std::optional<std::vector<std::string>>{{"E:", "F:"}}), R"(["E:","F:"])");
  EXPECT_EQ(jsonMetni(std::vector<sonuc>{}), "[]");
  EXPECT_EQ(jsonMetni(std::vector<sonuc>{{"a&b.nc", true, ""}, {"x.txt", false, "izinli değil"}}),
            R"([{"name":"a\u0026b.nc","ok":true},{"name":"x.txt","ok":false,"hata":"izinli değil"}])");
}

// The built-in tray icon: an ICO file whose ten images come in a fixed order and form.

#include "temel/gomulu.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::uint32_t oku16(std::string_view v, std::size_t k) {
  return static_cast<std::uint8_t>(v[k]) | static_cast<std::uint8_t>(v[k + 1]) << 8;
}

std::uint32_t oku32(std::string_view v, std::size_t k) { return oku16(v, k) | oku16(v, k + 2) << 16; }

std::uint32_t oku32be(std::string_view v, std::size_t k) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < 4; ++i) s = s << 8 | static_cast<std::uint8_t>(v[k + i]);
  return s;
}

struct Girdi {
  unsigned boyut;
  unsigned bit;
};

// File order: the PNG, then 48/32/16 at 4 bits, at 8 bits and at 32 bits.
constexpr Girdi beklenen[] = {
    {256, 32}, {48, 4}, {32, 4}, {16, 4}, {48, 8}, {32, 8}, {16, 8}, {48, 32}, {32, 32}, {16, 32},
};

constexpr std::string_view pngImzasi{"\x89PNG\r\n\x1a\n", 8};

struct Resim {
  std::uint32_t uzunluk;
  std::uint32_t konum;
};

// The directory, checked against `beklenen`; each image's place in the file.
std::vector<Resim> dizinOku(std::string_view ico) {
  std::vector<Resim> resimler;
  EXPECT_GE(ico.size(), 6u + 16u * std::size(beklenen));
  if (ico.size() < 6 + 16 * std::size(beklenen)) return resimler;
  EXPECT_EQ(oku16(ico, 0), 0u);  // reserved
  EXPECT_EQ(oku16(ico, 2), 1u);  // 1 = icon, 2 = cursor
  EXPECT_EQ(oku16(ico, 4), std::size(beklenen));
  for (std::size_t i = 0; i < std::size(beklenen); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const auto g = ico.substr(6 + 16 * i, 16);
    const auto [boyut, bit] = beklenen[i];
    // A side of 256 does not fit the byte and is written as 0.
    EXPECT_EQ(static_cast<std::uint8_t>(g[0]), boyut % 256);
    EXPECT_EQ(static_cast<std::uint8_t>(g[1]), boyut % 256);
    EXPECT_EQ(static_cast<std::uint8_t>(g[2]), bit == 4 ? 16u : 0u);  // palette size below 256
    EXPECT_EQ(static_cast<std::uint8_t>(g[3]), 0u);
    EXPECT_EQ(oku16(g, 4), 1u);  // planes
    EXPECT_EQ(oku16(g, 6), bit);
    resimler.push_back({oku32(g, 8), oku32(g, 12)});
  }
  return resimler;
}

TEST(TrayIkon, DizinOnResmiSiraylaTanimlar) {
  const auto ico = trayIkon();
  const auto resimler = dizinOku(ico);
  ASSERT_EQ(resimler.size(), std::size(beklenen));
  // Every image lies inside the file, after the directory, after the previous one.
  std::uint64_t sonraki = 6 + 16 * resimler.size();
  for (std::size_t i = 0; i < resimler.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_GT(resimler[i].uzunluk, 0u);
    EXPECT_GE(resimler[i].konum, sonraki);
    sonraki = std::uint64_t{resimler[i].konum} + resimler[i].uzunluk;
    EXPECT_LE(sonraki, ico.size());
  }
  EXPECT_EQ(sonraki, ico.size()) << "bytes after the last image";
}

TEST(TrayIkon, IlkResimPng256) {
  const auto ico = trayIkon();
  const auto resimler = dizinOku(ico);
  ASSERT_EQ(resimler.size(), std::size(beklenen));
  ASSERT_LE(std::uint64_t{resimler[0].konum} + resimler[0].uzunluk, ico.size());
  const auto png = ico.substr(resimler[0].konum, resimler[0].uzunluk);
  ASSERT_GE(png.size(), 8u + 8u + 13u + 4u);
  EXPECT_EQ(png.substr(0, 8), pngImzasi);
  // The first chunk is IHDR: width, height, bit depth 8, colour type 6 (RGBA).
  EXPECT_EQ(oku32be(png, 8), 13u);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(oku32be(png, 16), 256u);
  EXPECT_EQ(oku32be(png, 20), 256u);
  EXPECT_EQ(static_cast<std::uint8_t>(png[24]), 8u);
  EXPECT_EQ(static_cast<std::uint8_t>(png[25]), 6u);
  EXPECT_EQ(png.substr(png.size() - 12), std::string_view("\0\0\0\0IEND\xae\x42\x60\x82", 12));
}

TEST(TrayIkon, KucukResimlerDib) {
  const auto ico = trayIkon();
  const auto resimler = dizinOku(ico);
  ASSERT_EQ(resimler.size(), std::size(beklenen));
  for (std::size_t i = 1; i < resimler.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const auto [boyut, bit] = beklenen[i];
    ASSERT_LE(std::uint64_t{resimler[i].konum} + resimler[i].uzunluk, ico.size());
    const auto dib = ico.substr(resimler[i].konum, resimler[i].uzunluk);
    ASSERT_GE(dib.size(), 40u);
    EXPECT_NE(dib.substr(0, 8), pngImzasi);
    // BITMAPINFOHEADER; the height counts the XOR bitmap and the AND mask together.
    EXPECT_EQ(oku32(dib, 0), 40u);
    EXPECT_EQ(oku32(dib, 4), boyut);
    EXPECT_EQ(oku32(dib, 8), 2 * boyut);
    EXPECT_EQ(oku16(dib, 12), 1u);
    EXPECT_EQ(oku16(dib, 14), bit);
    EXPECT_EQ(oku32(dib, 16), 0u);  // BI_RGB, uncompressed

    // Palette, XOR rows and AND rows (1 bit), each row padded to four bytes, fill the entry.
    // A full palette for 4 and 8 bits (biClrUsed 0 means full as well), none for 32 bits.
    const std::size_t renkler = bit <= 8 ? std::size_t{1} << bit : 0;
    const auto kullanilan = oku32(dib, 32);
    EXPECT_TRUE(kullanilan == 0 || kullanilan == renkler) << kullanilan;
    const std::size_t xorSatir = (boyut * bit + 31) / 32 * 4;
    const std::size_t andSatir = (boyut + 31) / 32 * 4;
    const std::size_t andBasi = 40 + 4 * renkler + xorSatir * boyut;
    ASSERT_EQ(dib.size(), andBasi + andSatir * boyut);

    // The tile's corner is transparent through the mask and its centre is drawn. Rows are
    // stored bottom-up, so row 0 is the bottom one.
    const auto maskeBiti = [&](std::size_t x, std::size_t y) {
      return (static_cast<std::uint8_t>(dib[andBasi + y * andSatir + x / 8]) >> (7 - x % 8)) & 1;
    };
    EXPECT_EQ(maskeBiti(0, 0), 1);
    EXPECT_EQ(maskeBiti(boyut / 2, boyut / 2), 0);
    if (bit == 32) {
      const std::size_t xorBasi = 40;
      // At most a trace of the rounded edge reaches the corner pixel.
      EXPECT_LT(static_cast<std::uint8_t>(dib[xorBasi + 3]), 16u);
      const std::size_t orta = xorBasi + boyut / 2 * xorSatir + boyut / 2 * 4;
      EXPECT_EQ(static_cast<std::uint8_t>(dib[orta + 3]), 255u);
    }
  }
}

}  // namespace

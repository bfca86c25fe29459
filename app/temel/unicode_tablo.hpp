#pragma once

// The generated lower-case table (app/unicode_tablo.cpp, written by scripts/unicode-tablo.py).

#include <cstdint>
#include <span>

namespace unicode_tablo {

/// Code points Ilk, Ilk + Adim, ... up to Son map to themselves plus Fark.
struct KucukHarfAraligi {
  char32_t Ilk;
  char32_t Son;
  std::uint8_t Adim;
  std::int32_t Fark;
};

/// The runs of the simple lower-case mapping, sorted by Ilk and not overlapping.
std::span<KucukHarfAraligi const> kucukHarfTablosu();

}  // namespace unicode_tablo

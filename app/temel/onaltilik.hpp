#pragma once

// Hexadecimal digits, as tokens, temporary names, escapes and the query codec write them.

#include <span>
#include <string>

/// The digit of a value from 0 to 15: "0" to "9", then "a" to "f", or "A" to "F" with `buyuk`.
constexpr char onaltilikRakam(unsigned deger, bool buyuk = false) {
  return static_cast<char>(deger < 10 ? '0' + deger : (buyuk ? 'A' : 'a') + (deger - 10));
}

/// Appends each byte as two lower-case digits, the high one first.
inline void onaltilikEkle(std::string& hedef, std::span<unsigned char const> baytlar) {
  for (unsigned char b : baytlar) {
    hedef.push_back(onaltilikRakam(b >> 4));
    hedef.push_back(onaltilikRakam(b & 0xFu));
  }
}

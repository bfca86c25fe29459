#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// One code point read from the front of UTF-8 text, with the number of bytes it took.
struct Utf8Kod {
  char32_t Kod;
  std::size_t Uzunluk;
};

/// Decodes the code point at the front of the text. Fails (nullopt) on empty text and when the
/// first bytes are not a valid UTF-8 sequence (overlong forms, surrogates and code points above
/// U+10FFFF included); the caller then treats the first byte on its own.
std::optional<Utf8Kod> utf8Coz(std::string_view metin);

/// Appends the UTF-8 form of a Unicode scalar value (not a surrogate, at most U+10FFFF).
void utf8Ekle(std::string& hedef, char32_t kod);

/// Unicode simple lower-case mapping of one code point (UnicodeData.txt, field 13); a code point
/// without a mapping is returned unchanged.
char32_t kucukHarf(char32_t kod);

/// Lower-cases UTF-8 text code point by code point with the simple mapping. Bytes that are not
/// valid UTF-8 are copied unchanged.
std::string kucukHarfeCevir(std::string_view metin);

/// True when the two UTF-8 texts are equal after simple lower-case mapping of each code point.
bool harfDuyarsizEsitMi(std::string_view a, std::string_view b);

/// True for the code points with the Unicode White_Space property (PropList.txt): U+0009-000D,
/// U+0020, U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool beyazBoslukMu(char32_t kod);

/// The text without its leading and trailing White_Space characters; inner ones stay. A byte
/// that is not part of valid UTF-8 counts as text, so trimming stops at it.
std::string_view boslukKirp(std::string_view metin);

/// ASCII lower case of one byte: "A" to "Z" become "a" to "z", every other byte stays.
constexpr char asciiKucuk(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// The text with "A" to "Z" written as "a" to "z"; every other byte stays.
std::string asciiKucukHarfe(std::string_view metin);

#pragma once

// JSON writing with the escaping this program sends and stores: "<", ">", "&" as \u003c, \u003e,
// \u0026; U+2028 and U+2029 as \u2028 and \u2029; bytes that are not valid UTF-8 as \ufffd;
// "\"" and "\\" escaped; \b \f \n \r \t; other controls below 0x20 as \u00XX (lower-case hex);
// every other character, Turkish letters included, as UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Appends `metin` as a quoted, escaped JSON string.
void jsonMetinEkle(std::string& cikti, std::string_view metin);

/// Length of the well-formed UTF-8 sequence at the start of `metin` (1 to 4), or 0 when `metin` is
/// empty or its first byte does not begin one (overlong forms, surrogates, code points above
/// U+10FFFF, truncated sequences and stray continuation bytes all give 0).
std::size_t utf8DiziUzunlugu(std::string_view metin);

/// Writes one JSON value piece by piece, compact or indented. Empty objects and arrays are written
/// "{}" and "[]" in both forms. The caller keeps the calls well formed.
class JsonYazici {
 public:
  /// `girinti` 0 writes the compact form; otherwise each member and element stands on a line of
  /// its own, indented by `girinti` blanks per level, with ": " after keys and no final line feed.
  explicit JsonYazici(std::string& cikti, int girinti = 0);

  void nesneBasla();
  void nesneBitir();
  void diziBasla();
  void diziBitir();
  /// The key of the next member of the open object.
  void anahtar(std::string_view ad);
  void metin(std::string_view deger);
  void mantiksal(bool deger);
  void tamsayi(std::int64_t deger);
  void bos();

 private:
  void degerOncesi();
  void elemanAyiraci();
  void satirBasi();

  std::string& cikti_;
  int girinti_;
  int derinlik_ = 0;
  bool ilkEleman_ = true;
  bool anahtarYazildi_ = false;
};

/*
 * Reads and writes UTF-8 one code point at a time, and builds lower-casing, caseless comparison
 * and space trimming on that. Text goes through the decoder, then a table lookup or a space test,
 * and for lower-casing through the encoder again. Callers of the decoder step over a byte it
 * refuses singly, so malformed text neither stops the loops nor gets lost. The functions keep no
 * state between calls.
 */
#include "temel/unicode.hpp"

#include "temel/unicode_tablo.hpp"

#include <algorithm>
#include <cstdint>

namespace {

bool devamMi(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::optional<Utf8Kod> utf8Coz(std::string_view metin) {
  if (metin.empty()) return std::nullopt;
  auto bayt = [&](std::size_t i) { return static_cast<unsigned char>(metin[i]); };
  unsigned char const b0 = bayt(0);
  if (b0 < 0x80) return Utf8Kod{b0, 1};

  // The second byte's allowed range depends on the lead byte: that is what rules out overlong
  // forms, surrogates and values above U+10FFFF (RFC 3629, section 4).
  std::size_t uzunluk;
  unsigned char alt = 0x80, ust = 0xBF;
  char32_t kod;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0x80 to 0xBF only continue a sequence, so
  // they all end in the refusing branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    uzunluk = 2;
    kod = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    uzunluk = 3;
    kod = b0 & 0x0F;
    if (b0 == 0xE0) alt = 0xA0;
    if (b0 == 0xED) ust = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    uzunluk = 4;
    kod = b0 & 0x07;
    if (b0 == 0xF0) alt = 0x90;
    if (b0 == 0xF4) ust = 0x8F;
  } else {
    return std::nullopt;
  }
  // The length is checked before any later byte is read, so a sequence cut off at the end of the
  // text fails.
  if (metin.size() < uzunluk) return std::nullopt;
  if (bayt(1) < alt || bayt(1) > ust) return std::nullopt;
  for (std::size_t i = 1; i < uzunluk; ++i) {
    if (!devamMi(bayt(i))) return std::nullopt;
    // Each later byte adds six bits: for C3 A7, 3 shifted by six is 192, plus 0x27 gives 231,
    // U+00E7.
    kod = (kod << 6) | (bayt(i) & 0x3F);
  }
  return Utf8Kod{kod, uzunluk};
}

void utf8Ekle(std::string& hedef, char32_t kod) {
  if (kod < 0x80) {
    hedef += static_cast<char>(kod);
  } else if (kod < 0x800) {
    hedef += static_cast<char>(0xC0 | (kod >> 6));
    hedef += static_cast<char>(0x80 | (kod & 0x3F));
  } else if (kod < 0x10000) {
    hedef += static_cast<char>(0xE0 | (kod >> 12));
    hedef += static_cast<char>(0x80 | ((kod >> 6) & 0x3F));
    hedef += static_cast<char>(0x80 | (kod & 0x3F));
  } else {
    hedef += static_cast<char>(0xF0 | (kod >> 18));
    hedef += static_cast<char>(0x80 | ((kod >> 12) & 0x3F));
    hedef += static_cast<char>(0x80 | ((kod >> 6) & 0x3F));
    hedef += static_cast<char>(0x80 | (kod & 0x3F));
  }
}

// The last run starting at or before `kod` is the only one that can hold it, as the runs are
// sorted and do not overlap. In a run with Ilk 0x100 and Adim 2, 0x102 is mapped but 0x103 is
// returned unchanged.
char32_t kucukHarf(char32_t kod) {
  auto const tablo = unicode_tablo::kucukHarfTablosu();
  auto const sonraki = std::upper_bound(tablo.begin(), tablo.end(), kod,
                                        [](char32_t k, unicode_tablo::KucukHarfAraligi const& a) { return k < a.Ilk; });
  if (sonraki == tablo.begin()) return kod;
  auto const& aralik = *(sonraki - 1);
  if (kod > aralik.Son || (kod - aralik.Ilk) % aralik.Adim != 0) return kod;
  return static_cast<char32_t>(static_cast<std::int32_t>(kod) + aralik.Fark);
}

// The result may differ in length from the input, since a mapped code point can need fewer or more
// bytes; the reserved size is only a first estimate.
std::string kucukHarfeCevir(std::string_view metin) {
  std::string sonuc;
  sonuc.reserve(metin.size());
  while (!metin.empty()) {
    // ASCII, most of what comes (query keys, paths, extensions), maps within itself: A-Z only. A run
    // of it is copied whole and mapped in place.
    auto const ascii = std::ranges::find_if(metin, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (auto const n = static_cast<std::size_t>(ascii - metin.begin()); n > 0) {
      std::size_t const basi = sonuc.size();
      sonuc.append(metin.substr(0, n));
      for (std::size_t i = basi; i < sonuc.size(); ++i) sonuc[i] = asciiKucuk(sonuc[i]);
      metin.remove_prefix(n);
    } else if (auto const k = utf8Coz(metin)) {
      utf8Ekle(sonuc, kucukHarf(k->Kod));
      metin.remove_prefix(k->Uzunluk);
    } else {
      sonuc += metin.front();
      metin.remove_prefix(1);
    }
  }
  return sonuc;
}

// Malformed bytes pass through the mapping unchanged, so they must match exactly.
bool harfDuyarsizEsitMi(std::string_view a, std::string_view b) { return kucukHarfeCevir(a) == kucukHarfeCevir(b); }

bool beyazBoslukMu(char32_t kod) {
  switch (kod) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return kod >= 0x2000 && kod <= 0x200A;
  }
}

std::string_view boslukKirp(std::string_view metin) {
  // One pass from the front: a multi-byte space cannot be recognised reliably from its last
  // byte, and malformed text must stop the trim rather than be read past.
  std::size_t bas = metin.size(), son = 0;
  std::size_t i = 0;
  while (i < metin.size()) {
    auto const k = utf8Coz(metin.substr(i));
    std::size_t const uzunluk = k ? k->Uzunluk : 1;
    if (!k || !beyazBoslukMu(k->Kod)) {
      if (bas == metin.size()) bas = i;
      son = i + uzunluk;
    }
    i += uzunluk;
  }
  // Blank or empty input gives an empty view at the end of `metin`, still pointing into the
  // caller's text.
  if (bas == metin.size()) return metin.substr(metin.size());
  return metin.substr(bas, son - bas);
}

// Going byte by byte cannot damage UTF-8, because every byte of a multi-byte sequence is 0x80 or
// above.
std::string asciiKucukHarfe(std::string_view metin) {
  std::string kucuk(metin);
  for (char& c : kucuk) c = asciiKucuk(c);
  return kucuk;
}

#include "temel/json_yaz.hpp"

#include "temel/onaltilik.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// 0: copied as is; 1: needs a look (escape, or the start of a multi-byte sequence).
constexpr std::array<unsigned char, 256> ozelBaytlar = [] {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 0x20; ++b) t[b] = 1;
  for (int b = 0x80; b < 0x100; ++b) t[b] = 1;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = 1;
  return t;
}();

bool devamBaytiMi(unsigned char b) { return (b & 0xC0) == 0x80; }

// For the ASCII bytes other than < > & that JSON itself requires escaped.
void asciiKacisEkle(std::string& cikti, unsigned char b) {
  switch (b) {
    case '"':
      cikti += "\\\"";
      return;
    case '\\':
      cikti += "\\\\";
      return;
    case '\b':
      cikti += "\\b";
      return;
    case '\f':
      cikti += "\\f";
      return;
    case '\n':
      cikti += "\\n";
      return;
    case '\r':
      cikti += "\\r";
      return;
    case '\t':
      cikti += "\\t";
      return;
    default:
      break;
  }
  char kacis[6] = {'\\', 'u', '0', '0', onaltilikRakam(b >> 4), onaltilikRakam(b & 0xFu)};
  cikti.append(kacis, sizeof kacis);
}

}  // namespace

std::size_t utf8DiziUzunlugu(std::string_view metin) {
  if (metin.empty()) return 0;
  auto const* p = reinterpret_cast<unsigned char const*>(metin.data());
  std::size_t const n = metin.size();
  unsigned char const b0 = p[0];
  if (b0 < 0x80) return 1;
  if (b0 < 0xC2) return 0;  // stray continuation byte, or the overlong lead bytes C0 and C1
  if (b0 < 0xE0) return n >= 2 && devamBaytiMi(p[1]) ? 2 : 0;
  if (b0 < 0xF0) {
    if (n < 3) return 0;
    // E0 needs A0..BF second to rule out overlong forms; ED needs 80..9F to rule out surrogates.
    unsigned char const alt = b0 == 0xE0 ? 0xA0 : 0x80;
    unsigned char const ust = b0 == 0xED ? 0x9F : 0xBF;
    return p[1] >= alt && p[1] <= ust && devamBaytiMi(p[2]) ? 3 : 0;
  }
  if (b0 < 0xF5) {
    if (n < 4) return 0;
    // F0 needs 90..BF to rule out overlong forms; F4 needs 80..8F to stay at or below U+10FFFF.
    unsigned char const alt = b0 == 0xF0 ? 0x90 : 0x80;
    unsigned char const ust = b0 == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= alt && p[1] <= ust && devamBaytiMi(p[2]) && devamBaytiMi(p[3]) ? 4 : 0;
  }
  return 0;
}

void jsonMetinEkle(std::string& cikti, std::string_view metin) {
  // Plain text needs exactly this much; growing geometrically keeps many small appends linear.
  std::size_t const gereken = cikti.size() + metin.size() + 2;
  if (cikti.capacity() < gereken) cikti.reserve(std::max(gereken, 2 * cikti.capacity()));
  cikti += '"';
  auto const* p = reinterpret_cast<unsigned char const*>(metin.data());
  std::size_t const n = metin.size();
  std::size_t parcaBasi = 0;  // start of the run not yet appended
  std::size_t i = 0;
  while (i < n) {
    unsigned char const b = p[i];
    if (!ozelBaytlar[b]) {
      ++i;
      continue;
    }
    if (b >= 0x80) {
      std::size_t const uzunluk = utf8DiziUzunlugu(metin.substr(i));
      // U+2028 and U+2029 are E2 80 A8 and E2 80 A9: valid UTF-8 that JavaScript reads as line ends.
      bool const satirAyiraci = uzunluk == 3 && b == 0xE2 && p[i + 1] == 0x80 && (p[i + 2] & 0xFE) == 0xA8;
      if (uzunluk != 0 && !satirAyiraci) {
        i += uzunluk;
        continue;
      }
      cikti.append(metin.data() + parcaBasi, i - parcaBasi);
      if (satirAyiraci) {
        cikti += p[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
        i += 3;
      } else {
        // One replacement per invalid byte; the bytes after it are looked at afresh.
        cikti += "\\ufffd";
        i += 1;
      }
      parcaBasi = i;
      continue;
    }
    cikti.append(metin.data() + parcaBasi, i - parcaBasi);
    switch (b) {
      case '<':
        cikti += "\\u003c";
        break;
      case '>':
        cikti += "\\u003e";
        break;
      case '&':
        cikti += "\\u0026";
        break;
      default:
        asciiKacisEkle(cikti, b);
        break;
    }
    ++i;
    parcaBasi = i;
  }
  cikti.append(metin.data() + parcaBasi, n - parcaBasi);
  cikti += '"';
}

JsonYazici::JsonYazici(std::string& cikti, int girinti) : cikti_(cikti), girinti_(girinti < 0 ? 0 : girinti) {}

void JsonYazici::satirBasi() {
  if (girinti_ == 0) return;
  cikti_ += '\n';
  cikti_.append(static_cast<std::size_t>(derinlik_) * static_cast<std::size_t>(girinti_), ' ');
}

void JsonYazici::elemanAyiraci() {
  if (!ilkEleman_) cikti_ += ',';
  ilkEleman_ = false;
  satirBasi();
}

void JsonYazici::degerOncesi() {
  if (anahtarYazildi_) {
    anahtarYazildi_ = false;
    return;
  }
  if (derinlik_ > 0) elemanAyiraci();
}

void JsonYazici::nesneBasla() {
  degerOncesi();
  cikti_ += '{';
  ++derinlik_;
  ilkEleman_ = true;
}

void JsonYazici::nesneBitir() {
  --derinlik_;
  if (!ilkEleman_) satirBasi();
  cikti_ += '}';
  // The container just closed is itself an element of its parent.
  ilkEleman_ = false;
}

void JsonYazici::diziBasla() {
  degerOncesi();
  cikti_ += '[';
  ++derinlik_;
  ilkEleman_ = true;
}

void JsonYazici::diziBitir() {
  --derinlik_;
  if (!ilkEleman_) satirBasi();
  cikti_ += ']';
  ilkEleman_ = false;
}

void JsonYazici::anahtar(std::string_view ad) {
  elemanAyiraci();
  jsonMetinEkle(cikti_, ad);
  if (girinti_ == 0)
    cikti_ += ':';
  else
    cikti_ += ": ";
  anahtarYazildi_ = true;
}

void JsonYazici::metin(std::string_view deger) {
  degerOncesi();
  jsonMetinEkle(cikti_, deger);
}

void JsonYazici::mantiksal(bool deger) {
  degerOncesi();
  cikti_ += deger ? "true" : "false";
}

void JsonYazici::tamsayi(std::int64_t deger) {
  degerOncesi();
  char tampon[24];
  auto const sonuc = std::to_chars(tampon, tampon + sizeof tampon, deger);
  cikti_.append(tampon, sonuc.ptr);
}

void JsonYazici::bos() {
  degerOncesi();
  cikti_ += "null";
}

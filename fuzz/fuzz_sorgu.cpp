// The form query codec: decoding any text never fails in a way that loses the invariants, and
// encoding then decoding gives back exactly what was decoded.

#include "temel/sorgu.hpp"
#include "gerekli.hpp"

#include <cstdint>
#include <string_view>

namespace {

bool kacisizMi(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~' || c == '+' || c == '%';
}

bool onaltilikMi(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* veri, std::size_t boyut) {
  std::string_view const metin(reinterpret_cast<char const*>(veri), boyut);

  // Any byte string survives encoding: only unreserved bytes, "+" and upper-case escapes appear,
  // and decoding gives the bytes back.
  std::string const kodlu = formKodla(metin);
  for (std::size_t i = 0; i < kodlu.size(); ++i) {
    GEREKLI(kacisizMi(kodlu[i]));
    if (kodlu[i] == '%') GEREKLI(i + 2 < kodlu.size() && onaltilikMi(kodlu[i + 1]) && onaltilikMi(kodlu[i + 2]));
  }
  auto geri = formCoz(kodlu);
  GEREKLI(geri && *geri == metin);

  // Decoding shrinks or keeps the length; a text without "%" and "+" decodes to itself.
  auto form = formCoz(metin);
  auto yuzde = yuzdeCoz(metin);
  GEREKLI(form.has_value() == yuzde.has_value());
  if (form) {
    GEREKLI(form->size() <= metin.size() && yuzde->size() == form->size());
    GEREKLI(formCoz(formKodla(*form)) == form);
  }
  if (metin.find_first_of("%+") == std::string_view::npos) GEREKLI(form == std::string(metin));
  if (metin.find('%') == std::string_view::npos) GEREKLI(yuzde == std::string(metin));

  // A whole query: every key has at least one value, and the encoded form decodes to the same map.
  SorguDegerleri const degerler = sorguCoz(metin);
  for (auto const& [anahtar, liste] : degerler) {
    GEREKLI(!liste.empty());
    GEREKLI(ilkDeger(degerler, anahtar) == liste.front());
  }
  std::string const sorgu = sorguKodla(degerler);
  GEREKLI(sorguCoz(sorgu) == degerler);
  GEREKLI(sorguKodla(sorguCoz(sorgu)) == sorgu);
  // The pairs encode to the same text as the map, whole or with some keys left out.
  GEREKLI(sorguKodla(sorguCiftleri(metin)) == sorgu);
  auto const kisaMi = [](std::string_view anahtar) { return anahtar.size() < 2; };
  GEREKLI(sorguKodla(sorguCiftleri(metin), kisaMi) == sorguKodla(degerler, kisaMi));
  GEREKLI(ilkDeger(degerler, std::string(metin.substr(0, 8))).size() <= metin.size());
  return 0;
}

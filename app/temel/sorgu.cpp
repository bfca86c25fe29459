/*
 * Decodes and encodes form queries in two layers: byte-level escape handling below, pair handling
 * above. A raw query is split into pairs first and each key and value is decoded afterwards, so an
 * escaped separator stays part of its text. On the way out, both encoders append key, "=" and
 * value to one string through the same helper, and the pair version sorts its keys to match the
 * map's order. The functions share no state.
 */
#include "temel/sorgu.hpp"

#include "temel/onaltilik.hpp"

#include <algorithm>

namespace {

int onaltilik(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool kacisizMi(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

}  // namespace

namespace {

// Keeps `bas` at the start of the bytes not yet copied; each escape or translated "+" first
// flushes that run. One bad escape fails the whole text, dropping what was decoded so far.
std::optional<std::string> coz(std::string_view metin, bool artiBoslukMu) {
  std::string sonuc;
  sonuc.reserve(metin.size());
  // Bytes between escapes (and "+") are copied a run at a time.
  std::size_t bas = 0;
  for (std::size_t i = 0; i < metin.size(); ++i) {
    char const c = metin[i];
    if (c != '%' && (c != '+' || !artiBoslukMu)) continue;
    sonuc.append(metin.data() + bas, i - bas);
    if (c == '+') {
      sonuc += ' ';
    } else {
      // Both digits must exist before they are read: in "%4" the sum is 2 and the size 2, so it
      // fails, while "%41" passes with size 3.
      if (i + 2 >= metin.size()) return std::nullopt;
      int const yuksek = onaltilik(metin[i + 1]);
      int const dusuk = onaltilik(metin[i + 2]);
      if (yuksek < 0 || dusuk < 0) return std::nullopt;
      // "%4A" gives 4 * 16 + 10 = 74, the letter "J".
      sonuc += static_cast<char>(yuksek * 16 + dusuk);
      i += 2;
    }
    bas = i + 1;
  }
  sonuc.append(metin.data() + bas, metin.size() - bas);
  return sonuc;
}

// Appends the form encoding of `metin` to `hedef`, runs of bytes that stay as they are at once.
void formKodlaEkle(std::string& hedef, std::string_view metin) {
  std::size_t i = 0;
  while (i < metin.size()) {
    std::size_t j = i;
    while (j < metin.size() && kacisizMi(static_cast<unsigned char>(metin[j]))) ++j;
    hedef.append(metin.substr(i, j - i));
    if (j == metin.size()) break;
    auto const b = static_cast<unsigned char>(metin[j]);
    if (b == ' ') {
      hedef += '+';
    } else {
      // The byte 0xE7 becomes "%E7". The value must be unsigned here, or the shift would give a
      // negative digit.
      char const kacis[] = {'%', onaltilikRakam(b >> 4, true), onaltilikRakam(b & 0x0Fu, true)};
      hedef.append(kacis, 3);
    }
    i = j + 1;
  }
}

}  // namespace

std::optional<std::string> formCoz(std::string_view metin) { return coz(metin, true); }

std::optional<std::string> yuzdeCoz(std::string_view metin) { return coz(metin, false); }

std::string formKodla(std::string_view metin) {
  std::string sonuc;
  sonuc.reserve(metin.size());
  formKodlaEkle(sonuc, metin);
  return sonuc;
}

SorguCiftleri sorguCiftleri(std::string_view hamSorgu) {
  SorguCiftleri sonuc;
  while (!hamSorgu.empty()) {
    std::size_t const amp = hamSorgu.find('&');
    std::string_view const parca = hamSorgu.substr(0, amp);
    // With no "&" left the rest is consumed whole; npos + 1 would wrap to 0, remove nothing and
    // loop forever.
    hamSorgu.remove_prefix(amp == std::string_view::npos ? hamSorgu.size() : amp + 1);

    if (parca.empty() || parca.find(';') != std::string_view::npos) continue;
    std::size_t const esit = parca.find('=');
    auto anahtar = formCoz(parca.substr(0, esit));
    if (!anahtar) continue;
    // Only the first "=" separates, so "a=b=c" gives the key "a" and the value "b=c".
    auto deger = formCoz(esit == std::string_view::npos ? std::string_view{} : parca.substr(esit + 1));
    if (!deger) continue;
    sonuc.push_back({std::move(*anahtar), std::move(*deger)});
  }
  return sonuc;
}

SorguDegerleri sorguCoz(std::string_view hamSorgu) {
  SorguDegerleri sonuc;
  for (auto& c : sorguCiftleri(hamSorgu)) sonuc[std::move(c.Anahtar)].push_back(std::move(c.Deger));
  return sonuc;
}

std::string sorguKodla(SorguDegerleri const& degerler, bool (*dahilMi)(std::string_view anahtar)) {
  std::string sonuc;
  for (auto const& [anahtar, liste] : degerler) {
    if (dahilMi && !dahilMi(anahtar)) continue;
    for (auto const& deger : liste) {
      // Testing the output works as a first-pair check because even an empty key with an empty
      // value leaves "=" behind.
      if (!sonuc.empty()) sonuc += '&';
      formKodlaEkle(sonuc, anahtar);
      sonuc += '=';
      formKodlaEkle(sonuc, deger);
    }
  }
  return sonuc;
}

std::string ilkDeger(SorguDegerleri const& degerler, std::string const& anahtar) {
  auto const it = degerler.find(anahtar);
  if (it == degerler.end() || it->second.empty()) return {};
  return it->second.front();
}

// Takes the pairs by value, since filtering and sorting rearrange them in place.
std::string sorguKodla(SorguCiftleri ciftler, bool (*dahilMi)(std::string_view anahtar)) {
  if (dahilMi) {
    ciftler.erase(
        std::remove_if(ciftler.begin(), ciftler.end(), [dahilMi](SorguCifti const& c) { return !dahilMi(c.Anahtar); }),
        ciftler.end());
  }
  // Keys in byte order, a key's values in the order received: an insertion sort, stable and
  // without the buffer std::stable_sort takes, for the few pairs of a query.
  auto const onceMi = [](SorguCifti const& a, SorguCifti const& b) { return a.Anahtar < b.Anahtar; };
  // Everything before `it` is already sorted. The upper bound falls after equal keys, which keeps
  // their order: b=1, a=2, b=3 becomes a=2, b=1, b=3.
  for (auto it = ciftler.begin(); it != ciftler.end(); ++it)
    std::rotate(std::upper_bound(ciftler.begin(), it, *it, onceMi), it, it + 1);
  std::string sonuc;
  for (auto const& [anahtar, deger] : ciftler) {
    if (!sonuc.empty()) sonuc += '&';
    formKodlaEkle(sonuc, anahtar);
    sonuc += '=';
    formKodlaEkle(sonuc, deger);
  }
  return sonuc;
}

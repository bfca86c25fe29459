/*
 * Remembers keyed uploads and the temporary paths in use, each table behind its own mutex. `basla`
 * records an unknown key as under way and returns `yaz`; the caller must then call `bitti` or
 * `unut`, because unfinished records are neither aged out nor evicted and hold repeats at `bekle`.
 * Expiry and eviction run only inside `basla`, on the time passed in.
 */
#include "uclar/yukleme_kayitlari.hpp"

#include <algorithm>

bool istekAnahtariMi(std::string_view anahtar) {
  if (anahtar.size() < 8 || anahtar.size() > 64) return false;
  return std::all_of(anahtar.begin(), anahtar.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

IstekHafizasi::IstekHafizasi(Saat::duration omur, std::size_t sinir) : omur_(omur), sinir_(sinir) {}

void IstekHafizasi::budaLocked(Saat::time_point simdi) {
  // Age counts from completion, as `bitti` resets `Zaman`; at exactly `omur_` the answer goes.
  std::erase_if(kayitlar_, [&](auto const& k) { return k.second.Bitti && simdi - k.second.Zaman >= omur_; });
}

void IstekHafizasi::yerAcLocked() {
  while (kayitlar_.size() >= sinir_) {
    auto en = kayitlar_.end();
    for (auto i = kayitlar_.begin(); i != kayitlar_.end(); ++i) {
      if (i->second.Bitti && (en == kayitlar_.end() || i->second.Sira < en->second.Sira)) en = i;
    }
    // Only writes under way are left; their number is bounded by the connections.
    if (en == kayitlar_.end()) break;
    kayitlar_.erase(en);
  }
}

IstekDurumu IstekHafizasi::basla(std::string const& anahtar, std::string const& surucu, std::string const& ad,
                                 Saat::time_point simdi, std::string& cevap) {
  std::lock_guard kilit(mu_);
  budaLocked(simdi);
  auto i = kayitlar_.find(anahtar);
  if (i != kayitlar_.end()) {
    // Checked before `Bitti`, so a reused key never receives another file's answer.
    if (i->second.Surucu != surucu || i->second.Ad != ad) return IstekDurumu::baskaYazma;
    if (!i->second.Bitti) return IstekDurumu::bekle;
    cevap = i->second.Cevap;
    return IstekDurumu::cevapla;
  }
  // Evicting before inserting keeps the limit: with 1000 of 1000 held, one answered key goes, then
  // the new one fits.
  yerAcLocked();
  kayitlar_.emplace(anahtar, Kayit{surucu, ad, {}, false, simdi, ++sira_});
  return IstekDurumu::yaz;
}

void IstekHafizasi::bitti(std::string const& anahtar, std::string cevap, Saat::time_point simdi) {
  std::lock_guard kilit(mu_);
  auto i = kayitlar_.find(anahtar);
  if (i == kayitlar_.end()) return;
  i->second.Cevap = std::move(cevap);
  i->second.Bitti = true;
  i->second.Zaman = simdi;
  // Renumbering makes eviction follow the order of completion, not of starting.
  i->second.Sira = ++sira_;
}

void IstekHafizasi::unut(std::string const& anahtar) {
  std::lock_guard kilit(mu_);
  auto i = kayitlar_.find(anahtar);
  // A finished answer survives a late call.
  if (i != kayitlar_.end() && !i->second.Bitti) kayitlar_.erase(i);
}

std::size_t IstekHafizasi::boyut() const {
  std::lock_guard kilit(mu_);
  return kayitlar_.size();
}

void GeciciDosyalar::ekle(std::string const& yol) {
  std::lock_guard kilit(mu_);
  yollar_.insert(yol);
}

void GeciciDosyalar::cikar(std::string const& yol) {
  std::lock_guard kilit(mu_);
  // Erasing by iterator drops one entry; erasing by value would drop every equal path, including
  // another holder's.
  if (auto i = yollar_.find(yol); i != yollar_.end()) yollar_.erase(i);
}

bool GeciciDosyalar::sahipliMi(std::string const& yol) const {
  std::lock_guard kilit(mu_);
  return yollar_.contains(yol);
}

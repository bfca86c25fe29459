#include "temel/kokler.hpp"

#include "temel/log.hpp"
#include "temel/unicode.hpp"
#include "temel/winyol.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

std::vector<std::string> kokOnekleri(std::vector<std::string> const& kokler) {
  std::vector<std::string> onekler;
  onekler.reserve(kokler.size());
  for (auto const& kok : kokler) {
    std::string onek = temizle(kok);
    while (!onek.empty() && (onek.back() == '\\' || onek.back() == '/')) onek.pop_back();
    onek = kucukHarfeCevir(onek);
    onek.push_back('\\');
    onekler.push_back(std::move(onek));
  }
  return onekler;
}

bool onekIzinliMi(std::string_view yol, std::vector<std::string> const& onekler) {
  std::string const kucukYol = kucukHarfeCevir(yol);
  return std::ranges::any_of(onekler, [&kucukYol](std::string const& onek) { return kucukYol.starts_with(onek); });
}

bool kokIzinliMi(std::string_view yol, std::vector<std::string> const& kokler) {
  return onekIzinliMi(yol, kokOnekleri(kokler));
}

std::optional<std::string_view> sonYolReddi(std::string_view sonYol, std::vector<std::string> const& kokSonYollari,
                                            AdKurali const& kural) {
  std::string const tur = kucukHarfeCevir(uzanti(sonAd(sonYol, kural.Ayirici)));
  if (std::ranges::find(izinliUzantilar, tur) == izinliUzantilar.end()) return turReddi;
  bool const altinda = std::ranges::any_of(
      kokSonYollari, [&](std::string const& kok) { return sonYolAltindaMi(sonYol, kok, kural); });
  if (!altinda) return klasorReddi;
  return std::nullopt;
}

KokSonYollari::KokSonYollari(std::vector<std::string> kokler, Cozucu cozucu, AdKurali kural,
                             std::chrono::steady_clock::duration yenidenDene)
    : kokler_(std::move(kokler)), cozucu_(std::move(cozucu)), kural_(kural), yenidenDene_(yenidenDene) {
  auto onekler = kokOnekleri(kokler_);
  durum_.resize(kokler_.size());
  for (std::size_t i = 0; i < durum_.size(); ++i) durum_[i].Onek = std::move(onekler[i]);
}

void KokSonYollari::coz(std::vector<std::size_t> const& hangileri) {
  // Resolved without the lock: a root that hangs must not hold up the requests that need others.
  std::vector<std::optional<std::string>> bulunan;
  bulunan.reserve(hangileri.size());
  for (std::size_t i : hangileri) bulunan.push_back(cozucu_(kokler_[i]));
  std::lock_guard kilit(mu_);
  auto const simdi = std::chrono::steady_clock::now();
  for (std::size_t j = 0; j < hangileri.size(); ++j) {
    Kok& k = durum_[hangileri[j]];
    k.Denendi = true;
    k.Cozuluyor = false;
    k.SonDeneme = simdi;
    if (bulunan[j]) k.SonYol = std::move(bulunan[j]);
  }
}

std::vector<std::string> KokSonYollari::bilinenler() {
  std::lock_guard kilit(mu_);
  std::vector<std::string> liste;
  for (auto const& k : durum_)
    if (k.SonYol) liste.push_back(*k.SonYol);
  return liste;
}

std::optional<std::string_view> KokSonYollari::reddi(std::string_view sonYol, std::string_view yol) {
  std::string const kucukYol = kucukHarfeCevir(yol);
  std::vector<std::size_t> gerekenler;
  {
    std::lock_guard kilit(mu_);
    for (std::size_t i = 0; i < durum_.size(); ++i)
      if (!durum_[i].SonYol && kucukYol.starts_with(durum_[i].Onek)) gerekenler.push_back(i);
  }
  if (!gerekenler.empty()) coz(gerekenler);
  auto ret = sonYolReddi(sonYol, bilinenler(), kural_);
  if (ret != klasorReddi) return ret;

  // Led out of the roots the path named: perhaps into another root not resolved yet.
  std::vector<std::size_t> digerleri;
  {
    std::lock_guard kilit(mu_);
    auto const simdi = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < durum_.size(); ++i) {
      Kok& k = durum_[i];
      if (k.SonYol || k.Cozuluyor || (k.Denendi && simdi - k.SonDeneme < yenidenDene_)) continue;
      k.Cozuluyor = true;
      digerleri.push_back(i);
    }
  }
  if (!digerleri.empty()) {
    coz(digerleri);
    ret = sonYolReddi(sonYol, bilinenler(), kural_);
    if (ret != klasorReddi) return ret;
  }

  // The roots found may name something else by now (subst, a network drive mapped again, a DFS
  // target switched): all of them are resolved again before the refusal, at most once per
  // `yenidenDene` and by one request at a time. A root another request is resolving (one that
  // hangs, perhaps) is left to it.
  std::vector<std::size_t> hepsi;
  {
    std::lock_guard kilit(mu_);
    auto const simdi = std::chrono::steady_clock::now();
    if (yenileniyor_ || (yenilendi_ && simdi - sonYenileme_ < yenidenDene_)) return ret;
    yenileniyor_ = true;
    yenilendi_ = true;
    sonYenileme_ = simdi;
    for (std::size_t i = 0; i < durum_.size(); ++i) {
      if (durum_[i].Cozuluyor) continue;
      durum_[i].Cozuluyor = true;
      hepsi.push_back(i);
    }
  }
  std::vector<std::optional<std::string>> bulunan;
  bulunan.reserve(hepsi.size());
  for (std::size_t i : hepsi) bulunan.push_back(cozucu_(kokler_[i]));
  {
    std::lock_guard kilit(mu_);
    auto const simdi = std::chrono::steady_clock::now();
    for (std::size_t j = 0; j < hepsi.size(); ++j) {
      Kok& k = durum_[hepsi[j]];
      // A root that no longer resolves admits nothing, as one never found.
      k.SonYol = std::move(bulunan[j]);
      k.Denendi = true;
      k.Cozuluyor = false;
      k.SonDeneme = simdi;
    }
    yenileniyor_ = false;
  }
  return sonYolReddi(sonYol, bilinenler(), kural_);
}

KokSonYollari::Cozucu logluKokCozucusu(
    std::function<boost::system::result<std::string>(std::string const& kok)> coz,
    std::function<std::string(boost::system::error_code)> hataMetni) {
  struct Loglananlar {
    std::mutex Mu;
    std::set<std::string> Kokler;
  };
  auto loglananlar = std::make_shared<Loglananlar>();
  return [loglananlar, coz = std::move(coz), hataMetni = std::move(hataMetni)](
             std::string const& kok) -> std::optional<std::string> {
    auto y = coz(kok);
    if (y) return std::move(*y);
    {
      std::lock_guard kilit(loglananlar->Mu);
      if (!loglananlar->Kokler.insert(kok).second) return std::nullopt;
    }
    logYaz("kök klasör denetlenemiyor, altındaki dosyalar verilmiyor: " + kok + ": " + hataMetni(y.error()));
    return std::nullopt;
  };
}

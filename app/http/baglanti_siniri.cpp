#include "http/baglanti_siniri.hpp"

#include "platform/platform.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

std::size_t baglantiTavani(std::optional<std::uint64_t> taniticiSiniri) {
  constexpr std::size_t azami = 512;
  constexpr std::uint64_t ayrilan = 64;
  if (!taniticiSiniri) return azami;
  std::uint64_t const kalan = *taniticiSiniri > ayrilan ? *taniticiSiniri - ayrilan : 0;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(kalan / 2, 8, azami));
}

SunucuSinirlari sunucuSinirlari() {
  SunucuSinirlari s;
  s.AzamiBaglanti = baglantiTavani(platform::taniticiSiniri());
  s.SahipDenetimi = platform::baglantiSahibi;
  s.Havuz = &IsHavuzu::surec();
#ifdef SENVAR_DENEME_SECENEKLERI
  std::string const ms = platform::ortamDegiskeni("SENVAR_DENEME_GOVDE_SURESI_MS");
  unsigned long deger = 0;
  auto const [son, hata] = std::from_chars(ms.data(), ms.data() + ms.size(), deger);
  if (!ms.empty() && hata == std::errc{} && son == ms.data() + ms.size() && deger > 0) {
    s.GovdeSuresi = std::chrono::milliseconds(deger);
  }
#endif
  return s;
}

BaglantiSiniri::Uye::Uye(BaglantiSiniri& sinir, std::function<void()> kapat)
    : sinir_(sinir), kapat_(std::move(kapat)) {
  ++sinir_.sayi_;
  bosta();
}

BaglantiSiniri::Uye::~Uye() {
  if (!kayitli_) return;
  if (bosta_) sinir_.bostalar_.erase(yer_);
  --sinir_.sayi_;
}

void BaglantiSiniri::Uye::bosta() {
  if (!kayitli_ || bosta_) return;
  yer_ = sinir_.bostalar_.insert(sinir_.bostalar_.end(), this);
  bosta_ = true;
}

void BaglantiSiniri::Uye::mesgul() {
  if (!kayitli_ || !bosta_) return;
  sinir_.bostalar_.erase(yer_);
  bosta_ = false;
}

bool BaglantiSiniri::yerAc() {
  if (sayi_ < tavan_) return true;
  if (bostalar_.empty()) return false;
  Uye* en = bostalar_.front();
  bostalar_.pop_front();
  en->bosta_ = false;
  en->kayitli_ = false;
  --sayi_;
  // Its coroutine ends on its own once the close cancels what it waits for.
  auto kapat = std::move(en->kapat_);
  kapat();
  return true;
}

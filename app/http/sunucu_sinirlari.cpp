/*
 * Works out the server bounds that depend on other values or on the process: the interval of the
 * progress check, the connection cap and the record the program runs with. `sunucuSinirlari`
 * starts from the header's defaults and overwrites only what the platform, the pool or a test
 * build supplies.
 */
#include "http/sunucu_sinirlari.hpp"

#include "platform/platform.hpp"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <string>
#include <utility>

SunucuSinirlari::Sure SunucuSinirlari::nobetAraligi() const {
  // A deadline is met to within a quarter of itself.
  Sure const enKisa = std::min({GondermeSuresi, KapanisIlerlemesi, HizPenceresi});
  // The defaults give 10 s / 4 = 2.5 s, cut to 1 s; a test's 100 ms gives 25 ms, and anything
  // under 40 ms stays at 10 ms.
  return std::clamp<Sure>(enKisa / 4, std::chrono::milliseconds(10), std::chrono::seconds(1));
}

std::size_t baglantiTavani(std::optional<std::uint64_t> tanimlayiciSiniri) {
  std::size_t const azami = SunucuSinirlari{}.AzamiBaglanti;
  constexpr std::uint64_t ayrilan = 64;
  if (!tanimlayiciSiniri) return azami;
  // The comparison keeps the unsigned subtraction from wrapping. A limit of 256 leaves 192, so 96
  // connections; a limit of 64 or less leaves 0 and ends at 8.
  std::uint64_t const kalan = *tanimlayiciSiniri > ayrilan ? *tanimlayiciSiniri - ayrilan : 0;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(kalan / 2, 8, azami));
}

SunucuSinirlari sunucuSinirlari() {
  SunucuSinirlari s;
  s.AzamiBaglanti = baglantiTavani(platform::taniticiSiniri());
  s.SahipDenetimi = platform::baglantiSahibi;
  s.Havuz = &IsHavuzu::surec();
#ifdef SENVAR_DENEME_SECENEKLERI
  std::pair<char const*, SunucuSinirlari::Sure*> const sureler[] = {
      {"SENVAR_DENEME_GOVDE_SURESI_MS", &s.GovdeSuresi},
      {"SENVAR_DENEME_BASLIK_SURESI_MS", &s.BaslikSuresi},
      {"SENVAR_DENEME_HIZ_PENCERESI_MS", &s.HizPenceresi},
      {"SENVAR_DENEME_GONDERME_SURESI_MS", &s.GondermeSuresi},
      {"SENVAR_DENEME_KAPANIS_ILERLEME_MS", &s.KapanisIlerlemesi},
  };
  for (auto const& [ad, sure] : sureler) {
    std::string const ms = platform::ortamDegiskeni(ad);
    unsigned long deger = 0;
    auto const [son, hata] = std::from_chars(ms.data(), ms.data() + ms.size(), deger);
    // The whole text must be a positive number that fits: "500" is taken, while "500x", "0" or an
    // unset variable keeps the default.
    if (!ms.empty() && hata == std::errc{} && son == ms.data() + ms.size() && deger > 0) {
      *sure = std::chrono::milliseconds(deger);
    }
  }
#endif
  return s;
}

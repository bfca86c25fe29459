/*
 * Runs the single-instance decision on made-up pairs of handle presence and last-error code, so no
 * real mutex is needed.
 */
#include "platform/tek_ornek.hpp"

#include <gtest/gtest.h>

#include <cstdint>

using platform::TekOrnekKarari;

// Every answer CreateMutexW gives a second start, the elevated first copy's refusal included.
TEST(TekOrnekKarari, MutexCevaplari) {
  struct Satir {
    char const* ne;
    bool tutamacVar;
    std::uint32_t sonHata;
    TekOrnekKarari karar;
  };
  constexpr std::uint32_t yetersizBellek = 8, gecersizAd = 123;
  // The error code counts only together with the handle: "already exists" needs a handle and
  // "access denied" needs none to mean another copy runs. Swapping either pairing gives ilk, as do
  // errors 8 and 123 without a handle.
  Satir const satirlar[] = {
      {"new mutex", true, 0, TekOrnekKarari::ilk},
      {"existing mutex, opened", true, platform::zatenVarHatasi, TekOrnekKarari::baskasiCalisiyor},
      {"existing mutex of an elevated copy, refused", false, platform::erisimReddiHatasi,
       TekOrnekKarari::baskasiCalisiyor},
      {"a handle with a stale access-denied code", true, platform::erisimReddiHatasi, TekOrnekKarari::ilk},
      {"no handle, out of memory", false, yetersizBellek, TekOrnekKarari::ilk},
      {"no handle, name refused", false, gecersizAd, TekOrnekKarari::ilk},
      {"no handle, exists reported", false, platform::zatenVarHatasi, TekOrnekKarari::ilk},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.ne);
    EXPECT_EQ(platform::tekOrnekKarari(r.tutamacVar, r.sonHata), r.karar);
  }
}

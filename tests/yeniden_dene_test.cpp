/*
 * Checks the retry loop platform::gecinceDene without sleeping, since the wait callback passed in
 * only records its length. One table scripts what each try answers and checks the returned error
 * and the number of tries under the default plan. The other keeps the operation failing and
 * compares the exact waits each plan gives.
 */
#include "platform/yeniden_dene.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using boost::system::error_code;

// Stand-in failures: one that passes, one that does not.
error_code const kilitli = make_error_code(boost::system::errc::device_or_resource_busy);
error_code const kalici = make_error_code(boost::system::errc::no_such_file_or_directory);

TEST(YenidenDene, KilitGecenceDenerKaliciHatadaDurur) {
  struct Satir {
    char const* ad;
    std::vector<error_code> denemeler;  // what each try answers; the last one repeats
    error_code beklenen;
    std::size_t beklenenDeneme;
  };
  Satir const satirlar[] = {
      {"success at once", {{}}, {}, 1},
      {"a lasting failure is not retried", {kalici}, kalici, 1},
      {"locked twice, then done", {kilitli, kilitli, {}}, {}, 3},
      {"locked, then a lasting failure", {kilitli, kalici}, kalici, 2},
      // 10+20+40+80+160+250*6+190 ms: 12 waits make up the 2 s, then the last try's error.
      {"locked for good: the waits run out", {kilitli}, kilitli, 13},
  };
  for (auto const& s : satirlar) {
    std::size_t deneme = 0;
    std::vector<std::chrono::milliseconds> beklemeler;
    // The index stops at the last answer, so a row with one entry repeats it for every try. Each
    // row needs at least one answer, as size() - 1 wraps round on an empty vector.
    auto const hata = platform::gecinceDene(
        [&] { return s.denemeler[std::min(deneme++, s.denemeler.size() - 1)]; },
        [](error_code h) { return h == kilitli; }, [&](std::chrono::milliseconds b) { beklemeler.push_back(b); });
    EXPECT_EQ(hata, s.beklenen) << s.ad;
    EXPECT_EQ(deneme, s.beklenenDeneme) << s.ad;
    // Waits fall only between tries: 3 tries record 2 waits.
    EXPECT_EQ(beklemeler.size(), deneme - 1) << s.ad;
    std::chrono::milliseconds toplam{};
    for (auto b : beklemeler) toplam += b;
    EXPECT_LE(toplam, 2000ms) << s.ad;
  }
}

TEST(YenidenDene, BeklemelerIkiyeKatlanirTavandaKalirToplamiAsmaz) {
  struct Satir {
    platform::BeklemePlani plan;
    std::vector<std::chrono::milliseconds> beklenen;
  };
  // The last wait is cut to what remains of the total: with 10/30/100, 10+20+30+30 uses 90 ms and
  // leaves 10. A total of 0 permits no wait.
  Satir const satirlar[] = {
      {{}, {10ms, 20ms, 40ms, 80ms, 160ms, 250ms, 250ms, 250ms, 250ms, 250ms, 250ms, 190ms}},
      {{10ms, 30ms, 100ms}, {10ms, 20ms, 30ms, 30ms, 10ms}},
      {{50ms, 50ms, 120ms}, {50ms, 50ms, 20ms}},
      {{10ms, 250ms, 0ms}, {}},
  };
  for (auto const& s : satirlar) {
    std::vector<std::chrono::milliseconds> beklemeler;
    platform::gecinceDene([] { return kilitli; }, [](error_code) { return true; },
                          [&](std::chrono::milliseconds b) { beklemeler.push_back(b); }, s.plan);
    EXPECT_EQ(beklemeler, s.beklenen) << "plan " << s.plan.Ilk.count() << "/" << s.plan.Azami.count() << "/"
                                      << s.plan.Toplam.count();
  }
}

}  // namespace

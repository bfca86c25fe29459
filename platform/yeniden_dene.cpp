/*
 * The retry loop takes each wait out of a remaining budget, so the operation's own running time
 * does not count.
 */
#include "platform/yeniden_dene.hpp"

#include <algorithm>

namespace platform {

boost::system::error_code gecinceDene(std::function<boost::system::error_code()> const& is,
                                      std::function<bool(boost::system::error_code)> const& geciciMi,
                                      std::function<void(std::chrono::milliseconds)> const& uyu, BeklemePlani plan) {
  // A first wait of zero would stay zero when doubled and never use up the budget.
  auto bekleme = std::max(plan.Ilk, std::chrono::milliseconds(1));
  auto kalan = plan.Toplam;
  for (;;) {
    auto hata = is();
    if (!hata || !geciciMi(hata) || kalan <= std::chrono::milliseconds::zero()) return hata;
    // With the default plan the waits are 10, 20, 40, 80, 160, six of 250 and a last one of 190
    // ms, cut to what remains; one more try follows it.
    auto const bu = std::min({bekleme, plan.Azami, kalan});
    uyu(bu);
    kalan -= bu;
    bekleme = std::min(bekleme * 2, plan.Azami);
  }
}

}  // namespace platform

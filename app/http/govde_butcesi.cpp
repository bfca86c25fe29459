/*
 * Shares draw on one atomic counter without a lock and return their bytes whole.
 */
#include "http/govde_butcesi.hpp"

#include <utility>

GovdeButcesi::Pay& GovdeButcesi::Pay::operator=(Pay&& o) noexcept {
  if (this != &o) {
    birak();
    butce_ = o.butce_;
    boyut_ = std::exchange(o.boyut_, 0);
  }
  return *this;
}

bool GovdeButcesi::Pay::buyut(std::size_t yeni) {
  // A share never shrinks here: holding 100, a call with 80 changes nothing and 150 takes 50 more.
  if (yeni <= boyut_) return true;
  if (!butce_ || !butce_->al(yeni - boyut_)) return false;
  boyut_ = yeni;
  return true;
}

void GovdeButcesi::Pay::birak() {
  if (butce_ && boyut_ > 0) butce_->ver(boyut_);
  boyut_ = 0;
}

std::optional<GovdeButcesi::Pay> GovdeButcesi::ayir(std::size_t boyut) {
  Pay p(*this);
  if (!p.buyut(boyut)) return std::nullopt;
  return p;
}

bool GovdeButcesi::al(std::size_t n) {
  std::size_t kalan = kalan_.load(std::memory_order_relaxed);
  // A failed exchange reloads `kalan`, so the check runs again and the counter cannot wrap below
  // zero.
  do {
    if (kalan < n) return false;
  } while (!kalan_.compare_exchange_weak(kalan, kalan - n, std::memory_order_relaxed));
  return true;
}

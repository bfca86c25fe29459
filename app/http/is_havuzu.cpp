#include "http/is_havuzu.hpp"

#include <algorithm>
#include <cassert>

namespace {

// After the last job the watch goes on this long, so that a steady stream of jobs does not wake a
// new watcher for each burst; then every idle thread sleeps until a job comes.
constexpr IsHavuzu::Saat::duration nobetSuresi = std::chrono::milliseconds(20);

}  // namespace

IsHavuzu::IsHavuzu(std::size_t isParcacigi) : baslama_(std::max<std::size_t>(isParcacigi, 1), Saat::time_point::max()) {
  ipler_.reserve(baslama_.size());
  for (std::size_t i = 0; i < baslama_.size(); ++i) ipler_.emplace_back([this, i] { calis(i); });
}

IsHavuzu& IsHavuzu::surec() {
  static IsHavuzu havuz;
  return havuz;
}

IsHavuzu::~IsHavuzu() {
  isleriBekle();
  {
    std::lock_guard kilit(m_);
    durdu_ = true;
  }
  uyan_.notify_all();
  nobet_.notify_all();
  for (auto& ip : ipler_) ip.join();
}

void IsHavuzu::isleriBekle() const {
  std::unique_lock kilit(m_);
  ++bitisBekleyen_;
  bitti_.wait(kilit, [this] { return suren_ == 0; });
  --bitisBekleyen_;
}

bool IsHavuzu::tutarliMi() const {
  auto const calisanKayit = std::ranges::count_if(baslama_, [](Saat::time_point b) { return b != Saat::time_point::max(); });
  return calisan_ + bosta_ + (nobetciVar_ ? 1U : 0U) <= baslama_.size() &&
         (durdu_ || uyanacak_ + (nobetciIsteniyor_ ? 1U : 0U) <= bosta_) &&
         static_cast<std::size_t>(calisanKayit) == calisan_ && suren_ >= calisan_ + (bas_ != nullptr ? 1U : 0U) &&
         (bas_ == nullptr) == (son_ == nullptr);
}

bool IsHavuzu::bostaKalanVar() const {
  return bosta_ > uyanacak_ + (nobetciIsteniyor_ ? 1U : 0U);
}

bool IsHavuzu::hepsiUzun(Saat::time_point simdi) const {
  return std::ranges::all_of(baslama_, [simdi](Saat::time_point b) { return b == Saat::time_point::max() || simdi - b >= uzunIs; });
}

void IsHavuzu::ekle(Gorev* gorev) {
  std::lock_guard kilit(m_);
  ++suren_;
  if (son_ != nullptr)
    son_->Sonraki = gorev;
  else
    bas_ = gorev;
  son_ = gorev;
  if (calisan_ == 0) {
    // No thread runs a job, so none will look at the queue unless one is woken.
    if (uyanacak_ > 0) {
      // A woken thread is on its way to the queue.
    } else if (bostaKalanVar()) {
      ++uyanacak_;
      uyan_.notify_one();
    } else if (nobetciVar_) {
      nobet_.notify_one();
    }
    // Else every thread is on its way to a state that looks at the queue: the one given the watch
    // (it takes a job no one else will), or one not yet started.
    assert(uyanacak_ > 0 || nobetciVar_ || nobetciIsteniyor_ || bosta_ < baslama_.size());
  } else if (uyanacak_ == 0 && bostaKalanVar() && hepsiUzun(Saat::now())) {
    // Every running job has been at it for a while: this one does not wait for them.
    ++uyanacak_;
    uyan_.notify_one();
  }
  assert(tutarliMi());
}

void IsHavuzu::isleriAl(std::unique_lock<std::mutex>& kilit, std::size_t sira) {
  while (bas_ != nullptr) {
    Gorev* gorev = bas_;
    bas_ = gorev->Sonraki;
    if (bas_ == nullptr) son_ = nullptr;
    ++calisan_;
    // While a job runs, an idle thread watches for it taking too long.
    if (!nobetciVar_ && !nobetciIsteniyor_ && bostaKalanVar()) {
      nobetciIsteniyor_ = true;
      uyan_.notify_one();
    }
    baslama_[sira] = Saat::now();
    kilit.unlock();
    gorev->calistir();
    delete gorev;
    kilit.lock();
    --calisan_;
    baslama_[sira] = Saat::time_point::max();
    sonIs_ = Saat::now();
    if (--suren_ == 0 && bitisBekleyen_ > 0) bitti_.notify_all();
    assert(tutarliMi());
  }
}

void IsHavuzu::nobetTut(std::unique_lock<std::mutex>& kilit) {
  nobetciVar_ = true;
  while (!durdu_) {
    auto const simdi = Saat::now();
    // A queued job nobody is about to take: the watcher takes it and leaves the watch.
    if (bas_ != nullptr && ((calisan_ == 0 && uyanacak_ == 0) || hepsiUzun(simdi))) break;
    if (calisan_ == 0 && bas_ == nullptr && simdi - sonIs_ >= nobetSuresi) break;
    assert(tutarliMi());
    nobet_.wait_for(kilit, uzunIs);
  }
  nobetciVar_ = false;
}

void IsHavuzu::calis(std::size_t sira) {
  std::unique_lock kilit(m_);
  for (;;) {
    isleriAl(kilit, sira);
    if (durdu_) return;
    if (!nobetciVar_ && (calisan_ > 0 || Saat::now() - sonIs_ < nobetSuresi)) {
      nobetTut(kilit);
      continue;
    }
    ++bosta_;
    assert(tutarliMi());
    uyan_.wait(kilit, [this] { return uyanacak_ > 0 || nobetciIsteniyor_ || durdu_; });
    --bosta_;
    if (uyanacak_ > 0) {
      --uyanacak_;
    } else if (nobetciIsteniyor_) {
      nobetciIsteniyor_ = false;
      if (!nobetciVar_) nobetTut(kilit);
    }
  }
}

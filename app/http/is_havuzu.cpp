#include "http/is_havuzu.hpp"

#include <boost/assert.hpp>

#include <algorithm>
#include <utility>

namespace {

// The watch goes on this long after the last job was seen, so that a stream of jobs with gaps
// between them does not wake the watcher for each one.
constexpr IsHavuzu::Saat::duration nobetSuresi = std::chrono::milliseconds(20);

}  // namespace

IsHavuzu::IsHavuzu(std::size_t isParcacigi) : baslama_(std::max<std::size_t>(isParcacigi, 1), Saat::time_point::max()) {
  ipler_.reserve(baslama_.size());
  for (std::size_t i = 0; i < baslama_.size(); ++i) ipler_.emplace_back([this, i] { calis(i); });
  nobetci_ = std::thread([this] { nobetTut(); });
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
  nobetci_.join();
}

void IsHavuzu::isleriBekle() const {
  std::unique_lock kilit(m_);
  ++bitisBekleyen_;
  bitti_.wait(kilit, [this] { return suren_ == 0; });
  --bitisBekleyen_;
}

bool IsHavuzu::tutarliMi() const {
  auto const calisanKayit = std::ranges::count_if(baslama_, [](Saat::time_point b) { return b != Saat::time_point::max(); });
  bool const baslamayanVar = calisan_ + bosta_ < baslama_.size();
  return calisan_ + bosta_ <= baslama_.size() && (durdu_ || uyanacak_ <= bosta_) &&
         static_cast<std::size_t>(calisanKayit) == calisan_ && suren_ >= calisan_ + (bas_ != nullptr ? 1U : 0U) &&
         (bas_ == nullptr) == (son_ == nullptr) &&
         (bas_ == nullptr || calisan_ > 0 || uyanacak_ > 0 || baslamayanVar) && (!nobetciUyuyor_ || calisan_ == 0);
}

bool IsHavuzu::bostaKalanVar() const { return bosta_ > uyanacak_; }

bool IsHavuzu::hepsiUzun(Saat::time_point simdi) const {
  return std::ranges::all_of(baslama_, [simdi](Saat::time_point b) { return b == Saat::time_point::max() || simdi - b >= uzunIs; });
}

void IsHavuzu::biriniUyandir() {
  ++uyanacak_;
  uyan_.notify_one();
}

void IsHavuzu::ekle(Gorev* gorev) {
  std::lock_guard kilit(m_);
  ++suren_;
  if (son_ != nullptr)
    son_->Sonraki = gorev;
  else
    bas_ = gorev;
  son_ = gorev;
  // A thread that runs a job takes the queue when its job ends, unless every running job has been
  // at it for a while: then this one does not wait for them. With none running, one is woken
  // unless one is on its way already (woken, or not started yet).
  if (uyanacak_ == 0 && bostaKalanVar() && (calisan_ == 0 || hepsiUzun(Saat::now()))) biriniUyandir();
  BOOST_ASSERT(tutarliMi());
}

void IsHavuzu::isleriAl(std::unique_lock<std::mutex>& kilit, std::size_t sira) {
  while (bas_ != nullptr) {
    Gorev* gorev = bas_;
    bas_ = gorev->Sonraki;
    if (bas_ == nullptr) son_ = nullptr;
    ++calisan_;
    // Flags under the lock held anyway: the watcher needs waking only after a quiet spell.
    isBasladi_ = true;
    bool const nobetciyiUyandir = std::exchange(nobetciUyuyor_, false);
    baslama_[sira] = Saat::now();
    kilit.unlock();
    // Outside the lock, so that the watcher does not wake only to wait for it.
    if (nobetciyiUyandir) nobet_.notify_one();
    gorev->calistir();
    delete gorev;
    kilit.lock();
    --calisan_;
    baslama_[sira] = Saat::time_point::max();
    if (--suren_ == 0 && bitisBekleyen_ > 0) bitti_.notify_all();
    BOOST_ASSERT(tutarliMi());
  }
}

void IsHavuzu::nobetTut() {
  std::unique_lock kilit(m_);
  // When a look last saw a job running or started since the look before; a new pool has none.
  Saat::time_point isGoruldu{};
  while (!durdu_) {
    auto const simdi = Saat::now();
    if (calisan_ > 0 || isBasladi_) {
      isGoruldu = simdi;
    } else if (simdi - isGoruldu >= nobetSuresi) {
      // A quiet spell: nothing can turn long until a job starts, and that job wakes the watcher.
      nobetciUyuyor_ = true;
      BOOST_ASSERT(tutarliMi());
      nobet_.wait(kilit, [this] { return !nobetciUyuyor_ || durdu_; });
      isGoruldu = Saat::now();
      continue;
    }
    isBasladi_ = false;
    // Jobs queued behind jobs that have all turned long: an idle thread takes them.
    if (bas_ != nullptr && uyanacak_ == 0 && bostaKalanVar() && hepsiUzun(simdi)) biriniUyandir();
    BOOST_ASSERT(tutarliMi());
    nobet_.wait_for(kilit, uzunIs);
  }
}

void IsHavuzu::calis(std::size_t sira) {
  std::unique_lock kilit(m_);
  for (;;) {
    isleriAl(kilit, sira);
    if (durdu_) return;
    ++bosta_;
    BOOST_ASSERT(tutarliMi());
    uyan_.wait(kilit, [this] { return uyanacak_ > 0 || durdu_; });
    --bosta_;
    if (uyanacak_ > 0) --uyanacak_;
  }
}

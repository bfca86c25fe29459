#include "http/baglanti_siniri.hpp"

#include <algorithm>
#include <utility>

namespace {

// A phase younger than this has not shown yet how fast it goes: a request's line and headers, or
// a new connection's first bytes, take a client that is not stalled far less.
constexpr auto enKisaOlcum = std::chrono::milliseconds(100);

double saniye(BaglantiSiniri::Saat::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

BaglantiSiniri::BaglantiSiniri(std::size_t tavan, std::size_t asgariHiz, Saat::duration gondermeSuresi,
                               KuyrukSorgusu sorgu)
    : tavan_(tavan), asgariHiz_(asgariHiz), gondermeSuresi_(gondermeSuresi), sorgu_(sorgu) {}

BaglantiSiniri::Uye::Uye(BaglantiSiniri& sinir, std::function<void()> kapat, std::optional<Soket> soket)
    : sinir_(sinir), kapat_(std::move(kapat)), soket_(soket) {
  ++sinir_.sayi_;
  yer_ = sinir_.hepsi_.insert(sinir_.hepsi_.end(), this);
  evre(Evre::bosta);
}

BaglantiSiniri::Uye::~Uye() {
  if (!kayitli_) return;
  if (evre_ == Evre::bosta) sinir_.bostalar_.erase(bostaYeri_);
  sinir_.hepsi_.erase(yer_);
  --sinir_.sayi_;
}

void BaglantiSiniri::Uye::evre(Evre yeni) {
  if (!kayitli_ || yeni == evre_) return;
  if (evre_ == Evre::bosta) sinir_.bostalar_.erase(bostaYeri_);
  if (yeni == Evre::bosta) bostaYeri_ = sinir_.bostalar_.insert(sinir_.bostalar_.end(), this);
  evre_ = yeni;
  evreBasi_ = sonIlerleme_ = Saat::now();
  // The reading phases count from what has been read; the others get their first sample at the
  // next look, so that a change of phase costs no question to the system.
  evreOlcusu_ = okunan_;
  ornek_.reset();
  sonHiz_.reset();
}

std::optional<std::uint64_t> BaglantiSiniri::Uye::onaylanmamis() const {
  if (!soket_ || !sinir_.sorgu_) return std::nullopt;
  return sinir_.sorgu_(*soket_, yazilan_);
}

std::uint64_t BaglantiSiniri::Uye::olcu() const {
  if (evre_ == Evre::baslik || evre_ == Evre::govde) return okunan_;
  auto const kalan = onaylanmamis();
  return kalan ? yazilan_ - std::min(*kalan, yazilan_) : yazilan_;
}

std::optional<double> BaglantiSiniri::Uye::hiz(Saat::time_point simdi) const {
  // A phase just begun has not shown its rate yet.
  if (simdi - evreBasi_ < enKisaOlcum) return std::nullopt;
  switch (evre_) {
    case Evre::isleniyor:
      return std::nullopt;
    case Evre::baslik:
    case Evre::govde:
      if (sonHiz_) return sonHiz_;
      return static_cast<double>(okunan_ - evreOlcusu_) / saniye(simdi - evreBasi_);
    default:
      // A reply's rate shows only between two looks.
      return sonHiz_;
  }
}

void BaglantiSiniri::Uye::kapatIcin() {
  if (kapatildi_) return;
  kapatildi_ = true;
  // Its coroutine ends on its own once the close cancels what it waits for.
  auto kapat = std::move(kapat_);
  if (kapat) kapat();
}

void BaglantiSiniri::yerIcinKapat(Uye& uye) {
  if (uye.evre_ == Evre::bosta) bostalar_.erase(uye.bostaYeri_);
  hepsi_.erase(uye.yer_);
  uye.kayitli_ = false;
  --sayi_;
  uye.kapatIcin();
}

bool BaglantiSiniri::yerAc(Saat::time_point simdi) {
  if (sayi_ < tavan_) return true;
  // The idle first, the longest-idle before the others; one whose last reply the client is still
  // taking is a reader, not idle.
  for (Uye* u : bostalar_) {
    // A connection that has not sent its first byte yet is idle only once it has had time to.
    if (u->okunan_ == 0 && simdi - u->evreBasi_ < enKisaOlcum) continue;
    auto const kalan = u->onaylanmamis();
    if (!kalan || *kalan == 0) {
      yerIcinKapat(*u);
      return true;
    }
  }
  auto enYavas = [&](auto uygunMu) -> Uye* {
    Uye* secilen = nullptr;
    double secilenHiz = static_cast<double>(asgariHiz_);
    for (Uye* u : hepsi_) {
      if (u->kapatildi_ || !uygunMu(*u)) continue;
      auto const h = u->hiz(simdi);
      // Below the minimum only; among equals the one that came first.
      if (h && *h < secilenHiz) {
        secilen = u;
        secilenHiz = *h;
      }
    }
    return secilen;
  };
  Uye* kurban = enYavas([](Uye const& u) { return u.evre_ == Evre::baslik; });
  if (!kurban) kurban = enYavas([](Uye const& u) { return u.evre_ != Evre::baslik && u.evre_ != Evre::isleniyor; });
  if (!kurban) return false;
  yerIcinKapat(*kurban);
  return true;
}

void BaglantiSiniri::nobet(Saat::time_point simdi) {
  // A member may be closed during the walk; the walk goes on from the next.
  for (auto it = hepsi_.begin(); it != hepsi_.end();) {
    Uye& u = **it++;
    if (u.kapatildi_ || u.evre_ == Evre::isleniyor) continue;
    bool bekleyenVar = u.evre_ == Evre::gonderim;
    std::uint64_t const olcu = u.olcu();
    if (u.evre_ == Evre::bosta || u.evre_ == Evre::kapanis) {
      // What the client still has to take of the last reply.
      auto const kalan = u.onaylanmamis();
      bekleyenVar = u.evre_ == Evre::bosta && kalan && *kalan > 0;
    }
    if (u.ornek_) {
      u.sonHiz_ = static_cast<double>(olcu - std::min(olcu, *u.ornek_)) /
                  saniye(std::max<Saat::duration>(simdi - u.ornekZamani_, std::chrono::milliseconds(1)));
      if (olcu > *u.ornek_) u.sonIlerleme_ = simdi;
    }
    u.ornek_ = olcu;
    u.ornekZamani_ = simdi;
    // The close has deadlines of its own.
    if (bekleyenVar && simdi - u.sonIlerleme_ >= gondermeSuresi_) u.kapatIcin();
  }
}

std::size_t BaglantiSiniri::evredekiler(Evre evre) const {
  return static_cast<std::size_t>(std::ranges::count_if(hepsi_, [evre](Uye const* u) { return u->evre_ == evre; }));
}

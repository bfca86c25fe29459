#include "uclar/surucu_tarama.hpp"

#include "platform/platform.hpp"
#include "platform/surucu.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

constexpr std::size_t harfSayisi = 26;

std::string kokAdi(std::size_t i) { return {static_cast<char>('A' + i), ':', '\\'}; }

}  // namespace

SorguYolu sorguYolu(unsigned tur) {
  switch (tur) {
    case 1:  // DRIVE_NO_ROOT_DIR
      return SorguYolu::atla;
    case 2:  // DRIVE_REMOVABLE
    case 3:  // DRIVE_FIXED
    case 5:  // DRIVE_CDROM
    case 6:  // DRIVE_RAMDISK
      return SorguYolu::dogrudan;
    default:  // DRIVE_UNKNOWN, DRIVE_REMOTE and any type this program does not know
      return SorguYolu::sinirli;
  }
}

// Shared with the query threads, which may outlive the scan that started them and the scanner.
struct SurucuTarayici::Ortak {
  std::mutex Mu;
  std::condition_variable Cv;
  // Letters whose query has not answered yet, from this scan or an earlier one.
  std::array<bool, harfSayisi> Askida{};
};

namespace {

// One scan's answers from the query threads.
struct Tarama {
  std::array<bool, harfSayisi> Var{};
  std::size_t Bekleyen = 0;
};

}  // namespace

SurucuTarayici::SurucuTarayici(SurucuSorgulari sorgular, std::chrono::milliseconds sinir)
    : sorgular_(std::move(sorgular)), sinir_(sinir), ortak_(std::make_shared<Ortak>()) {}

std::vector<std::string> SurucuTarayici::kokler() {
  auto const son = std::chrono::steady_clock::now() + sinir_;
  std::array<SorguYolu, harfSayisi> yollar{};
  std::array<bool, harfSayisi> var{};
  auto tarama = std::make_shared<Tarama>();

  for (std::size_t i = 0; i < harfSayisi; ++i) {
    yollar[i] = sorguYolu(sorgular_.Tur(kokAdi(i)));
    if (yollar[i] != SorguYolu::sinirli) continue;
    std::lock_guard kilit(ortak_->Mu);
    if (ortak_->Askida[i]) continue;
    ortak_->Askida[i] = true;
    ++tarama->Bekleyen;
    try {
      std::thread([ortak = ortak_, tarama, varMi = sorgular_.VarMi, i] {
        bool const cevap = varMi(kokAdi(i));
        std::lock_guard kilit(ortak->Mu);
        ortak->Askida[i] = false;
        tarama->Var[i] = cevap;
        --tarama->Bekleyen;
        ortak->Cv.notify_all();
      }).detach();
    } catch (std::exception const&) {
      // No thread to spare: the letter counts as absent this time.
      ortak_->Askida[i] = false;
      --tarama->Bekleyen;
    }
  }

  // The local drives are asked meanwhile.
  for (std::size_t i = 0; i < harfSayisi; ++i) {
    if (yollar[i] == SorguYolu::dogrudan) var[i] = sorgular_.VarMi(kokAdi(i));
  }

  {
    std::unique_lock kilit(ortak_->Mu);
    ortak_->Cv.wait_until(kilit, son, [&] { return tarama->Bekleyen == 0; });
    for (std::size_t i = 0; i < harfSayisi; ++i) {
      if (yollar[i] == SorguYolu::sinirli) var[i] = tarama->Var[i];
    }
  }

  std::vector<std::string> sonuc;
  for (std::size_t i = 0; i < harfSayisi; ++i) {
    if (var[i]) sonuc.push_back(kokAdi(i));
  }
  return sonuc;
}

std::vector<std::string> surucuKokleri() {
  // One scanner for the process, so that a drive that hangs holds one thread however often the
  // server restarts.
  static SurucuTarayici tarayici(
      {[](std::string const& kok) { return platform::surucuTuru(kok); },
       [](std::string const& kok) { return platform::dosyaDurumu(kok).has_value(); }},
      std::chrono::seconds(2));
  return tarayici.kokler();
}

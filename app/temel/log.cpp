#include "temel/log.hpp"

#include "platform/platform.hpp"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {
std::mutex logMu;
std::function<void(std::string_view)> ekAlici;
}  // namespace

std::string logSatiri(std::tm const& zaman, std::string_view mesaj) {
  char onEk[32];
  int n = std::snprintf(onEk, sizeof onEk, "%04d/%02d/%02d %02d:%02d:%02d ", zaman.tm_year + 1900, zaman.tm_mon + 1,
                        zaman.tm_mday, zaman.tm_hour, zaman.tm_min, zaman.tm_sec);
  std::string satir(onEk, n > 0 ? static_cast<std::size_t>(n) : 0);
  satir += mesaj;
  if (satir.back() != '\n') satir += '\n';
  return satir;
}

void logYaz(std::string_view mesaj) {
  std::string satir = logSatiri(platform::yerelZaman(std::time(nullptr)), mesaj);
  std::lock_guard kilit(logMu);
  std::fwrite(satir.data(), 1, satir.size(), stderr);
  std::fflush(stderr);
  if (ekAlici) ekAlici(satir);
}

void logAliciAyarla(std::function<void(std::string_view)> alici) {
  std::lock_guard kilit(logMu);
  ekAlici = std::move(alici);
}

namespace {

// The log file with its size. Used only under `logMu`, through the receiver.
class LogDosyasi {
 public:
  LogDosyasi(std::string yol, std::uint64_t sinir) : yol_(std::move(yol)), sinir_(sinir) {}
  LogDosyasi(LogDosyasi const&) = delete;
  LogDosyasi& operator=(LogDosyasi const&) = delete;
  ~LogDosyasi() { kapat(); }

  boost::system::error_code ac() {
    auto dosya = platform::eklemeIcinAc(yol_);
    if (!dosya) return dosya.error();
    dosya_ = *dosya;
    boyutuOku();
    if (boyut_ > sinir_) devret();
    return {};
  }

  void yaz(std::string_view satir) {
    // A write that failed (a full disk, a share gone away, a file handle made useless) leaves the
    // stream in error: the file is opened again for the next line, and this one written once more.
    if (!dosya_ && !yenidenAc()) return;
    if (!yazildiMi(satir)) {
      kapat();
      if (!yenidenAc() || !yazildiMi(satir)) {
        kapat();
        return;
      }
    }
    boyut_ += satir.size();
    if (boyut_ > sinir_) devret();
  }

 private:
  void kapat() {
    if (dosya_) std::fclose(dosya_);
    dosya_ = nullptr;
  }

  bool yazildiMi(std::string_view satir) {
    return std::fwrite(satir.data(), 1, satir.size(), dosya_) == satir.size() && std::fflush(dosya_) == 0;
  }

  void boyutuOku() {
    std::fseek(dosya_, 0, SEEK_END);
    long const boyut = std::ftell(dosya_);
    boyut_ = boyut > 0 ? static_cast<std::uint64_t>(boyut) : 0;
  }

  bool yenidenAc() {
    auto dosya = platform::eklemeIcinAc(yol_);
    if (!dosya) return false;
    dosya_ = *dosya;
    boyutuOku();
    return true;
  }

  // Moves the full file aside and begins a new one; a failure leaves the old one growing.
  void devret() {
    kapat();
    platform::yenidenAdlandir(yol_, yol_ + ".1");
    yenidenAc();
  }

  std::string yol_;
  std::uint64_t sinir_;
  std::FILE* dosya_ = nullptr;
  std::uint64_t boyut_ = 0;
};

}  // namespace

boost::system::error_code logDosyasiAc(std::string const& yol, std::uint64_t sinir) {
  auto dosya = std::make_shared<LogDosyasi>(yol, sinir);
  if (auto hata = dosya->ac()) return hata;
  logAliciAyarla([dosya](std::string_view satir) { dosya->yaz(satir); });
  return {};
}

void SeyrekLog::yaz(std::string_view mesaj, std::chrono::steady_clock::time_point an) {
  if (yazildi_ && an - son_ < aralik_) {
    ++bastirilan_;
    return;
  }
  std::string satir(mesaj);
  if (bastirilan_ > 0) satir += " (" + std::to_string(bastirilan_) + " benzeri daha)";
  logYaz(satir);
  yazildi_ = true;
  son_ = an;
  bastirilan_ = 0;
}

// The headless stand-in of the tray: no window, items and texts only kept; SIGINT or SIGTERM (or
// `bitir`) end the loop like "Kapat".

#include "platform/platform.hpp"
#include "platform/tray.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace platform {
namespace {

class PosixTray final : public Tray {
 public:
  boost::system::error_code calistir(std::function<void()> hazir, std::function<void()> cikis) override {
    std::thread(std::move(hazir)).detach();
    cikisBekle();
    {
      std::lock_guard kilit(mu_);
      bitti_ = true;
    }
    cv_.notify_all();
    cikis();
    return {};
  }

  void ikonAyarla(std::string_view) override {}

  void ipucuAyarla(std::string const& metin) override {
    std::lock_guard kilit(mu_);
    ipucu_ = metin;
  }

  Oge ogeEkle(std::string const& baslik, std::string const&) override {
    std::lock_guard kilit(mu_);
    basliklar_.push_back(baslik);
    return static_cast<Oge>(basliklar_.size() - 1);
  }

  void ogeyiKapat(Oge) override {}

  void ogeBaslikAyarla(Oge oge, std::string const& baslik) override {
    std::lock_guard kilit(mu_);
    if (oge >= 0 && static_cast<std::size_t>(oge) < basliklar_.size()) basliklar_[oge] = baslik;
  }

  void ayracEkle() override {}

  std::optional<Oge> tiklamaBekle() override {
    // Nothing can be clicked here: the wait ends with the tray.
    std::unique_lock kilit(mu_);
    cv_.wait(kilit, [&] { return bitti_; });
    return std::nullopt;
  }

  void bitir() override {
    std::lock_guard kilit(mu_);
    if (bitirildi_) return;
    bitirildi_ = true;
    ::kill(::getpid(), SIGTERM);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool bitti_ = false;
  bool bitirildi_ = false;
  std::string ipucu_;
  std::vector<std::string> basliklar_;
};

}  // namespace

Tray& sistemTray() {
  static PosixTray tray;
  return tray;
}

bool tekOrnegiAl() { return true; }

void ikinciBaslatmaAyarla(std::function<void()>) {}

}  // namespace platform

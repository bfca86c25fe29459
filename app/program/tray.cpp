#include "program/tray.hpp"

#include "temel/gomulu.hpp"
#include "temel/log.hpp"
#include "platform/platform.hpp"

#include <cstdio>
#include <exception>
#include <cstdlib>
#include <thread>

std::string ipucuMetni(std::string const& durum) { return "Senvar Dosya Sunucusu — " + durum; }

TrayKabugu::TrayKabugu(platform::Tray& tray, std::function<void()> cikis) : tray_(tray), cikis_(std::move(cikis)) {}

boost::system::error_code TrayKabugu::baslat(std::string ilkMetin, std::function<void()> ayarlar) {
  auto const hata = tray_.calistir(
      [this, ilkMetin, ayarlar = std::move(ayarlar)]() mutable { hazir(ilkMetin, std::move(ayarlar)); }, cikis_);
  // The loop ended without ending the process: the click loop ends with the tray.
  std::thread dongu;
  {
    std::lock_guard kilit(trayMu);
    dongu = std::move(tiklamaDongusu_);
  }
  if (dongu.joinable()) dongu.join();
  return hata;
}

TrayKabugu::~TrayKabugu() {
  if (tiklamaDongusu_.joinable()) tiklamaDongusu_.detach();
}

void TrayKabugu::hazir(std::string const& ilkMetin, std::function<void()> ayarlar) {
  tray_.ikonAyarla(trayIkon());
  tray_.ipucuAyarla(ipucuMetni(ilkMetin));
  {
    std::lock_guard kilit(trayMu);
    trayDurumItem = tray_.ogeEkle(ilkMetin, "");
    tray_.ogeyiKapat(*trayDurumItem);
  }
  tray_.ayracEkle();
  auto const mAyar = tray_.ogeEkle("Ayarlar", "Ayar sayfasını aç");
  auto const mKapat = tray_.ogeEkle("Kapat", "Sunucuyu durdur ve çık");

  // The click loop takes one click at a time; clicks made while it runs `ayarlar` are dropped by
  // the tray.
  std::thread dongu([this, mAyar, mKapat, ayarlar = std::move(ayarlar)] {
    while (auto oge = tray_.tiklamaBekle()) {
      if (*oge == mAyar) {
        // One click that fails (no memory for the address) must not end the loop, and with it
        // the process.
        try {
          ayarlar();
        } catch (std::exception const& e) {
          logYaz(std::string("ayar sayfası açılamadı: ") + e.what());
        }
      } else if (*oge == mKapat) {
        tray_.bitir();
        return;
      }
    }
  });
  std::lock_guard kilit(trayMu);
  tiklamaDongusu_ = std::move(dongu);
}

void TrayKabugu::durumAyarla(std::string const& metin) {
  std::lock_guard kilit(trayMu);
  if (trayDurumItem) tray_.ogeBaslikAyarla(*trayDurumItem, metin);
  tray_.ipucuAyarla(ipucuMetni(metin));
}

namespace {

TrayKabugu& programTrayi() {
  // Quitting ends the process at once: the server is not stopped and nothing is written.
  static TrayKabugu kabuk(platform::sistemTray(), [] {
    std::fflush(stderr);
    std::_Exit(0);
  });
  return kabuk;
}

}  // namespace

boost::system::error_code trayBaslat(std::string ilkMetin, std::function<void()> ayarlar) {
  return programTrayi().baslat(std::move(ilkMetin), std::move(ayarlar));
}

void trayDurumAyarla(std::string const& metin) { programTrayi().durumAyarla(metin); }

void tarayicidaAc(std::string const& adres) { platform::adresAc(adres); }

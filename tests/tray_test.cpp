#include "temel/gomulu.hpp"
#include "program/tray.hpp"

#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A tray that keeps what it is told and lets the test click.
class SahteTray final : public platform::Tray {
 public:
  struct Oge {
    std::string Baslik, Ipucu;
    bool Acik = true, Ayrac = false;
  };

  boost::system::error_code calistir(std::function<void()> hazir, std::function<void()> cikis) override {
    // A tray that cannot be made (no desktop) runs neither action.
    if (kurulamaz) return kurulamaz;
    std::thread hazirlik(std::move(hazir));
    {
      std::unique_lock kilit(mu_);
      cv_.wait(kilit, [&] { return bitirildi_; });
      bitti_ = true;
    }
    cv_.notify_all();
    hazirlik.join();
    cikis();
    return {};
  }
  void ikonAyarla(std::string_view ico) override {
    std::lock_guard kilit(mu_);
    ikon_ = ico;
  }
  void ipucuAyarla(std::string const& metin) override {
    std::lock_guard kilit(mu_);
    ipucu_ = metin;
  }
  int ogeEkle(std::string const& baslik, std::string const& ipucu) override {
    std::lock_guard kilit(mu_);
    ogeler_.push_back({baslik, ipucu});
    cv_.notify_all();
    return static_cast<int>(ogeler_.size() - 1);
  }
  void ogeyiKapat(int oge) override {
    std::lock_guard kilit(mu_);
    ogeler_.at(oge).Acik = false;
  }
  void ogeBaslikAyarla(int oge, std::string const& baslik) override {
    std::lock_guard kilit(mu_);
    ogeler_.at(oge).Baslik = baslik;
  }
  void ayracEkle() override {
    std::lock_guard kilit(mu_);
    ogeler_.push_back({"", "", false, true});
  }
  std::optional<int> tiklamaBekle() override {
    std::unique_lock kilit(mu_);
    bekleyen_ = true;
    cv_.notify_all();
    cv_.wait(kilit, [&] { return tiklanan_ || bitti_; });
    bekleyen_ = false;
    return std::exchange(tiklanan_, std::nullopt);
  }
  void bitir() override {
    std::lock_guard kilit(mu_);
    ++bitirmeSayisi_;
    bitirildi_ = true;
    cv_.notify_all();
  }

  // Test side.
  /// When set, `calistir` fails with it at once.
  boost::system::error_code kurulamaz;
  /// Clicks item `oge`; false when nobody waited for it (the click is dropped then).
  bool tikla(int oge) {
    std::lock_guard kilit(mu_);
    if (!bekleyen_ || tiklanan_ || !ogeler_.at(oge).Acik) return false;
    tiklanan_ = oge;
    bekleyen_ = false;
    cv_.notify_all();
    return true;
  }
  /// Waits until the click loop waits and the menu has `n` items.
  void hazirBekle(std::size_t n = 4) {
    std::unique_lock kilit(mu_);
    ASSERT_TRUE(cv_.wait_for(kilit, 10s, [&] { return bekleyen_ && ogeler_.size() >= n; }));
  }
  std::vector<Oge> ogeler() {
    std::lock_guard kilit(mu_);
    return ogeler_;
  }
  std::string ipucu() {
    std::lock_guard kilit(mu_);
    return ipucu_;
  }
  std::string ikon() {
    std::lock_guard kilit(mu_);
    return std::string(ikon_);
  }
  int bitirmeSayisi() {
    std::lock_guard kilit(mu_);
    return bitirmeSayisi_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string_view ikon_;
  std::string ipucu_;
  std::vector<Oge> ogeler_;
  bool bekleyen_ = false, bitirildi_ = false, bitti_ = false;
  std::optional<int> tiklanan_;
  int bitirmeSayisi_ = 0;
};

struct TrayTest : ::testing::Test {
  SahteTray tray;
  std::atomic<int> cikislar{0};
  std::atomic<int> ayarTiklamalari{0};
  TrayKabugu kabuk{tray, [this] { ++cikislar; }};
  std::thread dongu;

  void baslat(std::function<void()> ayarlar) {
    dongu = std::thread([this, ayarlar] { kabuk.baslat("Çalışıyor: 127.0.0.1:7777", ayarlar); });
    tray.hazirBekle();
  }
  void kapat() {
    if (!dongu.joinable()) return;
    tray.bitir();
    dongu.join();
  }
  ~TrayTest() override { kapat(); }
};

// Without a desktop the tray cannot run: the shell hands the failure on at once, and neither the
// menu nor the exit action (which would end the process with code 0) comes.
TEST_F(TrayTest, KurulamayanTraySonucuBildirir) {
  tray.kurulamaz = boost::system::errc::make_error_code(boost::system::errc::not_supported);
  EXPECT_EQ(kabuk.baslat("Çalışıyor: 127.0.0.1:7777", [] {}), tray.kurulamaz);
  EXPECT_TRUE(tray.ogeler().empty());
  EXPECT_EQ(cikislar, 0);
}

TEST_F(TrayTest, HazirlikMenuyuVeMetinleriKurar) {
  baslat([] {});
  EXPECT_EQ(tray.ikon(), std::string(trayIkon()));
  EXPECT_EQ(tray.ipucu(), "Senvar Dosya Sunucusu — Çalışıyor: 127.0.0.1:7777");
  auto const ogeler = tray.ogeler();
  ASSERT_EQ(ogeler.size(), 4u);
  EXPECT_EQ(ogeler[0].Baslik, "Çalışıyor: 127.0.0.1:7777");
  EXPECT_EQ(ogeler[0].Ipucu, "");
  EXPECT_FALSE(ogeler[0].Acik);
  EXPECT_TRUE(ogeler[1].Ayrac);
  EXPECT_EQ(ogeler[2].Baslik, "Ayarlar");
  EXPECT_EQ(ogeler[2].Ipucu, "Ayar sayfasını aç");
  EXPECT_TRUE(ogeler[2].Acik);
  EXPECT_EQ(ogeler[3].Baslik, "Kapat");
  EXPECT_EQ(ogeler[3].Ipucu, "Sunucuyu durdur ve çık");
  EXPECT_TRUE(ogeler[3].Acik);
  // The status item gives no clicks.
  EXPECT_FALSE(tray.tikla(0));
}

TEST_F(TrayTest, AyarlarHerAlinanTiklamadaBirKezCalisirMesgulkenGelenDuser) {
  std::mutex mu;
  std::condition_variable cv;
  bool birak = false;
  baslat([&] {
    ++ayarTiklamalari;
    std::unique_lock kilit(mu);
    cv.wait(kilit, [&] { return birak; });
  });
  ASSERT_TRUE(tray.tikla(2));
  // The loop is busy with that click: this one is lost.
  EXPECT_TRUE(kosulBekle([&] { return ayarTiklamalari != 0; })) << "the click was not taken";
  EXPECT_FALSE(tray.tikla(2));
  {
    std::lock_guard kilit(mu);
    birak = true;
  }
  cv.notify_all();
  tray.hazirBekle();
  ASSERT_TRUE(tray.tikla(2));
  // Taken once the loop waits again.
  tray.hazirBekle();
  EXPECT_EQ(ayarTiklamalari, 2);
}

// A click whose action fails is logged; the loop goes on taking clicks.
TEST_F(TrayTest, AyarlarEylemiBasarisizOlsaDaDonguSurer) {
  LogYakalayici log;
  baslat([&] {
    if (++ayarTiklamalari == 1) throw std::runtime_error("bellek yok");
  });
  ASSERT_TRUE(tray.tikla(2));
  ASSERT_TRUE(kosulBekle([&] { return ayarTiklamalari != 0; })) << "the click was not taken";
  tray.hazirBekle();
  ASSERT_TRUE(tray.tikla(2));
  tray.hazirBekle();
  EXPECT_EQ(ayarTiklamalari, 2);
  EXPECT_EQ(log.mesajlar(), std::vector<std::string>{"ayar sayfası açılamadı: bellek yok\n"});
}

TEST_F(TrayTest, KapatTrayiBitirirVeCikisEylemiCalisir) {
  baslat([&] { ++ayarTiklamalari; });
  ASSERT_TRUE(tray.tikla(3));
  dongu.join();
  EXPECT_EQ(cikislar, 1);
  EXPECT_EQ(tray.bitirmeSayisi(), 1);
  EXPECT_EQ(ayarTiklamalari, 0);
}

TEST(TrayDurum, OgeYokkenYalnizIpucuDegisirSonraIkisiBirden) {
  SahteTray tray;
  TrayKabugu kabuk(tray, [] {});
  kabuk.durumAyarla("Başlatılamadı: 127.0.0.1:9999");
  EXPECT_EQ(tray.ipucu(), "Senvar Dosya Sunucusu — Başlatılamadı: 127.0.0.1:9999");
  EXPECT_TRUE(tray.ogeler().empty());

  std::thread dongu([&] { kabuk.baslat("Çalışıyor: 127.0.0.1:7777", [] {}); });
  tray.hazirBekle();
  kabuk.durumAyarla("Çalışıyor: localhost:8080");
  EXPECT_EQ(tray.ogeler()[0].Baslik, "Çalışıyor: localhost:8080");
  EXPECT_EQ(tray.ipucu(), "Senvar Dosya Sunucusu — Çalışıyor: localhost:8080");
  tray.bitir();
  dongu.join();
}

TEST(TrayDurum, HerIsliktenGuvenle) {
  // Status changes from request threads while the ready action builds the menu: the item's
  // title and the hover text always change together and end on the same text.
  SahteTray tray;
  TrayKabugu kabuk(tray, [] {});
  std::thread dongu([&] { kabuk.baslat("Çalışıyor: 127.0.0.1:7777", [] {}); });
  std::vector<std::thread> yazicilar;
  for (int i = 0; i < 4; ++i) {
    yazicilar.emplace_back([&, i] {
      for (int j = 0; j < 200; ++j) kabuk.durumAyarla("Çalışıyor: 127.0.0.1:" + std::to_string(8000 + i));
    });
  }
  for (auto& t : yazicilar) t.join();
  tray.hazirBekle();
  kabuk.durumAyarla("Çalışıyor: 127.0.0.1:9000");
  EXPECT_EQ(tray.ogeler()[0].Baslik, "Çalışıyor: 127.0.0.1:9000");
  EXPECT_EQ(tray.ipucu(), "Senvar Dosya Sunucusu — Çalışıyor: 127.0.0.1:9000");
  tray.bitir();
  dongu.join();
}

}  // namespace

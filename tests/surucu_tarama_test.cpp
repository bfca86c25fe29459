#include "uclar/surucu_tarama.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(SurucuTarama, SorguYoluTureGore) {
  struct Satir {
    unsigned tur;
    SorguYolu beklenen;
  };
  Satir const satirlar[] = {
      {0, SorguYolu::sinirli},   // DRIVE_UNKNOWN
      {1, SorguYolu::atla},      // DRIVE_NO_ROOT_DIR
      {2, SorguYolu::dogrudan},  // DRIVE_REMOVABLE
      {3, SorguYolu::dogrudan},  // DRIVE_FIXED
      {4, SorguYolu::sinirli},   // DRIVE_REMOTE
      {5, SorguYolu::dogrudan},  // DRIVE_CDROM
      {6, SorguYolu::dogrudan},  // DRIVE_RAMDISK
      {7, SorguYolu::sinirli},   // a type no Windows has reported yet
  };
  for (auto const& s : satirlar) EXPECT_EQ(sorguYolu(s.tur), s.beklenen) << "type " << s.tur;
}

// A drive table for the scanner. A letter listed in `asilan` hangs in its status query until the
// test lets it go (or, so that a broken test cannot hang, a minute has passed). Shared with the
// query threads, which may outlive the scan.
struct SahteSuruculer {
  struct Surucu {
    unsigned Tur = 1;
    bool Var = false;
    bool Asili = false;
  };

  std::mutex mu;
  std::condition_variable cv;
  std::map<char, Surucu> suruculer;
  bool serbest = false;
  std::map<char, int> soruldu;
  std::map<char, std::thread::id> soranIs;
  std::map<char, bool> bitti;

  SurucuSorgulari sorgular(std::shared_ptr<SahteSuruculer> const& ben) {
    return {[ben](std::string const& kok) {
              std::lock_guard kilit(ben->mu);
              auto it = ben->suruculer.find(kok[0]);
              return it == ben->suruculer.end() ? 1u : it->second.Tur;
            },
            [ben](std::string const& kok) {
              std::unique_lock kilit(ben->mu);
              char const harf = kok[0];
              ++ben->soruldu[harf];
              ben->soranIs[harf] = std::this_thread::get_id();
              auto const s = ben->suruculer[harf];
              ben->bitti[harf] = false;
              if (s.Asili) ben->cv.wait_for(kilit, 60s, [&] { return ben->serbest; });
              ben->bitti[harf] = true;
              ben->cv.notify_all();
              return s.Var;
            }};
  }

  // Waits (boundedly) until the query of `harf` has answered.
  bool bitene(char harf) {
    std::unique_lock kilit(mu);
    return cv.wait_for(kilit, 60s, [&] { return bitti[harf]; });
  }

  void birak() {
    std::lock_guard kilit(mu);
    serbest = true;
    cv.notify_all();
  }
};

class SurucuTaramaTest : public testing::Test {
 protected:
  void TearDown() override { sahte->birak(); }
  std::shared_ptr<SahteSuruculer> sahte = std::make_shared<SahteSuruculer>();
};

TEST_F(SurucuTaramaTest, YerelSurucularDogrudanAgSuruculeriAyriIsteSorulur) {
  sahte->suruculer = {
      {'C', {3, true, false}}, {'D', {5, false, false}}, {'E', {2, true, false}},
      {'M', {4, true, false}}, {'U', {0, true, false}}, {'X', {4, false, false}},
  };
  SurucuTarayici tarayici(sahte->sorgular(sahte), 30s);
  EXPECT_EQ(tarayici.kokler(), (std::vector<std::string>{"C:\\", "E:\\", "M:\\", "U:\\"}));

  std::lock_guard kilit(sahte->mu);
  auto const ben = std::this_thread::get_id();
  for (char harf : {'C', 'D', 'E'}) EXPECT_EQ(sahte->soranIs[harf], ben) << harf;
  for (char harf : {'M', 'U', 'X'}) EXPECT_NE(sahte->soranIs[harf], ben) << harf;
  // A letter without a root folder is never asked.
  EXPECT_EQ(sahte->soruldu.count('A'), 0u);
  EXPECT_EQ(sahte->soruldu.count('Z'), 0u);
}

TEST_F(SurucuTaramaTest, AsilanAgSurucusuSinirdaBirakilirVeTekrarSorulmaz) {
  sahte->suruculer = {{'C', {3, true, false}}, {'N', {4, true, true}}, {'P', {4, true, false}}};
  SurucuTarayici tarayici(sahte->sorgular(sahte), 50ms);

  // N's query cannot answer before the test lets it go: the scan ended without waiting for it.
  EXPECT_EQ(tarayici.kokler(), (std::vector<std::string>{"C:\\", "P:\\"}));
  // So does a restart meanwhile.
  EXPECT_EQ(tarayici.kokler(), (std::vector<std::string>{"C:\\", "P:\\"}));
  {
    std::lock_guard kilit(sahte->mu);
    EXPECT_FALSE(sahte->bitti['N']);
    sahte->suruculer['N'].Asili = false;
  }
  sahte->birak();
  ASSERT_TRUE(sahte->bitene('N'));
  {
    // Two scans, one query: the second did not start another while the first hung.
    std::lock_guard kilit(sahte->mu);
    EXPECT_EQ(sahte->soruldu['N'], 1);
    EXPECT_EQ(sahte->soruldu['P'], 2);
  }

  // Once the query has answered, the letter is asked again, and now it answers.
  for (int i = 0; i < 6000; ++i) {
    auto kokler = tarayici.kokler();
    if (kokler.size() == 3) {
      EXPECT_EQ(kokler, (std::vector<std::string>{"C:\\", "N:\\", "P:\\"}));
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "N never answered again";
}

TEST_F(SurucuTaramaTest, TarayicidanUzunYasayanSorguGuvenleBiter) {
  sahte->suruculer = {{'N', {4, true, true}}};
  {
    SurucuTarayici tarayici(sahte->sorgular(sahte), 20ms);
    EXPECT_TRUE(tarayici.kokler().empty());
  }
  // The scanner is gone; the query that hung answers into what it shares with its thread.
  sahte->birak();
  EXPECT_TRUE(sahte->bitene('N'));
}

}  // namespace

#include "platform/surucu.hpp"
#include "platform/win/genis.hpp"
#include "platform/yeniden_dene.hpp"

#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using boost::system::error_code;

error_code sistem(DWORD kod) { return {static_cast<int>(kod), boost::system::system_category()}; }

TEST(KilitWin, GeciciKilitHatalari) {
  struct Satir {
    error_code hata;
    bool beklenen;
  };
  Satir const satirlar[] = {
      {sistem(ERROR_SHARING_VIOLATION), true},
      {sistem(ERROR_LOCK_VIOLATION), true},
      {sistem(ERROR_ACCESS_DENIED), true},
      {sistem(ERROR_SUCCESS), false},
      {sistem(ERROR_FILE_NOT_FOUND), false},
      {sistem(ERROR_PATH_NOT_FOUND), false},
      {sistem(ERROR_ALREADY_EXISTS), false},
      {sistem(ERROR_FILE_EXISTS), false},
      {sistem(ERROR_DIR_NOT_EMPTY), false},
      {sistem(ERROR_WRITE_PROTECT), false},
      {sistem(ERROR_NOT_READY), false},
      // The same numbers in another category are not Windows' codes.
      {error_code(ERROR_SHARING_VIOLATION, boost::system::generic_category()), false},
      {error_code(ERROR_ACCESS_DENIED, boost::system::generic_category()), false},
  };
  for (auto const& s : satirlar) EXPECT_EQ(platform::gecicideKilitliMi(s.hata), s.beklenen) << s.hata.message();
}

std::wstring genisYol(std::string const& yol) { return platform::win::genis(yol).value(); }

// A scanner's hold on a fresh file: opened with no share mode, so that neither a rename nor a
// delete can go through until it is closed.
class Tutucu {
 public:
  explicit Tutucu(std::string const& yol) {
    h_ = CreateFileW(genisYol(yol).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~Tutucu() {
    if (is_.joinable()) is_.join();
    birak();
  }
  bool tutuyorMu() const { return h_ != INVALID_HANDLE_VALUE; }
  void sonraBirak(std::chrono::milliseconds sure) {
    is_ = std::thread([this, sure] {
      std::this_thread::sleep_for(sure);
      birak();
    });
  }

 private:
  void birak() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }
  HANDLE h_ = INVALID_HANDLE_VALUE;
  std::thread is_;
};

void yaz(std::string const& yol, std::string const& veri) { std::ofstream(yol, std::ios::binary) << veri; }

bool varMi(std::string const& yol) { return GetFileAttributesW(genisYol(yol).c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(KilitWin, TutulanDosyaBirakilincaTasinirVeSilinir) {
  GeciciKlasor k;
  std::string const gecici = k.alt(".gecici.tmp"), hedef = k.alt("A.NC"), silinecek = k.alt("B.NC");
  yaz(gecici, "G1");
  yaz(silinecek, "x");

  {
    Tutucu tutucu(gecici);
    ASSERT_TRUE(tutucu.tutuyorMu());
    // Held: the system refuses it outright.
    EXPECT_TRUE(platform::gecicideKilitliMi(
        MoveFileExW(genisYol(gecici).c_str(), genisYol(hedef).c_str(), 0) ? error_code() : sistem(GetLastError())));
    tutucu.sonraBirak(300ms);
    auto const hata = platform::dosyaTasi(gecici, hedef, false);
    EXPECT_FALSE(hata) << hata.message();
  }
  EXPECT_TRUE(varMi(hedef));
  EXPECT_FALSE(varMi(gecici));

  {
    Tutucu tutucu(silinecek);
    ASSERT_TRUE(tutucu.tutuyorMu());
    tutucu.sonraBirak(300ms);
    auto const hata = platform::sil(silinecek);
    EXPECT_FALSE(hata) << hata.message();
  }
  EXPECT_FALSE(varMi(silinecek));
}

TEST(KilitWin, BirakilmayanDosyadaDenemelerBitinceHataDoner) {
  GeciciKlasor k;
  std::string const gecici = k.alt(".gecici.tmp"), hedef = k.alt("A.NC");
  yaz(gecici, "G1");
  Tutucu tutucu(gecici);
  ASSERT_TRUE(tutucu.tutuyorMu());
  auto const hata = platform::dosyaTasi(gecici, hedef, true);
  EXPECT_TRUE(platform::gecicideKilitliMi(hata)) << hata.message();
  EXPECT_TRUE(varMi(gecici));
  EXPECT_FALSE(varMi(hedef));
}

}  // namespace

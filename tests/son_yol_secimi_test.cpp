/*
 * Checks which path forms platform::sonYolSec asks for, in what order, and which answer it
 * returns. Each table row scripts the replies to the flag combinations; a lambda stands in for the
 * system call, logs the flags it is given and replies from the row. The log and the result are
 * then compared with the row's expectations, so no real file or volume is needed.
 */
#include "platform/son_yol_secimi.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using boost::system::error_code;
using Cevap = boost::system::result<std::string>;

error_code win(int kod) { return error_code(kod, boost::system::system_category()); }

constexpr int erisimReddi = 5, yolYok = 3, desteklenmiyor = 50;
// Each query joins one name flag with one volume flag; these four are the combinations the rows
// use.
constexpr std::uint32_t normalDos = platform::adNormal | platform::hacimDos;
constexpr std::uint32_t acilanDos = platform::adAcildigi | platform::hacimDos;
constexpr std::uint32_t normalNt = platform::adNormal | platform::hacimNt;
constexpr std::uint32_t acilanNt = platform::adAcildigi | platform::hacimNt;

}  // namespace

// The forms tried for an opened file's final path, over a fake GetFinalPathNameByHandleW that
// answers each form as a share, an unknown volume or a plain disk would.
TEST(SonYolSecimi, BicimlerSirayla) {
  struct Satir {
    char const* ne;
    std::map<std::uint32_t, Cevap> cevaplar;
    std::vector<std::uint32_t> sorulanlar;
    Cevap sonuc;
  };
  // The rows fix the order: erisimReddi for the normalized name leads to the opened name in the
  // same volume form, another failure straight to the NT form. When nothing succeeds, the first
  // query's error is expected: in "nothing to be had", 3 from normalDos and not 50 from normalNt.
  std::vector<Satir> const satirlar = {
      {"a plain disk", {{normalDos, Cevap("C:\\CNC\\a.nc")}}, {normalDos}, Cevap("C:\\CNC\\a.nc")},
      {"a share that refuses normalizing",
       {{normalDos, win(erisimReddi)}, {acilanDos, Cevap("\\\\nas\\cnc\\a.nc")}},
       {normalDos, acilanDos},
       Cevap("\\\\nas\\cnc\\a.nc")},
      {"a volume with no drive letter",
       {{normalDos, win(yolYok)}, {normalNt, Cevap("\\Device\\WinFsp.Disk\\a.nc")}},
       {normalDos, normalNt},
       Cevap("\\Device\\WinFsp.Disk\\a.nc")},
      {"a volume that does not name itself", {{normalDos, win(desteklenmiyor)}, {normalNt, Cevap("\\Device\\Ram\\a.nc")}},
       {normalDos, normalNt},
       Cevap("\\Device\\Ram\\a.nc")},
      {"refused in both volume forms, opened names in the NT one",
       {{normalDos, win(erisimReddi)}, {acilanDos, win(yolYok)}, {normalNt, win(erisimReddi)},
        {acilanNt, Cevap("\\Device\\Mup\\nas\\cnc\\a.nc")}},
       {normalDos, acilanDos, normalNt, acilanNt},
       Cevap("\\Device\\Mup\\nas\\cnc\\a.nc")},
      // Another failure of normalizing is not taken as a refusal: the opened names are not asked.
      {"nothing to be had",
       {{normalDos, win(yolYok)}, {normalNt, win(desteklenmiyor)}},
       {normalDos, normalNt},
       Cevap(win(yolYok))},
      {"refused everywhere: the drive-letter form's failure",
       {{normalDos, win(erisimReddi)}, {acilanDos, win(erisimReddi)}, {normalNt, win(erisimReddi)},
        {acilanNt, win(erisimReddi)}},
       {normalDos, acilanDos, normalNt, acilanNt},
       Cevap(win(erisimReddi))},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.ne);
    std::vector<std::uint32_t> sorulanlar;
    auto const sonuc = platform::sonYolSec([&](std::uint32_t bayraklar) -> Cevap {
      sorulanlar.push_back(bayraklar);
      auto it = r.cevaplar.find(bayraklar);
      // A form the row doesn't script fails with desteklenmiyor, so an unexpected query still gets
      // an answer and then shows up as a difference in sorulanlar.
      return it == r.cevaplar.end() ? Cevap(win(desteklenmiyor)) : it->second;
    });
    EXPECT_EQ(sorulanlar, r.sorulanlar);
    // Fatal on a mismatch, because the branches below read the value or the error from both
    // results alike.
    ASSERT_EQ(sonuc.has_value(), r.sonuc.has_value());
    if (sonuc) {
      EXPECT_EQ(*sonuc, *r.sonuc);
    } else {
      EXPECT_EQ(sonuc.error(), r.sonuc.error());
    }
  }
}

// What may be served: a path's text below the roots, the extension and folder of an opened file's
// final path, and the roots' final paths kept for a generation.

#include "temel/kokler.hpp"

#include "temel/unicode.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// NTFS's rule for ASCII letters: the same without regard to case; every other byte is itself.
bool asciiDuyarsiz(std::string_view a, std::string_view b) { return asciiKucukHarfe(a) == asciiKucukHarfe(b); }

AdKurali const windowsKurali{'\\', &asciiDuyarsiz};

TEST(KokIzinliMi, Tablo) {
  using Kokler = std::vector<std::string>;
  struct Satir {
    std::string_view yol;
    Kokler kokler;
    bool izinli;
  };
  Satir const satirlar[] = {
      {"c:\\cnc\\a.nc", {"C:\\CNC"}, true},
      {"C:\\Cnc\\A.NC", {"C:\\CNC"}, true},
      {"C:\\CNC\\alt\\b.txt", {"C:\\CNC"}, true},
      {"C:\\CNC2\\a.nc", {"C:\\CNC"}, false},
      {"C:\\CNC", {"C:\\CNC"}, false},
      {"D:\\CNC\\a.nc", {"C:\\CNC"}, false},
      {"C:\\CNC\\a.nc", {"C:\\CNC\\"}, true},
      {"C:\\CNC\\a.nc", {"C:/CNC//"}, true},
      {"C:\\CNC\\Programlar\\a.nc", {"C:\\CNC\\Programlar\\"}, true},
      {"D:\\Is\\a.gcode", {"D:/Is"}, true},
      {"C:\\a.nc", {"C:\\CNC\\.."}, true},
      {"C:\\a.nc", {"C:"}, false},
      {"C:a.nc", {"C:"}, false},
      {"C:\\a.nc", {"C:\\"}, true},
      {"C:\\x\\y\\z.txt", {"C:\\"}, true},
      {"D:\\a.nc", {"C:\\"}, false},
      {"C:\\a.nc", {}, false},
      {"E:\\a.nc", {"C:\\CNC", "D:\\", "E:\\"}, true},
      {"C:\\ÇALIŞMA\\a.nc", {"c:\\çalişma"}, true},
      {"\\\\sunucu\\pay\\a.nc", {"\\\\Sunucu\\Pay"}, true},
      {"\\\\sunucu\\payx\\a.nc", {"\\\\Sunucu\\Pay"}, false},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(std::string(s.yol));
    EXPECT_EQ(kokIzinliMi(s.yol, s.kokler), s.izinli);
  }
}

TEST(SonYolReddi, Tablo) {
  constexpr std::string_view tur = "izinli olmayan dosya türü";
  constexpr std::string_view disinda = "izinli klasör dışında";
  std::vector<std::string> const kokler{"C:\\CNC", "\\\\sunucu\\pay\\programlar"};
  struct Satir {
    std::string_view sonYol;
    std::optional<std::string_view> ret;
  };
  Satir const satirlar[] = {
      {"C:\\CNC\\a.nc", std::nullopt},
      {"C:\\cnc\\Alt\\PARCA.GCODE", std::nullopt},
      {"\\\\SUNUCU\\pay\\Programlar\\not.Txt", std::nullopt},
      // Asked for as NOTES~1.TXT, the long name's extension is another.
      {"C:\\CNC\\notes.txt1", tur},
      {"C:\\CNC\\gizli.ini", tur},
      {"C:\\CNC\\x.nc.", tur},
      // Extension first, as for the path asked for.
      {"C:\\Windows\\win.ini", tur},
      {"C:\\Windows\\a.nc", disinda},
      {"C:\\CNC2\\a.nc", disinda},
      {"\\\\sunucu\\pay\\a.nc", disinda},
      {"D:\\CNC\\a.nc", disinda},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(std::string(s.sonYol));
    EXPECT_EQ(sonYolReddi(s.sonYol, kokler, windowsKurali), s.ret);
  }
  EXPECT_EQ(sonYolReddi("C:\\CNC\\a.nc", {}, windowsKurali), disinda);
}

// A resolver over a table that a test changes, counting what it is asked.
struct SahteCozucu {
  std::mutex mu;
  std::map<std::string, std::string> sonYollar;
  std::map<std::string, int> sorulan;

  KokSonYollari::Cozucu cozucu() {
    return [this](std::string const& kok) -> std::optional<std::string> {
      std::lock_guard kilit(mu);
      ++sorulan[kok];
      auto it = sonYollar.find(kok);
      if (it == sonYollar.end()) return std::nullopt;
      return it->second;
    };
  }
  void ekle(std::string kok, std::string sonYol) {
    std::lock_guard kilit(mu);
    sonYollar[std::move(kok)] = std::move(sonYol);
  }
  void sil(std::string const& kok) {
    std::lock_guard kilit(mu);
    sonYollar.erase(kok);
  }
  int kacKez(std::string const& kok) {
    std::lock_guard kilit(mu);
    return sorulan[kok];
  }
};

constexpr std::string_view disinda = "izinli klasör dışında";

TEST(KokSonYollari, GerekenKokBirKezCozulur) {
  SahteCozucu c;
  // The root named by a drive letter leads elsewhere (a mapped share): its final path counts.
  c.ekle("Z:\\CNC", "\\\\sunucu\\pay\\CNC");
  KokSonYollari kokler({"Z:\\CNC", "Y:\\Yok"}, c.cozucu(), windowsKurali, std::chrono::hours(1));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(kokler.reddi("\\\\sunucu\\pay\\cnc\\a.nc", "Z:\\CNC\\a.nc"), std::nullopt);
  EXPECT_EQ(c.kacKez("Z:\\CNC"), 1);
  // Files served through one root ask no other.
  EXPECT_EQ(c.kacKez("Y:\\Yok"), 0);
  // A link out of the root: the other roots are asked, then every root once more (a drive letter
  // may lead elsewhere now), and neither again within the hour.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kokler.reddi("C:\\Windows\\a.nc", "Z:\\CNC\\bag.nc"), disinda);
  EXPECT_EQ(c.kacKez("Y:\\Yok"), 2);
  EXPECT_EQ(c.kacKez("Z:\\CNC"), 2);
  // A file that opened through the missing root's own path asks it again; it still admits nothing.
  EXPECT_EQ(kokler.reddi("Y:\\Yok\\a.nc", "Y:\\Yok\\a.nc"), disinda);
  EXPECT_EQ(c.kacKez("Y:\\Yok"), 3);
  EXPECT_EQ(c.kacKez("Z:\\CNC"), 2);
}

// A drive letter that leads elsewhere while the program runs (a share mapped again, subst, a DFS
// target switched): the refused file has the roots resolved again before its answer, at most once
// per interval, and a root that no longer resolves admits nothing.
TEST(KokSonYollari, SurucuDegisinceKoklerYenidenCozulur) {
  SahteCozucu c;
  c.ekle("Z:\\CNC", "\\\\eski\\pay\\CNC");
  KokSonYollari kokler({"Z:\\CNC"}, c.cozucu(), windowsKurali, std::chrono::hours(1));
  EXPECT_EQ(kokler.reddi("\\\\eski\\pay\\CNC\\a.nc", "Z:\\CNC\\a.nc"), std::nullopt);
  c.ekle("Z:\\CNC", "\\\\yeni\\pay\\CNC");
  EXPECT_EQ(kokler.reddi("\\\\yeni\\pay\\CNC\\a.nc", "Z:\\CNC\\a.nc"), std::nullopt);
  EXPECT_EQ(c.kacKez("Z:\\CNC"), 2);
  // The old target no longer counts.
  EXPECT_EQ(kokler.reddi("\\\\eski\\pay\\CNC\\a.nc", "Z:\\CNC\\a.nc"), disinda);
  // Within the interval a refusal asks nothing more.
  c.ekle("Z:\\CNC", "\\\\ucuncu\\pay\\CNC");
  EXPECT_EQ(kokler.reddi("\\\\ucuncu\\pay\\CNC\\a.nc", "Z:\\CNC\\a.nc"), disinda);
  EXPECT_EQ(c.kacKez("Z:\\CNC"), 2);

  // With no interval to wait, a root that is gone admits nothing once asked again.
  SahteCozucu d;
  d.ekle("Z:\\CNC", "\\\\eski\\pay\\CNC");
  KokSonYollari hemen({"Z:\\CNC"}, d.cozucu(), windowsKurali, std::chrono::seconds(0));
  EXPECT_EQ(hemen.reddi("\\\\eski\\pay\\CNC\\a.nc", "Z:\\CNC\\a.nc"), std::nullopt);
  d.sil("Z:\\CNC");
  EXPECT_EQ(hemen.reddi("C:\\Windows\\a.nc", "Z:\\CNC\\bag.nc"), disinda);
  EXPECT_EQ(hemen.reddi("\\\\eski\\pay\\CNC\\a.nc", "Z:\\CNC\\a.nc"), disinda);
}

TEST(KokSonYollari, SonradanGelenKokBulunur) {
  SahteCozucu c;
  c.ekle("C:\\CNC", "C:\\CNC");
  KokSonYollari kokler({"C:\\CNC", "E:\\"}, c.cozucu(), windowsKurali, std::chrono::seconds(0));
  // A link in C:\CNC leads onto the stick, which is not there yet.
  EXPECT_EQ(kokler.reddi("E:\\a.nc", "C:\\CNC\\bag.nc"), disinda);
  c.ekle("E:\\", "E:\\");
  EXPECT_EQ(kokler.reddi("E:\\a.nc", "C:\\CNC\\bag.nc"), std::nullopt);
  EXPECT_EQ(kokler.reddi("E:\\b.nc", "E:\\b.nc"), std::nullopt);
  // The first refusal asked the missing stick, then every root once more before its answer.
  EXPECT_EQ(c.kacKez("E:\\"), 3);
  EXPECT_EQ(c.kacKez("C:\\CNC"), 2);
}

// A root whose resolution hangs (a share that is gone) holds one request; the others go on.
TEST(KokSonYollari, AsiliKokTekIstegiTutar) {
  std::mutex m;
  std::condition_variable degisti;
  bool girdi = false, birakildi = false;
  std::atomic<int> soruldu{0};
  KokSonYollari::Cozucu cozucu = [&](std::string const& kok) -> std::optional<std::string> {
    if (kok == "C:\\CNC") return kok;
    ++soruldu;
    std::unique_lock kilit(m);
    girdi = true;
    degisti.notify_all();
    degisti.wait(kilit, [&] { return birakildi; });
    return std::nullopt;
  };
  KokSonYollari kokler({"C:\\CNC", "\\\\olu\\pay"}, cozucu, windowsKurali, std::chrono::seconds(0));
  std::thread asili([&] { EXPECT_EQ(kokler.reddi("D:\\x.nc", "C:\\CNC\\bag.nc"), disinda); });
  {
    std::unique_lock kilit(m);
    ASSERT_TRUE(degisti.wait_for(kilit, std::chrono::seconds(10), [&] { return girdi; }));
  }
  EXPECT_EQ(kokler.reddi("C:\\CNC\\a.nc", "C:\\CNC\\a.nc"), std::nullopt);
  EXPECT_EQ(kokler.reddi("D:\\y.nc", "C:\\CNC\\bag2.nc"), disinda);
  EXPECT_EQ(soruldu, 1);
  {
    std::lock_guard kilit(m);
    birakildi = true;
    degisti.notify_all();
  }
  asili.join();
}

}  // namespace

// A root no form of the final path names (a share that refuses, a volume the system cannot name)
// admits nothing: the log says why, once per root however often it is tried again.
TEST(KokSonYollari, CozulemeyenKokBirKezLoglanir) {
  LogYakalayici log;
  auto const reddedildi = boost::system::errc::make_error_code(boost::system::errc::permission_denied);
  auto coz = logluKokCozucusu(
      [&](std::string const& kok) -> boost::system::result<std::string> {
        if (kok == "C:\\CNC") return std::string("C:\\CNC");
        return reddedildi;
      },
      [](boost::system::error_code) { return std::string("Access is denied."); });
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(coz("C:\\CNC"), std::optional<std::string>("C:\\CNC"));
    EXPECT_EQ(coz("\\\\nas\\cnc"), std::nullopt);
    EXPECT_EQ(coz("R:\\"), std::nullopt);
  }
  EXPECT_EQ(log.mesajlar(),
            (std::vector<std::string>{
                "kök klasör denetlenemiyor, altındaki dosyalar verilmiyor: \\\\nas\\cnc: Access is denied.\n",
                "kök klasör denetlenemiyor, altındaki dosyalar verilmiyor: R:\\: Access is denied.\n"}));
}

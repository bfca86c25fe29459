// Final paths: below a root's own final path name by name, under the file system's rule for names.

#include "temel/son_yol.hpp"

#include "temel/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

bool baytBayt(std::string_view a, std::string_view b) { return a == b; }

// NTFS's rule for ASCII letters: the same without regard to case; every other byte is itself, so
// "İ" (C4 B0) and "I" stay apart.
bool asciiDuyarsiz(std::string_view a, std::string_view b) { return asciiKucukHarfe(a) == asciiKucukHarfe(b); }

AdKurali const windowsKurali{'\\', &asciiDuyarsiz};
AdKurali const posixKurali{'/', &baytBayt};

TEST(SonYolAltindaMi, Tablo) {
  struct Satir {
    std::string_view yol;
    std::string_view kok;
    AdKurali const& kural;
    bool altinda;
  };
  Satir const satirlar[] = {
      {"C:\\IS\\a.nc", "C:\\IS", windowsKurali, true},
      {"c:\\is\\alt\\a.nc", "C:\\IS", windowsKurali, true},
      {"C:\\IS\\a.nc", "C:\\IS\\", windowsKurali, true},
      // A neighbour whose name begins like the root's.
      {"C:\\ISX\\a.nc", "C:\\IS", windowsKurali, false},
      {"C:\\IS.nc", "C:\\IS", windowsKurali, false},
      // The root itself is not below it.
      {"C:\\IS", "C:\\IS", windowsKurali, false},
      {"C:\\IS\\", "C:\\IS", windowsKurali, false},
      // Turkish İ/I: lower-casing makes them one, the file system keeps them apart.
      {"C:\\I\xC5\x9E\\a.nc", "C:\\\xC4\xB0\xC5\x9E", windowsKurali, false},
      {"C:\\\xC4\xB0\xC5\x9E\\a.nc", "C:\\\xC4\xB0\xC5\x9E", windowsKurali, true},
      {"C:\\a.nc", "C:\\", windowsKurali, true},
      {"C:\\x\\y\\a.nc", "C:\\", windowsKurali, true},
      {"D:\\a.nc", "C:\\", windowsKurali, false},
      {"C:a.nc", "C:\\", windowsKurali, false},
      {"\\\\sunucu\\pay\\cnc\\a.nc", "\\\\Sunucu\\Pay", windowsKurali, true},
      {"\\\\sunucu\\payx\\a.nc", "\\\\Sunucu\\Pay", windowsKurali, false},
      {"\\\\sunucu\\pay", "\\\\Sunucu\\Pay", windowsKurali, false},
      {"C:\\IS\\..\\gizli.nc", "C:\\IS", windowsKurali, false},
      {"C:\\IS\\.\\a.nc", "C:\\IS", windowsKurali, false},
      {"C:\\IS\\\\a.nc", "C:\\IS", windowsKurali, false},
      {"C:\\a.nc", "C:\\IS\\..", windowsKurali, false},
      {"C:\\a.nc", "", windowsKurali, false},
      // "/" separates nothing in a Windows final path.
      {"C:\\IS/a.nc", "C:\\IS", windowsKurali, false},
      {"/srv/cnc/a.nc", "/srv/cnc", posixKurali, true},
      {"/srv/CNC/a.nc", "/srv/cnc", posixKurali, false},
      {"/srv/cnc2/a.nc", "/srv/cnc", posixKurali, false},
      {"/srv/cnc/a.nc", "/srv/cnc/", posixKurali, true},
      {"/a.nc", "/", posixKurali, true},
      {"/srv/cnc/a.nc", "/", posixKurali, true},
      {"srv/a.nc", "/", posixKurali, false},
      {"/", "/", posixKurali, false},
      // A POSIX name may hold "\": it is not a folder there.
      {"/srv/cnc\\a.nc", "/srv/cnc", posixKurali, false},
      {"/srv/cnc/a\\b.nc", "/srv/cnc", posixKurali, true},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(std::string(s.yol) + " | " + std::string(s.kok));
    EXPECT_EQ(sonYolAltindaMi(s.yol, s.kok, s.kural), s.altinda);
  }
}

}  // namespace

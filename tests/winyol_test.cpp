/*
 * Checks the functions that take Windows paths apart, clean and join them, purely as text. Most
 * tests run a table of inputs and expected results; the table for temizle serves twice, once for
 * its results and once to show that cleaning a cleaned path changes nothing. An exhaustive run
 * over short paths then checks rules instead of fixed answers, using hacimAdi to judge temizle, so
 * a mistake in either can show up there. The last test covers the search for control characters.
 */
#include "temel/winyol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// The views point at string literals, which live as long as the program. A view made from a
// literal ends at its first NUL, so inputs with a NUL inside need another row type.
struct Satir {
  std::string_view girdi, beklenen;
};

// The volume comes back as it was written, with slashes and case untouched: "//srv/share/a" gives
// "//srv/share". Turning the slashes round is left to temizle.
TEST(WinYol, HacimAdi) {
  Satir const satirlar[] = {
      {"C:\\CNC\\a.nc", "C:"},
      {"c:", "c:"},
      {"C:a.nc", "C:"},
      {"1:\\x", "1:"},  // any one character, not only letters
      {"\\\\srv\\share\\a\\b", "\\\\srv\\share"},
      {"\\\\srv\\share", "\\\\srv\\share"},
      {"//srv/share/a", "//srv/share"},
      {"\\/srv/share\\a", "\\/srv/share"},
      {"\\\\srv\\..\\x", "\\\\srv\\.."},
      {"\\\\srv", ""},  // a host without a share is no UNC volume
      {"\\\\srv\\", ""},
      {"\\\\\\srv\\share", ""},  // empty host
      {"\\\\.\\C:\\x", "\\\\.\\C:"},
      {"\\\\?\\C:\\x", "\\\\?\\C:"},
      {"//./pipe/x", "//./pipe"},
      {"\\\\.\\", "\\\\.\\"},
      {"\\\\.\\\\x", "\\\\.\\"},
      {"\\:", ""},  // a separator is not a drive character
      {"\\x", ""},
      {"x\\y", ""},
      {"C", ""},
      {"", ""},
  };
  for (auto const& s : satirlar) EXPECT_EQ(hacimAdi(s.girdi), s.beklenen) << s.girdi;
}

// The extension runs from the last dot of the last element and includes that dot. A dot in a
// folder's name does not count, so "C:\CNC.d\x" has none, while "x." gives just ".".
TEST(WinYol, Uzanti) {
  Satir const satirlar[] = {
      {"C:\\CNC\\a.nc", ".nc"},
      {"a.tar.NC", ".NC"},
      {"x.nc.bak", ".bak"},
      {"x.", "."},
      {".nc", ".nc"},
      {"C:\\CNC\\.nc", ".nc"},
      {"C:.nc", ".nc"},
      {"C:\\CNC.d\\x", ""},
      {"C:/a.b/c", ""},
      {"a.nc\\", ""},
      {"a.nc/", ""},
      {"x", ""},
      {"", ""},
  };
  for (auto const& s : satirlar) EXPECT_EQ(uzanti(s.girdi), s.beklenen) << s.girdi;
}

// Separators at the end are dropped before the last element is taken, so "a\b//" gives "b". A
// volume is no name: when nothing else is left the answer is "\", and only the empty path gives
// ".".
TEST(WinYol, TabanAdi) {
  Satir const satirlar[] = {
      {"", "."},
      {"C:\\CNC\\a.nc", "a.nc"},
      {"C:/CNC/a.nc", "a.nc"},
      {"C:", "\\"},
      {"C:\\", "\\"},
      {"C:\\\\", "\\"},
      {"\\", "\\"},
      {"//", "\\"},
      {"C:a.nc", "a.nc"},
      {"C:\\CNC\\", "CNC"},
      {"a\\b//", "b"},
      {"\\\\srv\\share", "\\"},
      {"\\\\srv\\share\\", "\\"},
      {"\\\\srv\\share\\x.nc", "x.nc"},
      {"\\\\.\\C:", "\\"},
      {"a", "a"},
      {"..", ".."},
      {".", "."},
  };
  for (auto const& s : satirlar) EXPECT_EQ(tabanAdi(s.girdi), s.beklenen) << s.girdi;
}

// A ".." removes the name before it; what happens to one left over depends on the root.
// "C:\CNC\..\..\..\x" has a root, so the extra ones vanish and "C:\x" remains.
// "c:abc\..\..\.\.\..\def" has none: the first ".." takes abc, the other two stay, and the result
// is "c:..\..\def".
Satir const temizlemeSatirlari[] = {
    {"", "."},
    {".", "."},
    {"./", "."},
    {"C:", "C:."},
    {"C:.", "C:."},
    {"C:\\", "C:\\"},
    {"C:/", "C:\\"},
    {"C:\\\\", "C:\\"},
    {"\\", "\\"},
    {"/", "\\"},
    {"C:/CNC/../a.nc", "C:\\a.nc"},
    {"C:\\..\\x", "C:\\x"},
    {"C:\\CNC\\..\\gizli.txt", "C:\\gizli.txt"},
    {"C:\\CNC\\..\\..\\..\\x", "C:\\x"},
    {"C:\\CNC\\..\\..", "C:\\"},
    {"C:\\CNC\\.\\a.nc", "C:\\CNC\\a.nc"},
    {"C:\\CNC\\\\a.nc", "C:\\CNC\\a.nc"},
    {"C://CNC//a.nc//", "C:\\CNC\\a.nc"},
    {"C:\\CNC\\", "C:\\CNC"},
    {"C:\\CNC\\...\\a", "C:\\CNC\\...\\a"},  // "..." is a name
    {"C:\\CNC\\..a\\a..\\x", "C:\\CNC\\..a\\a..\\x"},
    {"C:\\b:\\..\\..\\..\\d", "C:\\d"},
    {"C:a\\..\\..\\b", "C:..\\b"},
    {"c:abc\\..\\..\\.\\.\\..\\def", "c:..\\..\\def"},
    {"C:..\\abc", "C:..\\abc"},
    {"C:a\\..", "C:."},
    {"1:/x/../y", "1:\\y"},
    {"a/../../b", "..\\b"},
    {"a/..", "."},
    {"../..", "..\\.."},
    {"..\\a\\..\\..", "..\\.."},
    {"a\\b\\..\\c", "a\\c"},
    {"\\..\\x", "\\x"},
    {"/../../x/", "\\x"},
    {"\\CNC\\..", "\\"},
    {"\\\\srv\\share", "\\\\srv\\share"},
    {"//srv/share", "\\\\srv\\share"},
    {"\\\\srv\\share\\", "\\\\srv\\share\\"},
    {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\x"},
    {"//srv/share/a", "\\\\srv\\share\\a"},
    {"\\\\srv\\share\\a\\..\\..\\..\\b", "\\\\srv\\share\\b"},
    {"\\\\srv\\..\\x", "\\\\srv\\..\\x"},  // ".." there is the share's name
    {"\\\\srv", "\\srv"},
    {"\\\\\\srv\\share", "\\srv\\share"},
    {"\\\\.\\C:", "\\\\.\\C:"},
    {"\\\\.\\C:\\a\\..\\..\\bar", "\\\\.\\C:\\bar"},
    {"\\\\.\\C:\\\\\\a", "\\\\.\\C:\\a"},
    {"\\\\?\\C:\\", "\\\\?\\C:\\"},
    {"//?/C:/a/./b", "\\\\?\\C:\\a\\b"},
    // Removing elements must not bring a drive to the front of a relative path.
    {"a\\..\\c:", ".\\c:"},
    {"a/../c:/a", ".\\c:\\a"},
    {"a/../c:x", ".\\c:x"},
    {"a/../../c:", "..\\c:"},
    {".\\c:", ".\\c:"},
    {"foo:bar", "foo:bar"},
    {"\\x\\..\\:", "\\:"},
};

TEST(WinYol, Temizle) {
  for (auto const& s : temizlemeSatirlari) EXPECT_EQ(temizle(s.girdi), s.beklenen) << s.girdi;
}

// Were "a\..\c:" cleaned to "c:" instead of ".\c:", a second cleaning would read a drive and give
// "c:.". Running every result through again catches such a change of meaning.
TEST(WinYol, TemizlemeKararli) {
  for (auto const& s : temizlemeSatirlari) {
    std::string const bir = temizle(s.girdi);
    EXPECT_EQ(temizle(bir), bir) << s.girdi;
  }
}

// Every path of up to seven characters over an alphabet that reaches drives, UNC and device
// volumes, dots and colons: cleaning is stable, writes no "/", keeps the volume, and a path
// with a root never keeps a ".." element.
TEST(WinYol, TemizlemeKisaYollarinTamami) {
  // Six characters in lengths zero to seven make 335,923 paths. Seven is just enough for
  // "a/../a:", where removing elements could bring a drive to the front.
  constexpr std::string_view alfabe = "a.\\/:?";
  std::string yol;
  // The lambda gets itself as kendi because it cannot name itself, and returns void because the
  // ASSERT macros need that. All levels share yol: each adds one character, goes deeper and takes
  // it off again.
  auto dene = [&](auto&& kendi, std::size_t kalan) -> void {
    std::string const bir = temizle(yol);
    std::string const iki = temizle(bir);
    ASSERT_EQ(iki, bir) << "input " << yol;
    ASSERT_EQ(bir.find('/'), std::string::npos) << "input " << yol;
    std::string hacim(hacimAdi(yol));
    for (char& c : hacim) {
      if (c == '/') c = '\\';
    }
    ASSERT_EQ(bir.substr(0, hacim.size()), hacim) << "input " << yol;
    // Reading the volume again from the result shows that cleaning neither made one nor widened
    // it, which comparing the prefix alone would miss when the input has no volume.
    ASSERT_EQ(hacimAdi(bir).size(), hacim.size()) << "input " << yol;
    std::string_view const govde = std::string_view(bir).substr(hacim.size());
    if (!govde.empty() && govde.front() == '\\') {
      // The added separator lets one search also find a ".." at the very end: "\.." becomes
      // "\..\".
      std::string const sinirli = std::string(govde) + "\\";
      ASSERT_EQ(sinirli.find("\\..\\"), std::string::npos) << "input " << yol << " gave " << bir;
    }
    if (kalan == 0) return;
    for (char c : alfabe) {
      yol.push_back(c);
      kendi(kendi, kalan - 1);
      yol.pop_back();
      // A failed ASSERT leaves only the innermost call. Without this check the outer levels would
      // go on through the remaining paths.
      if (HasFatalFailure()) return;
    }
  };
  dene(dene, 7);
}

// The joined path is cleaned too, so the result need not lie under the first part: "C:\CNC" and
// "..\..\x" give "C:\x". An empty part adds no separator, and "C:" with "x" gives the rooted
// "C:\x", not "C:x".
TEST(WinYol, YolBirlestir) {
  struct BirlestirmeSatiri {
    std::string_view bas, son, beklenen;
  };
  BirlestirmeSatiri const satirlar[] = {
      {"C:\\CNC", "a.nc", "C:\\CNC\\a.nc"},
      {"C:\\CNC\\", "a.nc", "C:\\CNC\\a.nc"},
      {"C:/CNC", "alt/a.nc", "C:\\CNC\\alt\\a.nc"},
      {"C:\\CNC", "..\\..\\x", "C:\\x"},
      {"E:\\", "A.NC", "E:\\A.NC"},
      {"C:", "x", "C:\\x"},
      {"C:\\CNC", "", "C:\\CNC"},
      {"\\\\srv\\share", "a", "\\\\srv\\share\\a"},
      {"a", "b", "a\\b"},
      {"", "a/b", "a\\b"},
      {"", "", "."},
      {"", "\\x", "\\x"},
  };
  for (auto const& s : satirlar) {
    EXPECT_EQ(yolBirlestir(s.bas, s.son), s.beklenen) << s.bas << " + " << s.son;
  }
}

TEST(DenetimKarakteri, Tablo) {
  using namespace std::string_literals;
  // Holds a std::string, since the s suffix keeps a literal's full length: without it "PROG.EXE\0"
  // would lose the NUL it is there to test.
  struct Satir {
    std::string metin;
    bool var;
  };
  // The edges are 0x1F and 0x7F, which count, and 0x20, which does not. Bytes from 0x80 up are
  // negative where char is signed, so a plain "less than 0x20" would wrongly take UTF-8 text for
  // control characters.
  Satir const satirlar[] = {
      {"", false},
      {"C:\\CNC\\a.nc", false},
      {"şğüöçıİ \xC2\xA0\xE2\x80\xA8~", false},  // no-break space and U+2028 are no single control byte
      {"\xFF\x80", false},
      {"PROG.EXE\0"s, true},
      {"\0"s, true},
      {"a\0b.nc"s, true},
      {"a\x01", true},
      {"\tx", true},
      {"x\n", true},
      {"x\ry", true},
      {"\x1F", true},
      {"\x7F", true},
      {"\x20", false},
  };
  for (auto const& s : satirlar) {
    EXPECT_EQ(denetimKarakteriVarMi(s.metin), s.var) << testing::PrintToString(s.metin);
  }
}

}  // namespace

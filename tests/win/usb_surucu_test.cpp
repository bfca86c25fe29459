// Runs only in a Wine prefix prepared with a real removable drive: SENVAR_TEST_USB names the
// drive letter ("E:") whose dosdevices link leads to an empty folder (emptied before each run) and whose type is
// "floppy"; SENVAR_TEST_USB_ORTAMSIZ optionally names a floppy letter linked to a missing folder.

#include "uclar/usb.hpp"

#include "platform/platform.hpp"
#include "platform/surucu.hpp"
#include "program/sunucu.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// getenv gives null for a variable that is not set, and a std::string must not be built from null.
// Unset and empty both come out as "", so callers only test empty().
std::string ortam(char const* ad) {
  char const* d = std::getenv(ad);
  return d ? d : "";
}

// Each test gets its own server on a loopback port, while kok reaches the same drive without the
// server, so an HTTP answer can be held against what is on the disk.
class UsbWineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surucu = ortam("SENVAR_TEST_USB");
    // A skip here ends SetUp and keeps the test's body from running, so the bodies can rely on a
    // drive letter being there.
    if (surucu.empty()) GTEST_SKIP() << "no removable drive prepared (SENVAR_TEST_USB)";
    // "E:" alone means the current folder of that drive; the added backslash makes it the root,
    // which kok / "parca.NC" needs.
    kok = fs::path(surucu + "\\");
    Config cfg = varsayilanConfig();
    cfg.Everything = "http://127.0.0.1:9";
    cfg.Kokler = std::vector<std::string>{"C:\\yok"};
    port = bosPortaBaslat(cfg, [this](Config const& c) { return s.ilkBaslat(c); });
    ASSERT_NE(port, 0);
  }
  HamYanit istek(std::string_view yontem, std::string_view hedef, std::string_view govde = "") {
    return istekGonder(port, yontem, hedef, "", govde);
  }
  // Binary mode compares the bytes as stored. A file that cannot be opened reads as "".
  std::string icerik(std::string const& ad) {
    std::ifstream g(kok / ad, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(g), {});
  }

  std::string surucu;
  fs::path kok;
  sunucu s;
  unsigned short port = 0;
};

}  // namespace

// The steps build on each other: the listing and the deletion expect exactly the files that the
// uploads before them left, starting from an empty folder.
TEST_F(UsbWineTest, GercekCikarilabilirSurucu) {
  EXPECT_TRUE(cikarilabilirMi(surucu));
  EXPECT_FALSE(cikarilabilirMi("C:"));
  auto liste = cikarilabilirSurucular();
  EXPECT_NE(std::find(liste.begin(), liste.end(), surucu), liste.end());
  EXPECT_EQ(std::find(liste.begin(), liste.end(), "C:"), liste.end());

  // This letter passes the validity check but is left out of the list, so the request gets past
  // the refusal that "C:" meets (403) and fails only when the folder is read (500).
  std::string const ortamsiz = ortam("SENVAR_TEST_USB_ORTAMSIZ");
  if (!ortamsiz.empty()) {
    EXPECT_TRUE(usbSurucuGecerli(ortamsiz));
    EXPECT_EQ(std::find(liste.begin(), liste.end(), ortamsiz), liste.end());
    auto y = istek("GET", "/usb/nc?surucu=" + ortamsiz);
    EXPECT_EQ(y.Durum, 500u);
    EXPECT_EQ(y.Govde, "sürücü okunamadı\n");
  }

  EXPECT_EQ(istek("GET", "/usb/nc?surucu=C:").Durum, 403u);
  EXPECT_EQ(istek("GET", "/usb/nc?surucu=" + surucu).Govde, "[]\n");

  // Upload, numbering, replacing.
  auto y = istek("POST", "/usb/yaz?surucu=" + surucu + "&ad=parca", "bir");
  EXPECT_EQ(y.Govde, "{\"dosya\":\"parca.NC\"}\n");
  y = istek("POST", "/usb/yaz?surucu=" + surucu + "&ad=parca.NC", "iki");
  // The name is taken, so the number goes before the extension and the first file stays as it was.
  EXPECT_EQ(y.Govde, "{\"dosya\":\"parca_1.NC\"}\n");
  y = istek("POST", "/usb/yaz?surucu=" + surucu + "&ad=parca.NC&uzerineYaz=1", "uc");
  EXPECT_EQ(y.Govde, "{\"dosya\":\"parca.NC\"}\n");
  EXPECT_EQ(icerik("parca.NC"), "uc");
  EXPECT_EQ(icerik("parca_1.NC"), "iki");
  // If the file were missing, GetFileAttributesW would give a value with every bit set, so this
  // check would fail then too.
  EXPECT_EQ(GetFileAttributesW((kok / "parca.NC").wstring().c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  std::ofstream(kok / "a&b.nc", std::ios::binary) << "12345";
  fs::create_directory(kok / "x.nc");

  EXPECT_EQ(istek("GET", "/usb/nc?surucu=" + surucu).Govde,
            R"([{"name":"a\u0026b.nc","size":5},{"name":"parca.NC","size":2},{"name":"parca_1.NC","size":3}])"
            "\n");

  // Deletion, read-only included (Wine runs as root here, so that part shows only the path taken).
  SetFileAttributesW((kok / "parca_1.NC").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
  // One request mixes the outcomes: a plain file, a read-only one, an empty folder, a missing name
  // and an extension that is not allowed. The status stays 200, since each name carries its own
  // result, in the order asked.
  y = istek("POST", "/usb/sil",
            R"({"surucu":")" + surucu + R"(","dosyalar":["parca.NC","parca_1.NC","x.nc","yok.nc","a.txt"]})");
  ASSERT_EQ(y.Durum, 200u);
  std::string const yokMetni =
      "remove " + surucu + "\\yok.nc: " +
      platform::hataMetni(boost::system::error_code(ERROR_FILE_NOT_FOUND, boost::system::system_category()));
  std::vector<sonuc> const beklenen{{"parca.NC", true, ""},
                                    {"parca_1.NC", true, ""},
                                    {"x.nc", true, ""},
                                    {"yok.nc", false, yokMetni},
                                    {"a.txt", false, "izinli değil"}};
  EXPECT_EQ(y.Govde, jsonMetni(beklenen) + "\n");
  EXPECT_FALSE(fs::exists(kok / "parca.NC"));
  EXPECT_FALSE(fs::exists(kok / "parca_1.NC"));
}

// The drive's label and serial number as the prefix set them (SENVAR_TEST_USB_ETIKET and
// SENVAR_TEST_USB_SERINO: Wine reads them from .windows-label and .windows-serial at the drive's root).
TEST_F(UsbWineTest, SurucuBilgisiEtiketSeriNoVeAlan) {
  std::string const etiket = ortam("SENVAR_TEST_USB_ETIKET"), seriNo = ortam("SENVAR_TEST_USB_SERINO");
  auto birim = platform::birimBilgisi(surucu + "\\");
  ASSERT_TRUE(birim) << birim.error().message();
  EXPECT_FALSE(birim->DosyaSistemi.empty());
  auto alan = platform::surucuAlani(surucu + "\\");
  ASSERT_TRUE(alan);
  EXPECT_GT(alan->Toplam, 0u);
  EXPECT_LE(alan->Bos, alan->Toplam);

  auto y = istek("GET", "/usb/bilgi");
  ASSERT_EQ(y.Durum, 200u);
  std::string const basi = R"([{"surucu":")" + surucu + R"(","etiket":")";
  EXPECT_TRUE(y.Govde.starts_with(basi)) << y.Govde;
  // The serial number's variable switches on both exact checks, the label's included; without it
  // only the start of the answer is compared.
  if (!seriNo.empty()) {
    EXPECT_EQ(birim->Etiket, etiket);
    EXPECT_TRUE(y.Govde.starts_with(basi + etiket + R"(","seriNo":")" + seriNo + R"(","dosyaSistemi":")")) << y.Govde;
  }
  std::string const ortamsiz = ortam("SENVAR_TEST_USB_ORTAMSIZ");
  // The quotes make this a search for the letter as a whole JSON string, so the same characters
  // inside a longer label do not count.
  if (!ortamsiz.empty()) {
    EXPECT_EQ(y.Govde.find("\"" + ortamsiz + "\""), std::string::npos) << y.Govde;
  }
  EXPECT_EQ(y.Govde.find("\"C:\""), std::string::npos) << y.Govde;

  // What a killed upload left goes with the next listing; the upload's key answers once.
  std::ofstream(kok / ".senvar-yukleme-0123456789abcdef-1.tmp") << "yarim";
  EXPECT_EQ(istek("GET", "/usb/nc?surucu=" + surucu).Durum, 200u);
  EXPECT_FALSE(fs::exists(kok / ".senvar-yukleme-0123456789abcdef-1.tmp"));
  // Both rounds send the same key with different bodies. The second gets the first's answer and
  // writes nothing: the content stays "G0 0", and no anahtarli_1.NC appears as it would for a new
  // upload under a taken name.
  for (int i = 0; i < 2; ++i) {
    auto t = istek("POST", "/usb/yaz?surucu=" + surucu + "&ad=anahtarli&istek=anahtar-wine-1", "G0 " + std::to_string(i));
    EXPECT_EQ(t.Govde, "{\"dosya\":\"anahtarli.NC\"}\n");
  }
  EXPECT_EQ(icerik("anahtarli.NC"), "G0 0");
  EXPECT_FALSE(fs::exists(kok / "anahtarli_1.NC"));
  fs::remove(kok / "anahtarli.NC");
}

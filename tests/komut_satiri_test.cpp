// The installer's command line: recording the start-with-Windows choice in the settings file and
// in the start-at-logon entry, read back through the platform layer (the real Run key under Wine).

#include "program/komut_satiri.hpp"

#include "config/config.hpp"
#include "platform/autostart.hpp"
#include "platform/platform.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each row feeds one argument list to the parser and checks both results, so what was understood
// and what was refused are pinned together. A refused argument doesn't erase a choice read before
// it: "--windows-acilis=1" followed by "/S" still gives true, with "/S" reported.
TEST(KomutSatiri, Secenekler) {
  struct Satir {
    // Raw pointers are enough here because the rows hold string literals, which live for the whole
    // run.
    std::vector<char const*> argumanlar;
    std::optional<bool> acilis;
    std::optional<std::string> bilinmeyen;
  };
  // When the option is repeated the last one wins: =0 then =1 gives true. Only the values 0 and 1
  // count; =2 or a missing value leaves the choice unset and hands back the whole argument. An
  // empty argument is reported too, as an empty string, which is not the same as nullopt.
  Satir const satirlar[] = {
      {{}, std::nullopt, std::nullopt},
      {{"--windows-acilis=1"}, true, std::nullopt},
      {{"--windows-acilis=0"}, false, std::nullopt},
      {{"--windows-acilis=0", "--windows-acilis=1"}, true, std::nullopt},
      {{"--windows-acilis=2"}, std::nullopt, "--windows-acilis=2"},
      {{"--windows-acilis"}, std::nullopt, "--windows-acilis"},
      {{"--windows-acilis=1", "/S"}, true, "/S"},
      {{""}, std::nullopt, ""},
  };
  for (auto const& s : satirlar) {
    KomutSatiri const k = komutSatiriniCoz(s.argumanlar);
    // Both sides are optionals, so "not given" and "given as false" stay different results; a
    // parser that defaulted to false would fail the first row.
    EXPECT_EQ(k.WindowsAcilis, s.acilis);
    EXPECT_EQ(k.Bilinmeyen, s.bilinmeyen);
  }
}

TEST(KomutSatiri, YardimVeSurum) {
  struct Satir {
    std::vector<char const*> argumanlar;
    bool yardim, surum;
    std::optional<std::string> bilinmeyen;
  };
  // Matching is exact: other letter case, an added "=1" or a trailing line feed makes the argument
  // unknown. Parsing ends at the first unknown argument, which is why "--yardim" followed by
  // "--help" leaves the help flag false. Known flags add up, so "--version" with "--help" sets
  // both.
  Satir const satirlar[] = {
      {{"--help"}, true, false, std::nullopt},
      {{"-h"}, true, false, std::nullopt},
      {{"/?"}, true, false, std::nullopt},
      {{"--version"}, false, true, std::nullopt},
      {{"--version", "--help"}, true, true, std::nullopt},
      {{"--HELP"}, false, false, "--HELP"},
      {{"--version=1"}, false, false, "--version=1"},
      {{"--help\n"}, false, false, "--help\n"},
      {{"--yardim", "--help"}, false, false, "--yardim"},
  };
  for (auto const& s : satirlar) {
    KomutSatiri const k = komutSatiriniCoz(s.argumanlar);
    // The failure message reads the first argument, so a row in this table must have at least one.
    EXPECT_EQ(k.Yardim, s.yardim) << s.argumanlar[0];
    EXPECT_EQ(k.Surum, s.surum) << s.argumanlar[0];
    EXPECT_EQ(k.Bilinmeyen, s.bilinmeyen) << s.argumanlar[0];
  }
  // SENVAR_SURUM is joined to its neighbours at compile time, so it has to be a string literal
  // macro.
  EXPECT_EQ(surumMetni(), "Senvar Dosya Sunucusu " SENVAR_SURUM "\n");
  std::string const yardim = yardimMetni();
  // rfind with start position 0 can match only at the very beginning, which makes this a prefix
  // check: the help text opens with the version line.
  EXPECT_EQ(yardim.rfind(surumMetni(), 0), 0u);
  for (char const* parca : {"--windows-acilis=1", "--windows-acilis=0", "--help", "--version",
                            "%APPDATA%\\Senvar\\file-server.json", "%LOCALAPPDATA%\\Senvar\\file-server.log"}) {
    EXPECT_NE(yardim.find(parca), std::string::npos) << parca;
  }
}

// Gives each test its own AppData folder and a start without a logon entry. The entry and the
// environment variable live outside the fixture object, so both have to be put back by hand
// afterwards.
class WindowsAcilisiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ortamDegiskeniAyarla("AppData", appData.yol().c_str());
    // The call returns an error that is false on success, so removing an entry that isn't there
    // must count as success. A fatal failure here makes the framework skip the test body.
    ASSERT_FALSE(platform::otomatikBaslatKaldir());
  }
  // Runs before the members are destroyed, so AppData stops pointing at the folder while appData
  // still exists. The removal result is ignored, since there may be no entry left.
  void TearDown() override {
    platform::otomatikBaslatKaldir();
    ortamDegiskeniAyarla("AppData", nullptr);
  }
  // Any read error becomes nullopt, so comparing the result with an expected text simply fails
  // when the file is missing.
  std::optional<std::string> dosya() {
    auto icerik = platform::dosyaOku(appData.alt("Senvar\\file-server.json"));
    return icerik ? std::optional<std::string>(*icerik) : std::nullopt;
  }
  // Two layers are checked: the query itself must succeed, and the value it returns must be
  // present. A failed query therefore also reads as "not registered".
  bool kayitliMi() {
    auto d = platform::otomatikBaslatDegeri();
    return d && d->has_value();
  }
  // The folder has to be made first, because writing a file does not create its parent. The helper
  // returns void because the ASSERT macros need that.
  void dosyaYaz(std::string_view metin) {
    ASSERT_FALSE(platform::klasorOlustur(appData.alt("Senvar")));
    ASSERT_FALSE(platform::dosyaYazAtomik(appData.alt("Senvar\\file-server.json"), metin));
  }

  GeciciKlasor appData;
  LogYakalayici log;
};

// No settings file yet: the defaults are written with the choice, in the file's own form.
TEST_F(WindowsAcilisiTest, DosyaYokkenVarsayilanlarSecimleYazilir) {
  EXPECT_EQ(windowsAcilisiniKaydet(true), cikisTamam);
  Config beklenen = varsayilanConfig();
  beklenen.WindowsAcilis = true;
  // The whole text is compared with configMetni's output, so a difference in layout or in any
  // default fails as well as a wrong choice.
  EXPECT_EQ(dosya(), configMetni(beklenen));
  EXPECT_TRUE(kayitliMi());
  EXPECT_TRUE(log.satirlar().empty());
}

// An existing file keeps every other member; the choice can be taken back.
TEST_F(WindowsAcilisiTest, VarOlanDosyaninDigerUyeleriKalir) {
  // The members are set by position; the last one is the start choice, begun as false so that the
  // first call has something to change.
  Config cfg{"127.0.0.1:8123", "http://127.0.0.1:80", "https://uygulama.example",
             std::vector<std::string>{"D:\\Programlar"}, false};
  dosyaYaz(configMetni(cfg));
  EXPECT_EQ(windowsAcilisiniKaydet(true), cikisTamam);
  cfg.WindowsAcilis = true;
  EXPECT_EQ(dosya(), configMetni(cfg));
  EXPECT_TRUE(kayitliMi());

  // The second call works on the file the first one wrote, so this also shows that the program can
  // read its own output back.
  EXPECT_EQ(windowsAcilisiniKaydet(false), cikisTamam);
  cfg.WindowsAcilis = false;
  EXPECT_EQ(dosya(), configMetni(cfg));
  EXPECT_FALSE(kayitliMi());
}

// A file that cannot be decoded is never overwritten; the entry is still set as asked, and the
// exit code and a log line say what happened.
TEST_F(WindowsAcilisiTest, CozulemeyenDosyaDokunulmadanKalir) {
  // The closing brace is missing, so the text is not valid JSON and decoding must fail.
  dosyaYaz("{\"dinle\": 5");
  EXPECT_EQ(windowsAcilisiniKaydet(true), cikisAyarCozulemedi);
  EXPECT_EQ(dosya(), "{\"dinle\": 5");
  EXPECT_TRUE(kayitliMi());
  auto const mesajlar = log.mesajlar();
  ASSERT_EQ(mesajlar.size(), 1u);
  EXPECT_TRUE(mesajlar[0].starts_with("ayar dosyası okunamadı, dokunulmadı: ")) << mesajlar[0];
}

TEST_F(WindowsAcilisiTest, AppDataYoksaKayitYineYapilir) {
  // Undoes what SetUp set, leaving no place for the settings file. The logon entry doesn't depend
  // on that file, so it must still be made, while the exit code tells a failed write apart from an
  // undecodable file.
  ortamDegiskeniAyarla("AppData", nullptr);
  EXPECT_EQ(windowsAcilisiniKaydet(true), cikisAyarYazilamadi);
  EXPECT_TRUE(kayitliMi());
  auto const mesajlar = log.mesajlar();
  ASSERT_EQ(mesajlar.size(), 1u);
  EXPECT_TRUE(mesajlar[0].starts_with("ayar yazılamadı: ")) << mesajlar[0];
}

}  // namespace

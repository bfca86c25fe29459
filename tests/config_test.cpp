/*
 * Pins how the settings record travels between memory and disk: the exact text configMetni gives,
 * what configOku makes of good and damaged files, and the path configYolu derives. The fixture's
 * tests point AppData at a temporary folder, so configYaz and configOku work on a file the test
 * can inspect and overwrite. A read is judged by three results together: whether a file was there,
 * the error code, and the record, which is the complete default when the file could not be used.
 */
#include "config/config.hpp"

#include "platform/platform.hpp"
#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ConfigDosyasi : public ::testing::Test {
 protected:
  void SetUp() override { ortamDegiskeniAyarla("AppData", klasor.yol().c_str()); }
  // The variable is removed, not put back to its earlier value, so a later test that needs AppData
  // has to set it itself.
  void TearDown() override { ortamDegiskeniAyarla("AppData", nullptr); }

  std::string dosya() const { return klasor.alt("Senvar\\file-server.json"); }
  // Creates the folder first, since the file is written straight through the platform layer and
  // not by configYaz. A failed ASSERT leaves only this helper; the calling test goes on.
  void dosyayaYaz(std::string_view icerik) const {
    ASSERT_FALSE(platform::klasorOlustur(klasor.alt("Senvar")));
    ASSERT_FALSE(platform::dosyaYazAtomik(dosya(), icerik));
  }
  std::string dosyaIcerigi() const {
    auto r = platform::dosyaOku(dosya());
    return r ? *r : "<okunamadı>";
  }

  GeciciKlasor klasor;
};

Config ornekKayit() {
  Config c = varsayilanConfig();
  c.IzinliKoken = "";
  c.Kokler = std::vector<std::string>{"D:\\Projeler"};
  c.WindowsAcilis = true;
  return c;
}

}  // namespace

TEST(ConfigMetni, DosyaBicimiBaytBayt) {
  // Four backslashes in the literal are two in the file, which stand for the single one in the
  // root's path. The keys keep this order, and the text ends at the brace with no line feed.
  EXPECT_EQ(configMetni(ornekKayit()),
            "{\n"
            "  \"dinle\": \"127.0.0.1:7777\",\n"
            "  \"everything\": \"http://127.0.0.1:8888\",\n"
            "  \"izinliKoken\": \"\",\n"
            "  \"kokler\": [\n"
            "    \"D:\\\\Projeler\"\n"
            "  ],\n"
            "  \"windowsAcilis\": true\n"
            "}");
  // An empty list and an absent one must stay apart in the text: [] for the first, null for the
  // second.
  Config bos = ornekKayit();
  bos.Kokler = std::vector<std::string>{};
  EXPECT_NE(configMetni(bos).find("\n  \"kokler\": [],\n"), std::string::npos);
  bos.Kokler.reset();
  EXPECT_NE(configMetni(bos).find("\n  \"kokler\": null,\n"), std::string::npos);
}

TEST(ConfigMetni, VarsayilanlarHerCagridaTaze) {
  Config a = varsayilanConfig();
  EXPECT_EQ(a.Dinle, "127.0.0.1:7777");
  EXPECT_EQ(a.Everything, "http://127.0.0.1:8888");
  EXPECT_TRUE(a.IzinliKoken.starts_with("https://"));
  ASSERT_TRUE(a.Kokler.has_value());
  EXPECT_TRUE(a.Kokler->empty());
  EXPECT_FALSE(a.WindowsAcilis);
  a.Kokler->push_back("x");
  EXPECT_TRUE(varsayilanConfig().Kokler->empty());
}

TEST_F(ConfigDosyasi, IlkCalistirmaVarsayilanlarVeYazma) {
  auto okuma = configOku();
  EXPECT_FALSE(okuma.varMi);
  EXPECT_FALSE(okuma.HataKodu);
  EXPECT_EQ(okuma.Cfg, varsayilanConfig());

  ASSERT_FALSE(configYaz(okuma.Cfg));
  std::string icerik = dosyaIcerigi();
  EXPECT_NE(icerik.find("\"kokler\": [],"), std::string::npos);
  EXPECT_EQ(icerik.back(), '}');

  auto tekrar = configOku();
  EXPECT_TRUE(tekrar.varMi);
  EXPECT_FALSE(tekrar.HataKodu);
  EXPECT_EQ(tekrar.Cfg, varsayilanConfig());
}

TEST_F(ConfigDosyasi, OkumaSonuclari) {
  Config const v = varsayilanConfig();
  struct Satir {
    std::string_view icerik;
    bool hataMi;
    Config beklenen;
  };
  Config yalnizDinle = v;
  yalnizDinle.Dinle = "localhost:9000";
  Config buyukAnahtar = v;
  buyukAnahtar.Kokler = std::vector<std::string>{"C:\\CNC", "E:\\"};
  // null clears the optional root list, whereas for dinle and windowsAcilis it leaves the default
  // standing.
  Config kokYok = v;
  kokYok.Kokler.reset();
  Config sadePort = v;
  sadePort.Dinle = "127.0.0.1:7791";
  Config kacisli = v;
  kacisli.IzinliKoken = "https://a<b>&c";
  kacisli.Kokler = std::vector<std::string>{"D:\\Projeler"};
  Satir const satirlar[] = {
      {"{}", false, v},
      {"null", false, v},
      {" \n{\"dinle\": \"localhost:9000\"} \n", false, yalnizDinle},
      {"{\"KOKLER\": [\"C:\\\\CNC\", \"E:\\\\\"]}", false, buyukAnahtar},
      {"{\"kokler\": null, \"dinle\": null, \"windowsAcilis\": null}", false, kokYok},
      {"{\"izinliKoken\": \"https://a\\u003cb\\u003e\\u0026c\", \"kokler\": [\"D:\\\\Projeler\"], \"bilinmeyen\": 1}",
       false, kacisli},
      // The port as its plain digits, as a save stores it: the Host check compares the text.
      {"{\"dinle\": \"127.0.0.1:+7791\"}", false, sadePort},
      {"{\"dinle\": \"127.0.0.1:07791\"}", false, sadePort},
      {"", true, v},
      {"   \n", true, v},
      {"\xEF\xBB\xBF{}", true, v},
      {"{} {}", true, v},
      {"[]", true, v},
      {"{\"dinle\": 7777}", true, v},
      {"{\"dinle\": \"localhost:9000\", \"windowsAcilis\": \"true\", \"everything\": \"http://x\"}", true, v},
      {"{\"kokler\": [\"C:\\\\\", 5]}", true, v},
      {"{\"dinle\": ", true, v},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(std::string(s.icerik));
    dosyayaYaz(s.icerik);
    auto okuma = configOku();
    EXPECT_TRUE(okuma.varMi);
    EXPECT_EQ(static_cast<bool>(okuma.HataKodu), s.hataMi);
    EXPECT_EQ(okuma.Cfg, s.beklenen);
  }
}

TEST_F(ConfigDosyasi, KacisliMetinlerGidipGelir) {
  Config c = ornekKayit();
  c.IzinliKoken = "https://örnek.com.tr/<ş>&\"\\";
  c.Kokler = std::vector<std::string>{"D:\\Programlar\\Çalışma", "\\\\sunucu\\pay"};
  ASSERT_FALSE(configYaz(c));
  std::string icerik = dosyaIcerigi();
  EXPECT_NE(icerik.find("\\u003cş\\u003e\\u0026\\\"\\\\"), std::string::npos);
  EXPECT_NE(icerik.find("\"D:\\\\Programlar\\\\Çalışma\""), std::string::npos);
  auto okuma = configOku();
  EXPECT_FALSE(okuma.HataKodu);
  EXPECT_EQ(okuma.Cfg, c);
}

TEST_F(ConfigDosyasi, YazmaEskiDosyayiTamDegistirirVeGeciciDosyaBirakmaz) {
  Config c = ornekKayit();
  ASSERT_FALSE(configYaz(c));
  // The second text is shorter than the first, so leftovers of the old file would show in the
  // comparison below.
  c.Kokler = std::vector<std::string>{};
  c.Dinle = "127.0.0.1:8000";
  ASSERT_FALSE(configYaz(c));
  EXPECT_EQ(dosyaIcerigi(), configMetni(c));
  // The bytes are handed on as UTF-8, because std::filesystem::path would read a plain string in
  // the ANSI code page on Windows.
  std::u8string u8(klasor.yol().begin(), klasor.yol().end());
  int adet = 0;
  for (auto const& girdi : std::filesystem::directory_iterator(std::filesystem::path(u8) / "Senvar")) {
    EXPECT_TRUE(girdi.path().filename() == std::filesystem::path(u8"file-server.json"));
    ++adet;
  }
  EXPECT_EQ(adet, 1);
}

TEST_F(ConfigDosyasi, SondakiAyiriciCiftlenmez) {
  std::string sonuEgik = klasor.yol() + "\\";
  ortamDegiskeniAyarla("AppData", sonuEgik.c_str());
  auto yol = configYolu();
  ASSERT_TRUE(yol);
  EXPECT_EQ(yol->find("\\\\"), std::string::npos) << *yol;
  EXPECT_TRUE(yol->ends_with("\\Senvar\\file-server.json")) << *yol;
}

TEST(ConfigAppData, TanimsizOlunca) {
  // Without AppData there is no path, and the same error has to come out of all three functions
  // while the read still hands back the defaults.
  ortamDegiskeniAyarla("AppData", nullptr);
  auto yol = configYolu();
  ASSERT_FALSE(yol);
  EXPECT_EQ(platform::hataMetni(yol.error()), "%AppData% is not defined");
  auto okuma = configOku();
  EXPECT_FALSE(okuma.varMi);
  EXPECT_EQ(platform::hataMetni(okuma.HataKodu), "%AppData% is not defined");
  EXPECT_EQ(okuma.Cfg, varsayilanConfig());
  EXPECT_EQ(platform::hataMetni(configYaz(okuma.Cfg)), "%AppData% is not defined");
}

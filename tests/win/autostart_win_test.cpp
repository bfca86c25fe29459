// The start-at-logon entry in the real registry: the bytes, type and length that Windows keeps.

#include "config/autostart.hpp"

#include "platform/autostart.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr wchar_t runYolu[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t degerAdi[] = L"SenvarDosyaSunucusu";

struct HamDeger {
  DWORD Tur = 0;
  std::vector<BYTE> Veri;  // as stored, with the length Windows reports
};

/// The value as RegQueryValueExW reports it; nothing when the key or the value is missing.
std::optional<HamDeger> hamOku() {
  HKEY anahtar = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, runYolu, 0, KEY_QUERY_VALUE, &anahtar) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  HamDeger d;
  DWORD boyut = 0;
  LSTATUS durum = RegQueryValueExW(anahtar, degerAdi, nullptr, &d.Tur, nullptr, &boyut);
  if (durum == ERROR_SUCCESS) {
    d.Veri.resize(boyut);
    durum = RegQueryValueExW(anahtar, degerAdi, nullptr, &d.Tur, d.Veri.data(), &boyut);
    d.Veri.resize(boyut);
  }
  RegCloseKey(anahtar);
  if (durum != ERROR_SUCCESS) return std::nullopt;
  return d;
}

bool runAnahtariVarMi() {
  HKEY anahtar = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, runYolu, 0, KEY_QUERY_VALUE, &anahtar) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(anahtar);
  return true;
}

void yabanciDegerYaz(std::wstring const& veri, DWORD tur) {
  HKEY anahtar = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, runYolu, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &anahtar, nullptr),
            ERROR_SUCCESS);
  LSTATUS const durum = RegSetValueExW(anahtar, degerAdi, 0, tur, reinterpret_cast<BYTE const*>(veri.c_str()),
                                       static_cast<DWORD>((veri.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(anahtar);
  ASSERT_EQ(durum, ERROR_SUCCESS);
}

/// The bytes a REG_SZ value holds for `metin`: UTF-16LE with the terminating NUL.
std::vector<BYTE> utf16Baytlari(std::wstring const& metin) {
  std::vector<BYTE> baytlar;
  for (wchar_t c : metin) {
    baytlar.push_back(static_cast<BYTE>(c & 0xFF));
    baytlar.push_back(static_cast<BYTE>(c >> 8));
  }
  baytlar.push_back(0);
  baytlar.push_back(0);
  return baytlar;
}

std::wstring programYolu() {
  std::wstring yol(32768, L'\0');
  DWORD const n = GetModuleFileNameW(nullptr, yol.data(), static_cast<DWORD>(yol.size()));
  yol.resize(n);
  return yol;
}

TEST(OtomatikBaslatWin, RegSzOlarakTirnakliYol) {
  std::wstring const yol = programYolu();
  ASSERT_FALSE(yol.empty());
  ASSERT_FALSE(otomatikBaslatAyarla(true));

  auto const d = hamOku();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->Tur, static_cast<DWORD>(REG_SZ));
  std::wstring const beklenen = L"\"" + yol + L"\"";
  EXPECT_EQ(d->Veri, utf16Baytlari(beklenen));
  EXPECT_EQ(d->Veri.size(), (beklenen.size() + 1) * sizeof(wchar_t));  // the NUL is counted
  // The platform layer reads the same text back, as UTF-8.
  auto const okunan = platform::otomatikBaslatDegeri();
  ASSERT_TRUE(okunan);
  auto const yol8 = platform::calisanProgramYolu();
  ASSERT_TRUE(yol8);
  EXPECT_EQ(*okunan, "\"" + *yol8 + "\"");

  ASSERT_FALSE(otomatikBaslatAyarla(false));
  EXPECT_FALSE(hamOku().has_value());
}

TEST(OtomatikBaslatWin, YabanciDegerUzerineYazilirVeSilinir) {
  ASSERT_NO_FATAL_FAILURE(yabanciDegerYaz(L"C:\\Baska\\program.exe /arka", REG_EXPAND_SZ));
  // A value of another type is not taken for the entry's text.
  EXPECT_FALSE(platform::otomatikBaslatDegeri());

  ASSERT_FALSE(otomatikBaslatAyarla(true));
  auto const d = hamOku();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->Tur, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(d->Veri, utf16Baytlari(L"\"" + programYolu() + L"\""));

  ASSERT_NO_FATAL_FAILURE(yabanciDegerYaz(L"\"C:\\Eski\\yer.exe\"", REG_SZ));
  ASSERT_FALSE(otomatikBaslatAyarla(false));
  EXPECT_FALSE(hamOku().has_value());
}

TEST(OtomatikBaslatWin, KaldirmakEksikRunAnahtariniOlusturur) {
  // Only this test's own state is set up: the Run key goes away with every value in it.
  LSTATUS const silme = RegDeleteTreeW(HKEY_CURRENT_USER, runYolu);
  ASSERT_TRUE(silme == ERROR_SUCCESS || silme == ERROR_FILE_NOT_FOUND) << silme;
  ASSERT_FALSE(runAnahtariVarMi());

  auto const hata = otomatikBaslatAyarla(false);
  EXPECT_FALSE(hata) << platform::hataMetni(hata);
  EXPECT_TRUE(runAnahtariVarMi());
  EXPECT_FALSE(hamOku().has_value());

  // Reading never creates the key.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, runYolu), ERROR_SUCCESS);
  auto const okunan = platform::otomatikBaslatDegeri();
  ASSERT_TRUE(okunan);
  EXPECT_EQ(*okunan, std::nullopt);
  EXPECT_FALSE(runAnahtariVarMi());
  ASSERT_FALSE(otomatikBaslatAyarla(false));
}

constexpr wchar_t onayYolu[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

/// The StartupApproved mark as stored, or nothing.
std::optional<std::vector<BYTE>> isaretOku() {
  HKEY anahtar = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, onayYolu, 0, KEY_QUERY_VALUE, &anahtar) != ERROR_SUCCESS) return std::nullopt;
  std::vector<BYTE> veri(64);
  DWORD tur = 0, boyut = static_cast<DWORD>(veri.size());
  LSTATUS const durum = RegQueryValueExW(anahtar, degerAdi, nullptr, &tur, veri.data(), &boyut);
  RegCloseKey(anahtar);
  if (durum != ERROR_SUCCESS) return std::nullopt;
  veri.resize(boyut);
  return veri;
}

void isaretYaz(DWORD tur, std::vector<BYTE> const& veri) {
  HKEY anahtar = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, onayYolu, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &anahtar, nullptr),
            ERROR_SUCCESS);
  LSTATUS const durum = RegSetValueExW(anahtar, degerAdi, 0, tur, veri.data(), static_cast<DWORD>(veri.size()));
  RegCloseKey(anahtar);
  ASSERT_EQ(durum, ERROR_SUCCESS);
}

// Task Manager's "Disable" leaves a mark that makes Windows skip the Run value: ticking the box
// (and the installer's choice, which goes the same way) clears it; an enabled mark stays as it is.
TEST(OtomatikBaslatWin, DevreDisiIsaretiKaldirilir) {
  // 12 bytes: the flag, three zero bytes, a FILETIME.
  std::vector<BYTE> const zaman = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0x01};
  auto isaret = [&](BYTE bayrak) {
    std::vector<BYTE> v(4 + zaman.size());
    v[0] = bayrak;
    std::ranges::copy(zaman, v.begin() + 4);
    return v;
  };
  struct Satir {
    DWORD tur;
    std::vector<BYTE> veri;
    bool kalir;
  };
  Satir const satirlar[] = {
      {REG_BINARY, isaret(0x03), false},
      {REG_BINARY, isaret(0x07), false},
      {REG_BINARY, isaret(0x02), true},
      {REG_BINARY, isaret(0x06), true},
      {REG_BINARY, {0x03}, false},
      {REG_BINARY, {}, false},
      {REG_DWORD, {0x03, 0, 0, 0}, false},
      {REG_DWORD, {0x02, 0, 0, 0}, false},
  };
  for (auto const& s : satirlar) {
    isaretYaz(s.tur, s.veri);
    auto const hata = otomatikBaslatAyarla(true);
    EXPECT_FALSE(hata) << platform::hataMetni(hata);
    auto const kalan = isaretOku();
    if (s.kalir) {
      EXPECT_EQ(kalan, s.veri) << int(s.veri[0]);
    } else {
      EXPECT_EQ(kalan, std::nullopt) << (s.veri.empty() ? -1 : int(s.veri[0]));
    }
    EXPECT_TRUE(hamOku().has_value());
  }
  // Unticking leaves a mark alone: Windows has no Run value left to skip.
  isaretYaz(REG_BINARY, isaret(0x03));
  ASSERT_FALSE(otomatikBaslatAyarla(false));
  EXPECT_EQ(isaretOku(), isaret(0x03));

  // Without the key, registering creates nothing there.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, onayYolu), ERROR_SUCCESS);
  ASSERT_FALSE(otomatikBaslatAyarla(true));
  HKEY anahtar = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, onayYolu, 0, KEY_QUERY_VALUE, &anahtar), ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(otomatikBaslatAyarla(false));
}

}  // namespace

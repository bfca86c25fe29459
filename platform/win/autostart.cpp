#include "platform/autostart.hpp"

#include "platform/win/genis.hpp"

#include <utility>

namespace platform {

namespace {

constexpr wchar_t runAnahtari[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Task Manager's "Disable" of a startup entry: a value of the Run value's name here, REG_BINARY of
// 12 bytes, a flag byte (2 or 6 enabled, 3 or 7 disabled: bit 0 set) and three zero bytes, then the
// FILETIME of the change. Windows skips a Run value that this marks disabled.
constexpr wchar_t onayAnahtari[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr wchar_t degerAdi[] = L"SenvarDosyaSunucusu";  // otomatikBaslatDegerAdi

// Longer than any path Windows can name (32767 characters with the \\?\ prefix).
constexpr DWORD enUzunYol = 65536;

/// Registry functions return their error instead of setting the last error.
error_code kayitHatasi(LSTATUS durum) { return error_code(static_cast<int>(durum), boost::system::system_category()); }

/// An open registry key, closed on every way out; the result of closing changes nothing.
class Anahtar {
 public:
  Anahtar() = default;
  Anahtar(Anahtar const&) = delete;
  Anahtar& operator=(Anahtar const&) = delete;
  ~Anahtar() {
    if (h_) RegCloseKey(h_);
  }
  HKEY al() const { return h_; }
  HKEY* adres() { return &h_; }

 private:
  HKEY h_ = nullptr;
};

/// Opens the current user's Run key for reading and changing values, creating it when missing.
error_code runAnahtariniAc(Anahtar& anahtar) {
  LSTATUS const durum = RegCreateKeyExW(HKEY_CURRENT_USER, runAnahtari, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, anahtar.adres(), nullptr);
  return durum == ERROR_SUCCESS ? error_code() : kayitHatasi(durum);
}

/// The running executable's path as the system reports it, in UTF-16.
result<std::wstring> programYolu16() {
  // GetModuleFileNameW cuts a long path to the buffer and then fills it completely, so a
  // full buffer means: try again with a larger one.
  std::wstring yol(MAX_PATH, L'\0');
  for (;;) {
    DWORD const n = GetModuleFileNameW(nullptr, yol.data(), static_cast<DWORD>(yol.size()));
    if (n == 0) return win::sonHata();
    if (n < yol.size()) {
      yol.resize(n);
      return yol;
    }
    if (yol.size() >= enUzunYol) {
      return error_code(ERROR_INSUFFICIENT_BUFFER, boost::system::system_category());
    }
    yol.resize(yol.size() * 2);
  }
}

/// Removes a mark that disables the entry, so that the user's last choice (the ticked box, the
/// installer's choice) is the one Windows follows; an enabled mark stays. Absence means enabled.
error_code devreDisiIsaretiniKaldir() {
  Anahtar anahtar;
  LSTATUS durum = RegOpenKeyExW(HKEY_CURRENT_USER, onayAnahtari, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, anahtar.adres());
  if (durum == ERROR_FILE_NOT_FOUND) return {};
  if (durum != ERROR_SUCCESS) return kayitHatasi(durum);
  BYTE veri[64]{};
  DWORD tur = 0, boyut = sizeof veri;
  durum = RegQueryValueExW(anahtar.al(), degerAdi, nullptr, &tur, veri, &boyut);
  if (durum == ERROR_FILE_NOT_FOUND) return {};
  // A value of another form than Windows writes cannot be read as enabled: it goes too.
  bool const acikMi = durum == ERROR_SUCCESS && tur == REG_BINARY && boyut >= 1 && (veri[0] & 1) == 0;
  if (acikMi) return {};
  durum = RegDeleteValueW(anahtar.al(), degerAdi);
  if (durum == ERROR_SUCCESS || durum == ERROR_FILE_NOT_FOUND) return {};
  return kayitHatasi(durum);
}

}  // namespace

result<std::string> calisanProgramYolu() {
  auto yol = programYolu16();
  if (!yol) return yol.error();
  return win::dar(*yol);
}

error_code otomatikBaslatKaydet() {
  Anahtar anahtar;
  if (auto hata = runAnahtariniAc(anahtar)) return hata;
  auto yol = programYolu16();
  if (!yol) return yol.error();
  // Quoted even without blanks, so that Windows never splits the path into program and arguments.
  std::wstring const veri = L"\"" + *yol + L"\"";
  DWORD const boyut = static_cast<DWORD>((veri.size() + 1) * sizeof(wchar_t));  // NUL counted
  LSTATUS const durum =
      RegSetValueExW(anahtar.al(), degerAdi, 0, REG_SZ, reinterpret_cast<BYTE const*>(veri.c_str()), boyut);
  if (durum != ERROR_SUCCESS) return kayitHatasi(durum);
  return devreDisiIsaretiniKaldir();
}

error_code otomatikBaslatKaldir() {
  Anahtar anahtar;
  if (auto hata = runAnahtariniAc(anahtar)) return hata;
  LSTATUS const durum = RegDeleteValueW(anahtar.al(), degerAdi);
  if (durum == ERROR_SUCCESS || durum == ERROR_FILE_NOT_FOUND) return {};
  return kayitHatasi(durum);
}

result<std::optional<std::string>> otomatikBaslatDegeri() {
  // Reading must not create the key, so it is only opened here.
  Anahtar anahtar;
  LSTATUS durum = RegOpenKeyExW(HKEY_CURRENT_USER, runAnahtari, 0, KEY_QUERY_VALUE, anahtar.adres());
  if (durum == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
  if (durum != ERROR_SUCCESS) return kayitHatasi(durum);

  std::wstring veri;
  DWORD tur = 0;
  DWORD boyut = 0;
  // The value may grow between asking for its size and reading it; ask again until it fits.
  for (;;) {
    durum = RegQueryValueExW(anahtar.al(), degerAdi, nullptr, &tur, nullptr, &boyut);
    if (durum == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
    if (durum != ERROR_SUCCESS) return kayitHatasi(durum);
    veri.assign(boyut / sizeof(wchar_t) + 1, L'\0');
    DWORD okunan = static_cast<DWORD>(veri.size() * sizeof(wchar_t));
    durum = RegQueryValueExW(anahtar.al(), degerAdi, nullptr, &tur, reinterpret_cast<BYTE*>(veri.data()), &okunan);
    if (durum == ERROR_MORE_DATA) continue;
    if (durum == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
    if (durum != ERROR_SUCCESS) return kayitHatasi(durum);
    veri.resize(okunan / sizeof(wchar_t));
    break;
  }
  if (tur != REG_SZ) return error_code(ERROR_DATATYPE_MISMATCH, boost::system::system_category());
  // The stored length counts the terminating NUL; data written without one is taken as it is.
  if (!veri.empty() && veri.back() == L'\0') veri.pop_back();
  return std::optional<std::string>(win::dar(veri));
}

}  // namespace platform

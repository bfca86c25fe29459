/*
 * Converts text between UTF-8 and UTF-16 for the Win32 calls and shapes long paths. yolGenis runs
 * yolGenisAynen, which refuses a NUL and converts through genis, and then lets uzunYolBicimi add
 * the long prefix where it is needed. Conversion to UTF-16 reports errors, while dar answers a
 * failure with an empty string.
 */
#include "platform/win/genis.hpp"

#include <climits>

namespace platform::win {

// Call this right after the failing call, since another Win32 call may overwrite the thread's last
// error.
error_code sonHata() { return error_code(static_cast<int>(GetLastError()), boost::system::system_category()); }

result<std::wstring> genis(std::string_view metin) {
  std::wstring sonuc;
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (metin.empty()) return sonuc;
  if (metin.size() > INT_MAX) return error_code(ERROR_INVALID_PARAMETER, boost::system::system_category());
  int const boy = static_cast<int>(metin.size());
  // Strict conversion: a malformed path must fail rather than name some other file.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, metin.data(), boy, nullptr, 0);
  if (n == 0) return sonHata();
  sonuc.resize(static_cast<std::size_t>(n));
  n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, metin.data(), boy, sonuc.data(), n);
  if (n == 0) return sonHata();
  sonuc.resize(static_cast<std::size_t>(n));
  return sonuc;
}

std::wstring uzunYolBicimi(std::wstring yol) {
  // CreateDirectoryW stops 12 characters short of MAX_PATH, so the long form begins there.
  constexpr std::size_t sinir = MAX_PATH - 12;
  if (yol.size() < sinir) return yol;
  // The system does not turn "/" into "\" behind the long prefix, so it is done here.
  for (auto& c : yol) {
    if (c == L'/') c = L'\\';
  }
  bool const surucuMu = yol.size() >= 3 && yol[1] == L':' && yol[2] == L'\\' &&
                        ((yol[0] >= L'A' && yol[0] <= L'Z') || (yol[0] >= L'a' && yol[0] <= L'z'));
  if (surucuMu) return L"\\\\?\\" + yol;
  bool const uncMu = yol.starts_with(L"\\\\") && yol.size() > 2 && yol[2] != L'?' && yol[2] != L'.';
  // substr(1) drops one of the two leading backslashes: "\\srv\pay" gives "\\?\UNC\srv\pay".
  if (uncMu) return L"\\\\?\\UNC" + yol.substr(1);
  return yol;
}

result<std::wstring> yolGenisAynen(std::string_view yol) {
  if (yol.find('\0') != std::string_view::npos) return error_code(ERROR_INVALID_NAME, boost::system::system_category());
  return genis(yol);
}

result<std::wstring> yolGenis(std::string_view yol) {
  auto yol16 = yolGenisAynen(yol);
  if (!yol16) return yol16;
  return uzunYolBicimi(std::move(*yol16));
}

std::string dar(std::wstring_view metin) {
  std::string sonuc;
  if (metin.empty() || metin.size() > INT_MAX) return sonuc;
  int const boy = static_cast<int>(metin.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, metin.data(), boy, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return sonuc;
  sonuc.resize(static_cast<std::size_t>(n));
  n = WideCharToMultiByte(CP_UTF8, 0, metin.data(), boy, sonuc.data(), n, nullptr, nullptr);
  sonuc.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return sonuc;
}

error_code CekirdekTutamaci::kapat() {
  if (!gecerliMi()) return {};
  // The handle leaves t_ before it is closed, so its owner does not close it a second time, even
  // on failure.
  if (!CloseHandle(reinterpret_cast<HANDLE>(t_.birak()))) return sonHata();
  return {};
}

}  // namespace platform::win

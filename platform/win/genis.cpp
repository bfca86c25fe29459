#include "platform/win/genis.hpp"

#include <climits>

namespace platform::win {

error_code sonHata() {
  return error_code(static_cast<int>(GetLastError()), boost::system::system_category());
}

result<std::wstring> genis(std::string_view metin) {
  std::wstring sonuc;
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

error_code Tutamac::kapat() {
  error_code hata;
  if (gecerliMi() && !CloseHandle(h_)) hata = sonHata();
  h_ = INVALID_HANDLE_VALUE;
  return hata;
}

}  // namespace platform::win

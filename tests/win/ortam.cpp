#include "yardimci.hpp"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {
std::wstring genis(char const* metin) {
  int n = MultiByteToWideChar(CP_UTF8, 0, metin, -1, nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, metin, -1, w.data(), n);
  return w;
}
}  // namespace

void ortamDegiskeniAyarla(char const* ad, char const* deger) {
  std::wstring a = genis(ad);
  std::wstring d = deger ? genis(deger) : std::wstring();
  SetEnvironmentVariableW(a.c_str(), deger ? d.c_str() : nullptr);
  _wputenv_s(a.c_str(), d.c_str());
}

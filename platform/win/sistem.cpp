#include "platform/platform.hpp"

#include "platform/win/genis.hpp"

#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>

namespace platform {

using win::dar;
using win::genis;
using win::sonHata;

std::string ortamDegiskeni(std::string_view ad) {
  auto ad16 = genis(ad);
  if (!ad16 || ad16->empty()) return {};
  std::wstring deger(256, L'\0');
  // The value may change between the two calls; ask again until it fits.
  for (;;) {
    DWORD const n = GetEnvironmentVariableW(ad16->c_str(), deger.data(), static_cast<DWORD>(deger.size()));
    if (n == 0) return {};
    if (n < deger.size()) {
      deger.resize(n);
      return dar(deger);
    }
    deger.resize(n);
  }
}

error_code guvenliRastgele(std::span<unsigned char> hedef) {
  while (!hedef.empty()) {
    ULONG const parca = static_cast<ULONG>(std::min<std::size_t>(hedef.size(), 1u << 30));
    NTSTATUS const durum = BCryptGenRandom(nullptr, hedef.data(), parca, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(durum)) {
      return error_code(static_cast<int>(RtlNtStatusToDosError(durum)), boost::system::system_category());
    }
    hedef = hedef.subspan(parca);
  }
  return {};
}

std::string hataMetni(error_code hata) {
  if (hata.category() != boost::system::system_category()) return hata.message();
  // US English first, as the texts are the same on every installation; then the user's language;
  // a code the system has no text for is named by its number.
  DWORD const bayraklar = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t* metin = nullptr;
  DWORD n = 0;
  for (DWORD dil : {static_cast<DWORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), DWORD{0}}) {
    n = FormatMessageW(bayraklar, nullptr, static_cast<DWORD>(hata.value()), dil, reinterpret_cast<wchar_t*>(&metin), 0,
                       nullptr);
    if (n != 0 && metin != nullptr) break;
    if (metin) LocalFree(metin);
    metin = nullptr;
  }
  if (n == 0 || metin == nullptr) return "winapi error #" + std::to_string(static_cast<DWORD>(hata.value()));
  // System messages end in CR LF (some in a blank too); the final dot is part of the sentence.
  std::wstring_view v(metin, n);
  while (!v.empty() && (v.back() == L'\r' || v.back() == L'\n' || v.back() == L' ')) {
    v.remove_suffix(1);
  }
  std::string sonuc = dar(v);
  LocalFree(metin);
  return sonuc;
}

std::tm yerelZaman(std::time_t an) {
  std::tm sonuc{};
  localtime_s(&sonuc, &an);
  return sonuc;
}

void hataModunuAyarla() {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // WerSetFlags is looked up at run time: older systems and Wine may lack it.
  if (HMODULE k32 = GetModuleHandleW(L"kernel32.dll")) {
    if (FARPROC p = GetProcAddress(k32, "WerSetFlags")) {
      using WerSetFlagsTuru = HRESULT(WINAPI*)(DWORD);
      auto const werSetFlags = reinterpret_cast<WerSetFlagsTuru>(reinterpret_cast<void*>(p));
      werSetFlags(0x20);  // WER_FAULT_REPORTING_NO_UI
    }
  }
}

namespace {

// Writes to a console as UTF-16, to a file or a pipe the bytes as they are.
void tutamacaYaz(HANDLE cikti, std::string_view metin) {
  DWORD kip = 0;
  if (GetConsoleMode(cikti, &kip)) {
    auto metin16 = genis(metin);
    DWORD yazilan = 0;
    if (metin16) WriteConsoleW(cikti, metin16->data(), static_cast<DWORD>(metin16->size()), &yazilan, nullptr);
    return;
  }
  while (!metin.empty()) {
    DWORD yazilan = 0;
    if (!WriteFile(cikti, metin.data(), static_cast<DWORD>(metin.size()), &yazilan, nullptr) || yazilan == 0) return;
    metin.remove_prefix(yazilan);
  }
}

}  // namespace

void ciktiYaz(std::string_view metin) {
  HANDLE const cikti = GetStdHandle(STD_OUTPUT_HANDLE);
  if (cikti != nullptr && cikti != INVALID_HANDLE_VALUE && GetFileType(cikti) != FILE_TYPE_UNKNOWN) {
    return tutamacaYaz(cikti, metin);
  }
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  HANDLE const konsol =
      CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (konsol == INVALID_HANDLE_VALUE) return;
  tutamacaYaz(konsol, metin);
  CloseHandle(konsol);
}

void cikisHazirla() {
  // A thread gets its message queue on its first call of this kind; a WM_QUIT posted to the
  // thread before that would be refused, and the request lost.
  MSG mesaj;
  PeekMessageW(&mesaj, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

void cikisBekle() {
  MSG mesaj;
  // GetMessageW answers 0 for WM_QUIT and -1 on a failure that would only repeat.
  while (GetMessageW(&mesaj, nullptr, 0, 0) > 0) {
    TranslateMessage(&mesaj);
    DispatchMessageW(&mesaj);
  }
}

namespace {

// Appends one argument to a command line the way the C runtime's argv parsing reads it back:
// quoted when it holds blanks or quotes, with the backslashes before a quote doubled.
void argumanEkle(std::wstring& satir, std::wstring_view arg) {
  if (!satir.empty()) satir += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    satir += arg;
    return;
  }
  satir += L'"';
  std::size_t egikCizgi = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++egikCizgi;
      continue;
    }
    satir.append(c == L'"' ? egikCizgi * 2 + 1 : egikCizgi, L'\\');
    egikCizgi = 0;
    satir += c;
  }
  satir.append(egikCizgi * 2, L'\\');
  satir += L'"';
}

}  // namespace

void adresAc(std::string const& adres) {
  auto adres16 = genis(adres);
  if (!adres16) return;
  // rundll32 from the system folder by its full path: the search path begins with the program's
  // own folder, which the user can write to, and a rundll32.exe planted there would run instead.
  std::wstring sistem(MAX_PATH, L'\0');
  UINT const n = GetSystemDirectoryW(sistem.data(), static_cast<UINT>(sistem.size()));
  if (n == 0 || n >= sistem.size()) return;
  sistem.resize(n);
  std::wstring const rundll32 = sistem + L"\\rundll32.exe";
  std::wstring satir;
  argumanEkle(satir, rundll32);
  argumanEkle(satir, L"url.dll,FileProtocolHandler");
  argumanEkle(satir, *adres16);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Started held, so that it may take the foreground before it runs: the browser it starts then
  // comes to the front instead of flashing in the taskbar. No handles are inherited, and nothing
  // waits for the browser. The error mode set for this process (no critical-error boxes) is not
  // handed on: rundll32, and the browser it starts, get the system's default.
  DWORD const bayraklar = CREATE_SUSPENDED | CREATE_DEFAULT_ERROR_MODE;
  if (CreateProcessW(rundll32.c_str(), satir.data(), nullptr, nullptr, FALSE, bayraklar, nullptr, nullptr, &si, &pi)) {
    AllowSetForegroundWindow(pi.dwProcessId);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

}  // namespace platform

/*
 * Queries drives and volumes, lists folders, and creates, writes, moves and deletes files through
 * Win32. Paths are converted with yolGenisAynen, so none gets the long-path prefix here. A new
 * file comes from yeniDosyaOlustur, is filled by yaz and must be closed by kapat before dosyaTasi
 * can rename it. Moving and deleting each wrap a single-try helper in kilitGecinceDene, which uses
 * gecicideKilitliMi to tell passing locks from other errors.
 */
#include "platform/surucu.hpp"

#include "platform/win/genis.hpp"
#include "platform/yeniden_dene.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

using win::dar;
using win::yolGenisAynen;
using win::sonHata;

namespace {

error_code sistemHatasi(DWORD kod) { return error_code(static_cast<int>(kod), boost::system::system_category()); }

using GetDriveTypeWTuru = UINT(WINAPI*)(LPCWSTR);

// Loaded once for the process's life, as the program has always asked kernel32 for it at run time.
GetDriveTypeWTuru procGetDriveType() {
  static std::once_flag bir;
  static GetDriveTypeWTuru proc = nullptr;
  std::call_once(bir, [] {
    // The module is not released again, so the stored pointer stays valid; if loading fails, proc
    // stays null and surucuTuru answers DRIVE_UNKNOWN.
    HMODULE kernel32 = LoadLibraryW(L"kernel32.dll");
    if (kernel32)
      proc = reinterpret_cast<GetDriveTypeWTuru>(reinterpret_cast<void*>(GetProcAddress(kernel32, "GetDriveTypeW")));
  });
  return proc;
}

HANDLE tutamacOf(std::intptr_t t) { return reinterpret_cast<HANDLE>(t); }

}  // namespace

unsigned surucuTuru(std::string const& kok) {
  auto kok16 = yolGenisAynen(kok);
  if (!kok16) return DRIVE_UNKNOWN;
  auto proc = procGetDriveType();
  if (!proc) return DRIVE_UNKNOWN;
  return proc(kok16->c_str());
}

result<SurucuAlani> surucuAlani(std::string const& kok) {
  auto kok16 = yolGenisAynen(kok);
  if (!kok16) return kok16.error();
  ULARGE_INTEGER bos{}, toplam{};
  // The first figure is the space available to the calling user, which a disk quota can make
  // smaller than the volume's free space.
  if (!GetDiskFreeSpaceExW(kok16->c_str(), &bos, &toplam, nullptr)) return sonHata();
  return SurucuAlani{bos.QuadPart, toplam.QuadPart};
}

result<BirimBilgisi> birimBilgisi(std::string const& kok) {
  auto kok16 = yolGenisAynen(kok);
  if (!kok16) return kok16.error();
  std::array<wchar_t, MAX_PATH + 1> etiket{}, dosyaSistemi{};
  DWORD seri = 0;
  // GetVolumeInformationW expects the root with its trailing backslash, and nothing here adds one.
  if (!GetVolumeInformationW(kok16->c_str(), etiket.data(), static_cast<DWORD>(etiket.size()), &seri, nullptr,
                             nullptr, dosyaSistemi.data(), static_cast<DWORD>(dosyaSistemi.size()))) {
    return sonHata();
  }
  return BirimBilgisi{dar(etiket.data()), seri, dar(dosyaSistemi.data())};
}

// The category is compared first, because the same number means something else in another
// category.
bool yerYokMu(error_code hata) {
  return hata.category() == boost::system::system_category() &&
         (hata.value() == ERROR_DISK_FULL || hata.value() == ERROR_HANDLE_DISK_FULL);
}

result<std::vector<KlasorGirdisi>> klasorListele(std::string const& yol) {
  auto yol16 = yolGenisAynen(yol);
  if (!yol16) return yol16.error();
  std::wstring desen = *yol16;
  // "C:\veri" becomes "C:\veri\*", while "C:" becomes "C:*", which lists the drive's current
  // folder and not its root.
  if (desen.empty() || (desen.back() != L'\\' && desen.back() != L'/' && desen.back() != L':')) desen += L'\\';
  desen += L'*';
  WIN32_FIND_DATAW veri{};
  // The basic level leaves out the short 8.3 names, which are not used here.
  HANDLE arama = FindFirstFileExW(desen.c_str(), FindExInfoBasic, &veri, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
  std::vector<KlasorGirdisi> girdiler;
  if (arama == INVALID_HANDLE_VALUE) {
    // A root folder without any entry answers "file not found".
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return girdiler;
    return sonHata();
  }
  error_code hata;
  for (;;) {
    std::wstring_view ad = veri.cFileName;
    if (ad != L"." && ad != L"..") {
      KlasorGirdisi g;
      g.Ad = dar(ad);
      g.KlasorMu = (veri.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
      if (!g.KlasorMu) g.Boyut = (std::uint64_t{veri.nFileSizeHigh} << 32) | veri.nFileSizeLow;
      girdiler.push_back(std::move(g));
    }
    if (!FindNextFileW(arama, &veri)) {
      // The error is kept before FindClose can overwrite it; the search is still closed, and the
      // entries gathered so far are then dropped.
      if (GetLastError() != ERROR_NO_MORE_FILES) hata = sonHata();
      break;
    }
  }
  FindClose(arama);
  if (hata) return hata;
  return girdiler;
}

error_code YazmaDosyasi::yaz(std::string_view veri) {
  if (!acikMi()) return sistemHatasi(ERROR_INVALID_HANDLE);
  while (!veri.empty()) {
    // WriteFile takes a 32-bit length, so the data goes out in parts of at most 1 GiB: 2.5 GiB
    // takes at least three rounds.
    DWORD const parca = static_cast<DWORD>(std::min<std::size_t>(veri.size(), 1u << 30));
    DWORD yazilan = 0;
    if (!WriteFile(tutamacOf(tutamac_.deger()), veri.data(), parca, &yazilan, nullptr)) return sonHata();
    // A successful write of zero bytes would otherwise repeat this loop forever.
    if (yazilan == 0) return sistemHatasi(ERROR_WRITE_FAULT);
    veri.remove_prefix(yazilan);
  }
  return {};
}

// Closing a file that is not open succeeds, so a second call does no harm.
error_code YazmaDosyasi::kapat() {
  if (!acikMi()) return {};
  HANDLE h = tutamacOf(tutamac_.birak());
  // A stick may be pulled right after the answer: the bytes must be on it before success.
  error_code hata;
  if (!FlushFileBuffers(h)) hata = sonHata();
  // CloseHandle stands first in the condition so that it runs even after a failed flush; the flush
  // error, being the earlier one, is the one reported.
  if (!CloseHandle(h) && !hata) hata = sonHata();
  return hata;
}

result<YazmaDosyasi> yeniDosyaOlustur(std::string const& yol, bool gizli) {
  auto yol16 = yolGenisAynen(yol);
  if (!yol16) return yol16.error();
  // CREATE_NEW fails if the name is taken, with an error varMi recognises. While the handle is
  // open others may read the file, but not write, rename or delete it.
  HANDLE h = CreateFileW(yol16->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         gizli ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sonHata();
  YazmaDosyasi d;
  d.tutamac_ = Tutamac(reinterpret_cast<std::intptr_t>(h));
  return d;
}

// CreateFileW with CREATE_NEW reports the first code, and a move onto an existing name reports the
// second.
bool varMi(error_code hata) {
  return hata.category() == boost::system::system_category() &&
         (hata.value() == ERROR_FILE_EXISTS || hata.value() == ERROR_ALREADY_EXISTS);
}

namespace {

error_code birKezTasi(std::string const& kaynak, std::string const& hedef, bool uzerineYaz) {
  auto k = yolGenisAynen(kaynak);
  if (!k) return k.error();
  auto h = yolGenisAynen(hedef);
  if (!h) return h.error();
  // The program must not stay hidden under its own name; the temporary name shows nothing.
  DWORD const oz = GetFileAttributesW(k->c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so it must be ruled out before the hidden bit is
  // tested.
  if (oz != INVALID_FILE_ATTRIBUTES && (oz & FILE_ATTRIBUTE_HIDDEN)) {
    SetFileAttributesW(k->c_str(), (oz & ~DWORD{FILE_ATTRIBUTE_HIDDEN}));
  }
  // Copying is not allowed as a fallback, so a file cannot be moved to another volume this way.
  if (!MoveFileExW(k->c_str(), h->c_str(), uzerineYaz ? MOVEFILE_REPLACE_EXISTING : 0)) return sonHata();
  return {};
}

// Tries the path as a file, then as an empty folder, and reads the attributes only when both fail,
// to choose which of the two errors to report.
error_code birKezSil(std::string const& yol) {
  auto yol16 = yolGenisAynen(yol);
  if (!yol16) return yol16.error();
  wchar_t const* y = yol16->c_str();
  if (DeleteFileW(y)) return {};
  error_code dosyaHatasi = sonHata();
  if (RemoveDirectoryW(y)) return {};
  error_code klasorHatasi = sonHata();
  DWORD const oz = GetFileAttributesW(y);
  if (oz == INVALID_FILE_ATTRIBUTES) return sonHata();
  if (oz & FILE_ATTRIBUTE_DIRECTORY) return klasorHatasi;
  // DeleteFileW refuses a read-only file, so the attribute is cleared and the deletion tried once
  // more.
  if (oz & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(y, oz & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (DeleteFileW(y)) return {};
    return sonHata();
  }
  return dosyaHatasi;
}

}  // namespace

bool gecicideKilitliMi(error_code hata) {
  if (hata.category() != boost::system::system_category()) return false;
  switch (hata.value()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // Access denied can also be a lasting refusal; the code alone does not tell the two apart, so
    // both count as passing.
    case ERROR_ACCESS_DENIED:
      return true;
    default:
      return false;
  }
}

namespace {

// A scanner that opened a fresh file lets go of it within moments; the caller waits on the pool.
error_code kilitGecinceDene(std::function<error_code()> const& is) {
  // The wait blocks the calling thread.
  return gecinceDene(is, gecicideKilitliMi, [](std::chrono::milliseconds sure) { std::this_thread::sleep_for(sure); });
}

}  // namespace

error_code dosyaTasi(std::string const& kaynak, std::string const& hedef, bool uzerineYaz) {
  // The whole step runs again on each try, attributes included.
  return kilitGecinceDene([&] { return birKezTasi(kaynak, hedef, uzerineYaz); });
}

error_code sil(std::string const& yol) {
  return kilitGecinceDene([&] { return birKezSil(yol); });
}

}  // namespace platform

#include "platform/platform.hpp"

#include "platform/win/genis.hpp"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>

namespace platform {

using win::CekirdekTutamaci;
using win::yolGenisAynen;
using win::sonHata;

namespace {

error_code sistemHatasi(DWORD kod) { return error_code(static_cast<int>(kod), boost::system::system_category()); }

bool ayiracMi(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the last element of a path begins: after its last separator, or after "C:".
std::size_t sonElemanBasi(std::wstring const& yol) {
  std::size_t i = yol.size();
  while (i > 0 && !ayiracMi(yol[i - 1]) && !(i == 2 && yol[1] == L':')) --i;
  return i;
}

// Drops trailing separators, keeping a lone root separator ("\") and the one after a drive
// ("C:\"), whose meaning differs without it.
std::wstring sondakiAyiraclarsiz(std::wstring yol) {
  while (yol.size() > 1 && ayiracMi(yol.back()) && !(yol.size() == 3 && yol[1] == L':')) {
    yol.pop_back();
  }
  return yol;
}

bool klasorMu(std::wstring const& yol) {
  DWORD const oz = GetFileAttributesW(yol.c_str());
  return oz != INVALID_FILE_ATTRIBUTES && (oz & FILE_ATTRIBUTE_DIRECTORY);
}

error_code klasorOlusturW(std::wstring const& yol) {
  if (CreateDirectoryW(yol.c_str(), nullptr)) return {};
  DWORD kod = GetLastError();
  // A root ("C:\", a share) cannot be created: it answers "exists" or "access denied".
  if (klasorMu(yol)) return {};
  if (kod != ERROR_PATH_NOT_FOUND) return sistemHatasi(kod);

  std::wstring const ust = sondakiAyiraclarsiz(yol.substr(0, sonElemanBasi(yol)));
  if (ust.empty() || ust.size() >= yol.size()) return sistemHatasi(kod);
  if (auto hata = klasorOlusturW(ust)) return hata;

  if (CreateDirectoryW(yol.c_str(), nullptr)) return {};
  kod = GetLastError();
  // Another process may have made it in the meantime.
  if (klasorMu(yol)) return {};
  return sistemHatasi(kod);
}

error_code hepsiniYaz(HANDLE h, std::string_view veri) {
  while (!veri.empty()) {
    DWORD const parca = static_cast<DWORD>(std::min<std::size_t>(veri.size(), 1u << 30));
    DWORD yazilan = 0;
    if (!WriteFile(h, veri.data(), parca, &yazilan, nullptr)) return sonHata();
    if (yazilan == 0) return sistemHatasi(ERROR_WRITE_FAULT);
    veri.remove_prefix(yazilan);
  }
  return {};
}

std::atomic<unsigned> geciciSayac{0};

}  // namespace

result<std::string> dosyaOku(std::string const& yol) {
  auto yol16 = win::yolGenis(yol);
  if (!yol16) return yol16.error();
  CekirdekTutamaci dosya(CreateFileW(yol16->c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!dosya.gecerliMi()) return sonHata();

  std::string icerik;
  LARGE_INTEGER boyut{};
  if (GetFileSizeEx(dosya.al(), &boyut) && boyut.QuadPart > 0) {
    icerik.reserve(static_cast<std::size_t>(boyut.QuadPart));
  }
  // Read to the end rather than trusting the size: the file may grow or shrink meanwhile.
  char tampon[64 * 1024];
  for (;;) {
    DWORD okunan = 0;
    if (!ReadFile(dosya.al(), tampon, sizeof tampon, &okunan, nullptr)) return sonHata();
    if (okunan == 0) break;
    icerik.append(tampon, okunan);
  }
  return icerik;
}

bool bulunamadiMi(error_code hata) {
  if (hata.category() == boost::system::system_category()) {
    switch (hata.value()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_BAD_NETPATH:
        return true;
      default:
        return false;
    }
  }
  return hata == boost::system::errc::no_such_file_or_directory;
}

error_code klasorOlustur(std::string const& yol) {
  auto yol16 = yolGenisAynen(yol);
  if (!yol16) return yol16.error();
  if (yol16->empty()) return sistemHatasi(ERROR_PATH_NOT_FOUND);
  return klasorOlusturW(sondakiAyiraclarsiz(std::move(*yol16)));
}

error_code dosyaYazAtomik(std::string const& yol, std::string_view veri) {
  auto yol16 = yolGenisAynen(yol);
  if (!yol16) return yol16.error();
  if (yol16->empty()) return sistemHatasi(ERROR_PATH_NOT_FOUND);

  std::wstring const klasor = yol16->substr(0, sonElemanBasi(*yol16));

  // The temporary file sits beside the target so the final move stays on one volume. The name
  // carries the process id and a counter; CREATE_NEW never takes over a leftover of a crash.
  std::wstring gecici;
  CekirdekTutamaci dosya;
  for (int deneme = 0; deneme < 100 && !dosya.gecerliMi(); ++deneme) {
    gecici = klasor + L"~senvar-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(geciciSayac.fetch_add(1)) + L".tmp";
    HANDLE h = CreateFileW(gecici.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_FILE_EXISTS) return sonHata();
      continue;
    }
    dosya = CekirdekTutamaci(h);
  }
  if (!dosya.gecerliMi()) return sistemHatasi(ERROR_FILE_EXISTS);

  error_code hata = hepsiniYaz(dosya.al(), veri);
  if (!hata && !FlushFileBuffers(dosya.al())) hata = sonHata();
  if (auto kapama = dosya.kapat(); !hata) hata = kapama;
  if (!hata && !MoveFileExW(gecici.c_str(), yol16->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    hata = sonHata();
  }
  if (hata) DeleteFileW(gecici.c_str());
  return hata;
}

void atomikArtiklariSil(std::string const& yol) {
  auto yol16 = yolGenisAynen(yol);
  if (!yol16 || yol16->empty()) return;
  std::wstring const klasor = yol16->substr(0, sonElemanBasi(*yol16));
  WIN32_FIND_DATAW veri{};
  HANDLE arama = FindFirstFileExW((klasor + L"~senvar-*.tmp").c_str(), FindExInfoBasic, &veri, FindExSearchNameMatch,
                                  nullptr, 0);
  if (arama == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring_view const ad = veri.cFileName;
    // The pattern also matches 8.3 names and longer extensions; only this program's own names go.
    if ((veri.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && ad.starts_with(L"~senvar-") && ad.ends_with(L".tmp")) {
      DeleteFileW((klasor + std::wstring(ad)).c_str());
    }
  } while (FindNextFileW(arama, &veri));
  FindClose(arama);
}

result<DosyaDurumu> dosyaDurumu(std::string const& yol) {
  auto yol16 = win::yolGenis(yol);
  if (!yol16) return yol16.error();
  WIN32_FILE_ATTRIBUTE_DATA veri{};
  if (!GetFileAttributesExW(yol16->c_str(), GetFileExInfoStandard, &veri)) return sonHata();

  DosyaDurumu d;
  if (veri.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link or junction: report what it leads to, as opening the path would.
    CekirdekTutamaci hedef(CreateFileW(yol16->c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!hedef.gecerliMi()) return sonHata();
    BY_HANDLE_FILE_INFORMATION bilgi{};
    if (!GetFileInformationByHandle(hedef.al(), &bilgi)) return sonHata();
    d.KlasorMu = (bilgi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!d.KlasorMu) d.Boyut = (std::uint64_t{bilgi.nFileSizeHigh} << 32) | bilgi.nFileSizeLow;
    return d;
  }
  d.KlasorMu = (veri.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!d.KlasorMu) d.Boyut = (std::uint64_t{veri.nFileSizeHigh} << 32) | veri.nFileSizeLow;
  return d;
}

result<std::FILE*> eklemeIcinAc(std::string const& yol) {
  auto yol16 = yolGenisAynen(yol);
  if (!yol16) return yol16.error();
  HANDLE const h = CreateFileW(yol16->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sonHata();
  int const fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return error_code(ERROR_INVALID_HANDLE, boost::system::system_category());
  }
  std::FILE* dosya = _fdopen(fd, "ab");
  if (!dosya) {
    _close(fd);
    return error_code(ERROR_INVALID_HANDLE, boost::system::system_category());
  }
  return dosya;
}

namespace {

// MoveFileExW over two UTF-8 paths taken as they are.
error_code yolTasi(std::string const& eski, std::string const& yeni, DWORD bayraklar) {
  auto eski16 = yolGenisAynen(eski);
  if (!eski16) return eski16.error();
  auto yeni16 = yolGenisAynen(yeni);
  if (!yeni16) return yeni16.error();
  if (!MoveFileExW(eski16->c_str(), yeni16->c_str(), bayraklar)) return sonHata();
  return {};
}

}  // namespace

error_code yenidenAdlandir(std::string const& eski, std::string const& yeni) {
  return yolTasi(eski, yeni, MOVEFILE_REPLACE_EXISTING);
}

error_code tasi(std::string const& eski, std::string const& yeni) {
  return yolTasi(eski, yeni, MOVEFILE_COPY_ALLOWED);
}

}  // namespace platform

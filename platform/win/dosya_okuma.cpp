#include "platform/dosya_okuma.hpp"

#include "platform/son_yol_secimi.hpp"
#include "platform/win/genis.hpp"

#include <algorithm>
#include <climits>
#include <string_view>
#include <utility>

namespace platform {

namespace {

HANDLE tutamacOf(std::intptr_t t) { return reinterpret_cast<HANDLE>(t); }

error_code sistemHatasi(DWORD kod) { return error_code(static_cast<int>(kod), boost::system::system_category()); }

// True when the text holds a surrogate without its partner: no UTF-8 form keeps it apart from
// another such name.
bool eksikVekilVarMi(std::wstring_view metin) {
  for (std::size_t i = 0; i < metin.size(); ++i) {
    wchar_t const c = metin[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < metin.size() && metin[i + 1] >= 0xDC00 && metin[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

static_assert(adNormal == FILE_NAME_NORMALIZED && adAcildigi == FILE_NAME_OPENED && hacimDos == VOLUME_NAME_DOS &&
              hacimNt == VOLUME_NAME_NT && sonYolErisimReddi == ERROR_ACCESS_DENIED);

// One form of the handle's final path, as GetFinalPathNameByHandleW gives it for `bayraklar`.
result<std::string> sonYolBicimi(HANDLE h, DWORD bayraklar) {
  std::wstring yol(MAX_PATH, L'\0');
  for (;;) {
    DWORD const n = GetFinalPathNameByHandleW(h, yol.data(), static_cast<DWORD>(yol.size()), bayraklar);
    if (n == 0) return win::sonHata();
    // Too small a buffer gives the size needed, its terminator included.
    if (n < yol.size()) {
      yol.resize(n);
      break;
    }
    yol.resize(n);
  }
  std::wstring_view v = yol;
  // A volume's NT device form compares with the roots on that volume, named the same way.
  if (v.starts_with(L"\\Device\\")) {
    if (eksikVekilVarMi(v)) return sistemHatasi(ERROR_NO_UNICODE_TRANSLATION);
    return win::dar(v);
  }
  std::wstring sonuc;
  if (v.starts_with(L"\\\\?\\UNC\\")) {
    sonuc = L"\\\\" + std::wstring(v.substr(8));
  } else if (v.starts_with(L"\\\\?\\")) {
    sonuc = std::wstring(v.substr(4));
  } else {
    sonuc = std::wstring(v);
  }
  // Only a drive path or a UNC path compares with the roots; a device or volume name does not.
  bool const surucuMu = sonuc.size() >= 2 && sonuc[1] == L':';
  bool const uncMu = sonuc.size() > 2 && sonuc.starts_with(L"\\\\") && sonuc[2] != L'?' && sonuc[2] != L'.';
  if (!surucuMu && !uncMu) return sistemHatasi(ERROR_BAD_PATHNAME);
  if (eksikVekilVarMi(sonuc)) return sistemHatasi(ERROR_NO_UNICODE_TRANSLATION);
  return win::dar(sonuc);
}

// The handle's path with the volume as its drive letter (or UNC server and share), every name in
// its long form and as stored, links and junctions followed; where that cannot be had, the forms
// `sonYolSec` falls back to.
result<std::string> tutamacSonYolu(HANDLE h) {
  return sonYolSec([h](std::uint32_t bayraklar) { return sonYolBicimi(h, bayraklar); });
}

}  // namespace

void tutamaciKapat(std::intptr_t tutamac) noexcept { CloseHandle(tutamacOf(tutamac)); }

result<OkunanDosya> OkunanDosya::ac(std::string const& yol) {
  // A program below a deep folder or on a file server may lie past the classic length limit.
  auto yol16 = win::yolGenis(yol);
  if (!yol16) return yol16.error();
  if (yol16->empty()) return sistemHatasi(ERROR_PATH_NOT_FOUND);
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder open, so that it is reported as a folder rather
  // than as a file that cannot be opened.
  HANDLE h = CreateFileW(yol16->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return win::sonHata();
  return OkunanDosya(reinterpret_cast<std::intptr_t>(h));
}

result<AcikDosyaDurumu> OkunanDosya::dosyaDurumu() const {
  if (!tutamac_.varMi()) return sistemHatasi(ERROR_INVALID_HANDLE);
  HANDLE const h = tutamacOf(tutamac_.deger());
  AcikDosyaDurumu d;
  SetLastError(NO_ERROR);
  DWORD const tur = GetFileType(h);
  if (tur == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return win::sonHata();
  // A console, a serial port or a pipe is not a file: its "size" means nothing.
  if (tur != FILE_TYPE_DISK) return d;
  BY_HANDLE_FILE_INFORMATION bilgi{};
  if (!GetFileInformationByHandle(h, &bilgi)) return win::sonHata();
  d.KlasorMu = (bilgi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  d.DiskDosyasiMi = !d.KlasorMu;
  if (d.DiskDosyasiMi) d.Boyut = (std::uint64_t{bilgi.nFileSizeHigh} << 32) | bilgi.nFileSizeLow;
  return d;
}

result<std::string> OkunanDosya::sonYol() const {
  if (!tutamac_.varMi()) return sistemHatasi(ERROR_INVALID_HANDLE);
  return tutamacSonYolu(tutamacOf(tutamac_.deger()));
}

result<std::string> klasorSonYolu(std::string const& yol) {
  auto yol16 = win::yolGenis(yol);
  if (!yol16) return yol16.error();
  if (yol16->empty()) return sistemHatasi(ERROR_PATH_NOT_FOUND);
  // No access right is needed to ask for the path; a folder opens only with backup semantics.
  win::CekirdekTutamaci klasor(CreateFileW(yol16->c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!klasor.gecerliMi()) return win::sonHata();
  return tutamacSonYolu(klasor.al());
}

char sonYolAyiricisi() { return '\\'; }

bool adlarAyniMi(std::string_view a, std::string_view b) {
  if (a == b) return true;
  auto a16 = win::genis(a);
  auto b16 = win::genis(b);
  if (!a16 || !b16 || a16->size() > INT_MAX || b16->size() > INT_MAX) return false;
  return CompareStringOrdinal(a16->data(), static_cast<int>(a16->size()), b16->data(), static_cast<int>(b16->size()),
                              TRUE) == CSTR_EQUAL;
}

result<std::size_t> OkunanDosya::oku(std::span<char> tampon) {
  if (!tutamac_.varMi()) return sistemHatasi(ERROR_INVALID_HANDLE);
  DWORD const istenen = static_cast<DWORD>(std::min<std::size_t>(tampon.size(), 1u << 30));
  DWORD okunan = 0;
  if (!ReadFile(tutamacOf(tutamac_.deger()), tampon.data(), istenen, &okunan, nullptr)) return win::sonHata();
  return std::size_t{okunan};
}

// Files are copied through the program here; TransmitFile would send them by the system.
result<SoketKopyasi> SoketKopyasi::al(BaglantiSoketi&) {
  return error_code(boost::system::errc::operation_not_supported, boost::system::generic_category());
}

result<std::size_t> OkunanDosya::sokete(SoketKopyasi const&, std::uint64_t, std::size_t) {
  return error_code(boost::system::errc::operation_not_supported, boost::system::generic_category());
}

}  // namespace platform

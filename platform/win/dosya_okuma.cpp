#include "platform/dosya_okuma.hpp"

#include "platform/win/genis.hpp"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

HANDLE tutamacOf(std::intptr_t t) { return reinterpret_cast<HANDLE>(t); }

error_code sistemHatasi(DWORD kod) { return error_code(static_cast<int>(kod), boost::system::system_category()); }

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

result<AcikDosyaDurumu> OkunanDosya::durum() const {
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

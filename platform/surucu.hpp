#pragma once

// Drive and file services of the removable-drive routes: the drive type, listing a root folder,
// writing a new file under a temporary name and moving it into place, and deletion.

#include "platform/platform.hpp"
#include "platform/tutamac.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The drive type GetDriveTypeW reports for the root folder `kok` ("E:\"): 0 unknown, 1 no root
/// folder, 2 removable, 3 fixed, 4 network, 5 optical, 6 RAM disk. Never fails.
unsigned surucuTuru(std::string const& kok);

/// The space of a drive, in bytes.
struct SurucuAlani {
  /// What this user may still write (quotas counted).
  std::uint64_t Bos = 0;
  std::uint64_t Toplam = 0;
};

/// The free and total space of the drive whose root folder is `kok` ("E:\"). Fails with the
/// system's error (no medium, no such drive).
result<SurucuAlani> surucuAlani(std::string const& kok);

/// What the volume in a drive says of itself.
struct BirimBilgisi {
  /// The volume label, empty when it has none.
  std::string Etiket;
  std::uint32_t SeriNo = 0;
  /// The file system's name, such as "FAT32".
  std::string DosyaSistemi;
};

/// The label, serial number and file system of the volume in the drive whose root folder is `kok`
/// (GetVolumeInformationW). Fails with the system's error; always fails on POSIX, which has no
/// such drives.
result<BirimBilgisi> birimBilgisi(std::string const& kok);

/// True when `hata` says that the drive has no room left.
bool yerYokMu(error_code hata);

/// One entry of a folder.
struct KlasorGirdisi {
  std::string Ad;
  bool KlasorMu = false;
  std::uint64_t Boyut = 0;
};

/// The entries of the folder (without "." and ".."), in no particular order; entries whose status
/// cannot be read are left out. Fails when the folder cannot be read to its end.
result<std::vector<KlasorGirdisi>> klasorListele(std::string const& yol);

/// A file open for writing; closed (ignoring failures) when it goes without `kapat`.
class YazmaDosyasi {
 public:
  /// True while a file is open.
  bool acikMi() const { return tutamac_.varMi(); }
  /// Writes all of `veri`; fails with the system's error.
  error_code yaz(std::string_view veri);
  /// Closes the file, flushing it to the drive; fails with the system's error (the file is
  /// closed either way).
  error_code kapat();

 private:
  friend result<YazmaDosyasi> yeniDosyaOlustur(std::string const& yol, bool gizli);
  Tutamac tutamac_;
};

/// Creates the file for writing only when no entry of that name exists (never replacing one),
/// hidden when `gizli`. Fails with the system's error; an existing name fails with a code for
/// which `varMi` is true.
result<YazmaDosyasi> yeniDosyaOlustur(std::string const& yol, bool gizli);

/// True when `hata` says that the name is already taken.
bool varMi(error_code hata);

/// Moves the file `kaynak` to `hedef` on the same drive and clears its hidden attribute. With
/// `uzerineYaz` an existing file `hedef` is replaced; without it the move fails (with a code for
/// which `varMi` is true) when the name is taken, and nothing is replaced.
error_code dosyaTasi(std::string const& kaynak, std::string const& hedef, bool uzerineYaz);

/// Deletes the file; failing that removes an empty folder of that name; failing that clears a
/// read-only file's attribute and deletes it again. The error is the folder removal's for a
/// folder, otherwise that of the last file deletion (or of the attribute query when it failed).
error_code sil(std::string const& yol);

}  // namespace platform

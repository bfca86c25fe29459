#pragma once

// The POSIX stand-in for Windows drives: drive letters lead to folders through this table, which
// is empty unless a test fills it.

#include <optional>
#include <string>

namespace platform {

/// Drive types as GetDriveTypeW reports them.
enum class SurucuTuru : unsigned { bilinmiyor = 0, kokYok = 1, cikarilabilir = 2, sabit = 3 };

/// Makes the letter `harf` (upper or lower case) a drive of type `tur` whose root is `klasor`.
void surucuEkle(char harf, std::string klasor, SurucuTuru tur);

/// The type of the drive of letter `harf` (upper or lower case); kokYok when it is not in the table.
SurucuTuru surucuTuruOku(char harf);

/// Empties the table.
void surucuTablosunuTemizle();

/// The POSIX path for a Windows path: a path without a volume name is the same path with each
/// "\" read as "/"; a drive path is its drive's folder followed by the rest; nullopt when the
/// drive is not in the table, the path has another volume (UNC) or it holds a NUL (so that every
/// file call fails on such a path rather than open what stands before the NUL).
std::optional<std::string> yerelYol(std::string const& yol);

}  // namespace platform

#pragma once

// Which of GetFinalPathNameByHandleW's forms names an opened file. The order of the tries is kept
// apart from the system call, so that every failure a real PC can give is tested on every system.

#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

/// GetFinalPathNameByHandleW's flags, as the Win32 headers define them.
inline constexpr std::uint32_t adNormal = 0x0;    // FILE_NAME_NORMALIZED
inline constexpr std::uint32_t adAcildigi = 0x8;  // FILE_NAME_OPENED
inline constexpr std::uint32_t hacimDos = 0x0;    // VOLUME_NAME_DOS
inline constexpr std::uint32_t hacimNt = 0x2;     // VOLUME_NAME_NT

/// ERROR_ACCESS_DENIED, as GetLastError gives it.
inline constexpr int sonYolErisimReddi = 5;

/// Asks `sor` (one call of GetFinalPathNameByHandleW with the given flags) for the final path, form
/// by form: normalized with the volume as a drive letter or UNC share first. Normalizing walks
/// every folder on the way, and a share refuses it (ERROR_ACCESS_DENIED) where the user may pass
/// through a folder but not list it: the opened names are taken then (links and junctions still
/// followed; short names stay as they were asked for, which a root's own text then does not
/// match, so nothing more is admitted). A volume that the mount manager does not know (a RAM disk,
/// a mounted image, a WinFsp file system) has no drive-letter form: its NT device form
/// ("\Device\...") is taken, in which a root on that volume is named too. Fails as the drive-letter
/// form failed when no form can be had.
boost::system::result<std::string> sonYolSec(
    std::function<boost::system::result<std::string>(std::uint32_t bayraklar)> const& sor);

}  // namespace platform

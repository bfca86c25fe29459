#pragma once

// Windows path rules, independent of the host OS. Both "\" and "/" separate elements when a path
// is read; "\" is the one written.

#include <string>
#include <string_view>

/// The volume name at the front of the path: "C:" for any one byte but a separator and a colon;
/// "\\host\share" for a UNC path (host and share both non-empty); "\\.\X" or "\\?\X" (the next
/// element taken in) for device paths; else empty.
std::string_view hacimAdi(std::string_view yol);

/// The tail from the last "." after the last separator, dot included; empty when the last element
/// has no dot ("a.tar.NC" gives ".NC", "x." gives ".", ".nc" gives ".nc").
std::string_view uzanti(std::string_view yol);

/// The last element: "" gives "."; trailing separators, then the volume name and everything up to
/// the last separator are dropped; when nothing is left the result is "\".
std::string tabanAdi(std::string_view yol);

/// Lexical cleaning: "C:/CNC/../a.nc" gives "C:\a.nc", "C:\..\x" gives "C:\x", "" gives ".",
/// "C:" gives "C:.", a UNC or device volume alone comes back with "/" written "\". A relative path
/// whose cleaned form would start with a drive keeps a leading ".\" ("a\..\c:" gives ".\c:").
/// Idempotent; never climbs above a root.
std::string temizle(std::string_view yol);

/// Joins two path parts with one "\" and cleans the result; an empty first part gives the second
/// part cleaned.
std::string yolBirlestir(std::string_view bas, std::string_view son);

/// True when the text holds a control byte: one below 0x20, or 0x7F. Such a path, name or root is
/// refused wherever it comes from outside: the system calls would stop at a NUL, so what was
/// checked would not be what is opened, and no file name needs any of them.
bool denetimKarakteriVarMi(std::string_view metin);

/// True when the Windows path would reach a device rather than a file: a device-namespace path
/// ("\.", "\?", "\??") or a last element whose name before any "." or ":", trailing blanks
/// and dots dropped, is CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 or LPT0-9 (also with a
/// superscript 1, 2 or 3), in any case.
bool aygitYoluMu(std::string_view yol);

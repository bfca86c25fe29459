#pragma once

// File delivery and the drive roots it works with, and the query keys the search proxy forwards.

#include "http/http_sunucu.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

/// Query keys that the search proxy forwards, all in lower case.
inline constexpr std::array<std::string_view, 15> izinliParametreler{
    "search", "c", "p", "o", "j", "i", "w", "r", "m", "path_column", "date_created_column",
    "size_column", "date_modified_column", "sort", "ascending"};

/// True when the lower-case key is one of `izinliParametreler`.
bool izinliParametreMi(std::string_view kucukAnahtar);

/// The drive roots ("C:\") from A to Z whose status can be read now. Blocks while drives answer.
std::vector<std::string> surucuKokleri();

/// File extensions that may be served, in lower case with their leading dot.
inline constexpr std::array<std::string_view, 3> izinliUzantilar{".nc", ".txt", ".gcode"};

/// True when the cleaned path `yol` begins, without regard to case, with the prefix of one of
/// `kokler` (the root cleaned, trailing separators stripped, lower-cased, plus one ""). An empty
/// list admits nothing.
bool kokIzinliMi(std::string_view yol, std::vector<std::string> const& kokler);

/// True when the Windows path would reach a device rather than a file: a device-namespace path
/// ("\.", "\?", "\??") or a last element whose name before any "." or ":", trailing blanks
/// and dots dropped, is CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 or LPT0-9 (also with a
/// superscript 1, 2 or 3), in any case.
bool aygitYoluMu(std::string_view yol);

/// Handler of GET "/dosya": delivers the file named by the query parameter "yol" when its
/// extension is allowed and it lies below one of `kokler`: the first 64 KiB read on the blocking
/// pool, the rest sent by the system where it can (sendfile) or in chunks read on the pool;
/// otherwise an error reply (403, 404 or 400). A failure while copying ends the reply short.
asio::awaitable<void> dosyaSun(Istek& istek, Yanit& yanit, std::vector<std::string> const& kokler);

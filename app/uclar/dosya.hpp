#pragma once

// Delivery of program files below the allowed root folders.

#include "http/istek.hpp"
#include "http/yanit.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct Nesil;

/// File extensions that may be served, in lower case with their leading dot.
inline constexpr std::array<std::string_view, 3> izinliUzantilar{".nc", ".txt", ".gcode"};

/// The prefix of each of `kokler` that a path below it begins with: the root cleaned, trailing
/// separators stripped, lower-cased, plus one "\".
std::vector<std::string> kokOnekleri(std::vector<std::string> const& kokler);

/// True when the cleaned path `yol` begins, without regard to case, with one of `onekler` (made by
/// `kokOnekleri`). An empty list admits nothing.
bool onekIzinliMi(std::string_view yol, std::vector<std::string> const& onekler);

/// True when the cleaned path `yol` lies below one of `kokler`, as `onekIzinliMi` tells.
bool kokIzinliMi(std::string_view yol, std::vector<std::string> const& kokler);

/// Handler of GET "/dosya": delivers the file named by the query parameter "yol" when its
/// extension is allowed and it lies below one of the generation's root folders: the first 64 KiB
/// read on the blocking pool, the rest sent by the system where it can (sendfile) or in chunks
/// read on the pool; otherwise an error reply (403, 404 or 400). A failure while copying ends the
/// reply short.
Beklenen<void> dosyaSun(Nesil& nesil, Istek& istek, Yanit& yanit);

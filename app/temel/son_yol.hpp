#pragma once

// Final paths: what the system reports for an opened file or folder once links, junctions and
// short names are followed. Whether one lies below another is decided name by name, with the
// file system's own rule for when two names are the same, not with the text rules of requests.

#include <string_view>

/// How a file system writes and compares the names of its final paths.
struct AdKurali {
  /// The one separator of its final paths: "\" on Windows, "/" on POSIX.
  char Ayirici = '\\';
  /// True when the two UTF-8 names name the same entry of a folder. Called with non-empty names.
  bool (*AyniMi)(std::string_view, std::string_view) = nullptr;
};

/// True when the final path `yol` lies strictly below the folder whose final path is `kok`: the
/// root's names (its trailing separators dropped) are, one by one, the same under `kural` as the
/// names in the same places of `yol`, and at least one name follows them. A name after the root
/// that is empty, "." or ".." refuses the path; an empty root, or one holding "." or "..",
/// admits nothing.
bool sonYolAltindaMi(std::string_view yol, std::string_view kok, AdKurali const& kural);

/// The last name of a final path: what follows its last separator.
std::string_view sonAd(std::string_view yol, char ayirici);

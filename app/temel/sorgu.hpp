#pragma once

// The form query codec of the service and of its outgoing searches.

#include <boost/container/small_vector.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Query keys (in ascending byte order) with their values in the order received.
using SorguDegerleri = std::map<std::string, std::vector<std::string>>;

/// Decodes one form-encoded text: "+" is a blank, "%" with two hex digits one byte. Fails (nullopt)
/// on a "%" not followed by two hex digits.
std::optional<std::string> formCoz(std::string_view metin);

/// Decodes the "%" escapes of a URL path ("+" stays "+"). Fails (nullopt) on a "%" not
/// followed by two hex digits.
std::optional<std::string> yuzdeCoz(std::string_view metin);

/// Form-encodes a text: ASCII letters, digits, "-", "_", ".", "~" stay, a blank becomes "+", every
/// other byte "%" and two upper-case hex digits.
std::string formKodla(std::string_view metin);

/// One decoded pair of a query.
struct SorguCifti {
  std::string Anahtar;
  std::string Deger;
};

/// The pairs of a query in the order received; a usual query's pairs need no allocation.
using SorguCiftleri = boost::container::small_vector<SorguCifti, 4>;

/// Reads a raw query ("a=1&b=2"): pairs split at "&"; empty pairs skipped; a pair without "=" has
/// the empty value; a pair holding ";" or a malformed escape (in key or value) is skipped.
SorguCiftleri sorguCiftleri(std::string_view hamSorgu);

/// The pairs of `sorguCiftleri` gathered by key.
SorguDegerleri sorguCoz(std::string_view hamSorgu);

/// Encodes the values: keys in ascending byte order, one key=value pair per value in order,
/// joined by "&", keys and values form-encoded. With `dahilMi`, only the keys it accepts.
std::string sorguKodla(SorguDegerleri const& degerler, bool (*dahilMi)(std::string_view anahtar) = nullptr);

/// Encodes pairs as `sorguKodla` encodes their values gathered by key (the same text), without
/// building the map.
std::string sorguKodla(SorguCiftleri ciftler, bool (*dahilMi)(std::string_view anahtar) = nullptr);

/// The first value under the key, or the empty text when the key is absent.
std::string ilkDeger(SorguDegerleri const& degerler, std::string const& anahtar);

#pragma once

// The JSON reading rules shared by the settings file and the request bodies.

#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>

#include <type_traits>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// Decoding failures found by the readers; malformed JSON is reported with Boost.JSON's own codes.
enum class JsonOkumaHatasi {
  nesneDegil = 1,
  metinDegil,
  mantiksalDegil,
  diziDegil,
  diziElemaniMetinDegil,
};

/// The category of `JsonOkumaHatasi`; its messages are short texts for log lines.
boost::system::error_category const& jsonOkumaKategorisi() noexcept;

/// Makes `JsonOkumaHatasi` values usable as `error_code`s.
boost::system::error_code make_error_code(JsonOkumaHatasi hata) noexcept;

template <>
struct boost::system::is_error_code_enum<JsonOkumaHatasi> : std::true_type {};

/// One field of a record: its JSON key and the reader that takes the member's value.
struct JsonAlani {
  std::string_view Anahtar;
  std::function<boost::system::error_code(boost::json::value const&)> Oku;
};

/// Decodes a whole document that must be exactly one JSON value with optional white space around
/// it (empty text, a byte-order mark or anything after the value is an error) over the fields.
/// See `jsonDegeriniCoz` for the object rules.
boost::system::error_code jsonBelgesiniCoz(std::string_view metin, std::span<JsonAlani const> alanlar);

/// Decodes the first JSON value at the start of `metin` over the fields; whatever follows the
/// value is ignored. A value that does not end within `metin` is an error.
boost::system::error_code jsonIlkDegeriniCoz(std::string_view metin, std::span<JsonAlani const> alanlar);

/// Object rules: `null` succeeds and changes nothing; any other non-object is an error. Members
/// are taken in document order; each goes to the field whose key equals it exactly, else to the
/// field whose key equals it ignoring letter case; members matching no field are ignored; a later
/// member for the same field wins. The first failing reader's error is returned.
boost::system::error_code jsonDegeriniCoz(boost::json::value const& deger, std::span<JsonAlani const> alanlar);

/// Readers for the member kinds. `null` leaves the target as it is (the list becomes absent; a
/// `null` element becomes an empty text); a value of another kind is an error. Bytes of a text that
/// are not valid UTF-8 are read as U+FFFD, one per byte.
boost::system::error_code jsonMetinOku(boost::json::value const& deger, std::string& hedef);
boost::system::error_code jsonMantiksalOku(boost::json::value const& deger, bool& hedef);
boost::system::error_code jsonMetinListesiOku(boost::json::value const& deger,
                                              std::optional<std::vector<std::string>>& hedef);

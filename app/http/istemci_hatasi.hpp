#pragma once

// The outgoing HTTP client's own failures, as error codes beside the system's.

#include <boost/system/error_code.hpp>

#include <type_traits>

/// What the client itself finds wrong with an exchange; a refused or broken connection and the
/// like come with the system's own codes, a malformed reply with Beast's.
enum class IstemciHatasi {
  /// The exchange's deadline passed.
  zamanAsimi = 1,
  /// The address is not plain http.
  yalnizcaHttp,
  /// One redirect more than the client follows.
  yonlendirmeSiniri,
  /// The address (or the query given in place of its own) cannot be asked.
  gecersizAdres,
  /// A redirect's location cannot be read or resolved.
  gecersizYonlendirme,
  /// A redirect to another scheme, host or port.
  baskaKokeneYonlendirme,
};

/// The category of `IstemciHatasi`; its messages are the texts the program logs and shows.
boost::system::error_category const& istemciKategorisi() noexcept;

/// Makes `IstemciHatasi` values usable as `error_code`s.
boost::system::error_code make_error_code(IstemciHatasi hata) noexcept;

template <>
struct boost::system::is_error_code_enum<IstemciHatasi> : std::true_type {};

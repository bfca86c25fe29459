#pragma once

// Why the configured listen address could not be opened, and what the user can do about it, in
// words a machinist can act on: for the log, the tray and the top of the temporary settings page.

#include "platform/dinleyici_secenegi.hpp"

#include <optional>
#include <string>
#include <string_view>

enum class PortEngeliTuru {
  /// Another socket holds the address: a program listening there, or the connections of one that
  /// closed and still wait (the exclusive bind on Windows waits for them too). It frees by itself.
  kullanimda,
  /// Windows refused the port and nothing listens there: it lies in one of the system's reserved
  /// ranges, and trying again does not help.
  ayrilmis,
  /// Anything else: an address the settings may not hold, or another failure of the system.
  diger,
};

/// Sorts a failed listen from the bind's answer and the table of listeners: `kullanimdaMi` (the
/// bind met another socket, `platform::adresKullanimdaMi`), `erisimReddiMi` (it was refused,
/// `platform::erisimReddiMi`). A refusal while the table shows no listener on the port is a reserved
/// port; a refusal while a listener holds it (one with exclusive use), or while the table cannot be
/// asked, is taken as in use.
PortEngeliTuru portEngeliTuru(bool kullanimdaMi, bool erisimReddiMi, platform::PortDinleyeni const& dinleyen);

/// The text at the top of the temporary settings page: why the page opened there (the address
/// `dinle` and what holds it, as far as `dinleyen` tells; or that Windows reserved the port; or
/// `neden`, the failure's text), and what the user can do. `oneri`, when given, is a free address
/// to suggest.
std::string portEngeliAciklamasi(PortEngeliTuru tur, std::string_view dinle, platform::PortDinleyeni const& dinleyen,
                                 std::string_view neden, std::optional<std::string> const& oneri);

#pragma once

// The per-user single instance: what the answer of creating its named mutex says. The decision
// is kept apart from the system call so that each answer Windows can give is tested on every system.

#include <cstdint>

namespace platform {

/// What a start learns from creating the single instance's mutex.
enum class TekOrnekKarari {
  /// No other copy holds it (or it cannot be told): this start runs.
  ilk,
  /// Another copy of this user runs: this start hands over to it and ends.
  baskasiCalisiyor,
};

/// ERROR_ALREADY_EXISTS and ERROR_ACCESS_DENIED, as GetLastError gives them.
inline constexpr std::uint32_t zatenVarHatasi = 183;
inline constexpr std::uint32_t erisimReddiHatasi = 5;

/// Decides from CreateMutexW's answer: `tutamacVar` when it gave a handle, `sonHata` what
/// GetLastError said right after it. The mutex exists already (a handle with ERROR_ALREADY_EXISTS),
/// or it exists and refuses this start (no handle, ERROR_ACCESS_DENIED: a first copy started as
/// administrator made it with the elevated token's default DACL): another copy runs. Any other
/// failure says nothing about another copy, and the start goes on.
TekOrnekKarari tekOrnekKarari(bool tutamacVar, std::uint32_t sonHata);

}  // namespace platform

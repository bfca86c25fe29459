#pragma once

// The scan of the drive letters for the default roots. It runs at every start and restart while
// the settings page waits, and the status query of a disconnected network drive blocks for the
// network's time-out (tens of seconds): such drives are asked on threads of their own and waited
// for no longer than a bound.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// What the scan asks of a root folder ("E:\"): its drive type as GetDriveTypeW gives it (quick),
/// and whether its status can be read (may block).
struct SurucuSorgulari {
  std::function<unsigned(std::string const&)> Tur;
  std::function<bool(std::string const&)> VarMi;
};

/// How the scan asks whether a root of a drive type exists.
enum class SorguYolu {
  /// No root folder (type 1): nothing to ask.
  atla,
  /// A local drive (removable, fixed, optical, RAM disk): asked on the scanning thread.
  dogrudan,
  /// A network drive, or one of unknown type: asked on a thread of its own, within the bound.
  sinirli,
};

/// The way to ask a drive of type `tur`.
SorguYolu sorguYolu(unsigned tur);

/// Scans the letters A to Z with `sorgular`. A query on a thread of its own that has not answered
/// within the bound is left behind (its thread ends when the query does): its letter counts as
/// absent, and later scans do not ask that letter again until the query has answered, so that a
/// hung drive holds at most one thread.
class SurucuTarayici {
 public:
  SurucuTarayici(SurucuSorgulari sorgular, std::chrono::milliseconds sinir);

  /// The roots ("C:\") whose status could be read, in letter order. Returns within the bound
  /// plus the time of the local drives' queries.
  std::vector<std::string> kokler();

 private:
  struct Ortak;
  SurucuSorgulari sorgular_;
  std::chrono::milliseconds sinir_;
  std::shared_ptr<Ortak> ortak_;
};

/// The drive roots ("C:\") from A to Z whose status can be read now. Blocks while the local drives
/// answer, and for a network drive or one of unknown type no longer than 2 s.
std::vector<std::string> surucuKokleri();

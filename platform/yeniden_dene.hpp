#pragma once

// Retrying a file operation that fails for a moment: right after a program is written to a
// stick, antivirus software and the indexer open it to read it, and a rename or a delete fails
// with a sharing violation until they let go.

#include <boost/system/error_code.hpp>

#include <chrono>
#include <functional>

namespace platform {

/// The waits between the tries: doubling from `Ilk` up to `Azami` each, `Toplam` at most in all.
struct BeklemePlani {
  std::chrono::milliseconds Ilk{10};
  std::chrono::milliseconds Azami{250};
  std::chrono::milliseconds Toplam{2000};
};

/// Runs `is` until it succeeds, fails with an error for which `geciciMi` is false, or the plan's
/// waits are used up; `uyu` waits between the tries. Returns the last try's error (none on success).
boost::system::error_code gecinceDene(std::function<boost::system::error_code()> const& is,
                                      std::function<bool(boost::system::error_code)> const& geciciMi,
                                      std::function<void(std::chrono::milliseconds)> const& uyu,
                                      BeklemePlani plan = {});

/// True when `hata` says that another program holds the file for a moment (Windows: a sharing or
/// lock violation, or access denied, which a pending delete and some scanners answer); never on
/// POSIX, where an open file does not stop a rename or a delete.
bool gecicideKilitliMi(boost::system::error_code hata);

}  // namespace platform

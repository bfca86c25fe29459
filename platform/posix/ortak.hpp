#pragma once

// What the POSIX files of the platform layer share.

#include <boost/system/error_code.hpp>

#include <cerrno>
#include <string_view>

#include <unistd.h>

namespace platform::posix {

/// The failure in errno.
inline boost::system::error_code sonHata() { return {errno, boost::system::system_category()}; }

/// Writes all of `veri` to the descriptor, going on after interruptions.
inline boost::system::error_code hepsiniYaz(int fd, std::string_view veri) {
  while (!veri.empty()) {
    ssize_t const n = ::write(fd, veri.data(), veri.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return sonHata();
    }
    veri.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace platform::posix

#include "platform/platform.hpp"

#include <sys/resource.h>

namespace platform {

std::optional<std::uint64_t> tanimlayiciSiniri() {
  rlimit sinir{};
  if (::getrlimit(RLIMIT_NOFILE, &sinir) != 0 || sinir.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(sinir.rlim_cur);
}

}  // namespace platform

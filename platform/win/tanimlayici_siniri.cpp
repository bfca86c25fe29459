#include "platform/platform.hpp"

namespace platform {

// Sockets are handles, bounded only by the system's memory.
std::optional<std::uint64_t> tanimlayiciSiniri() { return std::nullopt; }

}  // namespace platform

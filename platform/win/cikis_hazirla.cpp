#include "platform.hpp"

namespace platform {

// The thread's message queue holds a quit request until `cikisBekle` reads it.
void cikisHazirla() {}

}  // namespace platform

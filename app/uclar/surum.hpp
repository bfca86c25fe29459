#pragma once

// GET "/surum": which program answers on this address, and its version.

#include "http/istek.hpp"
#include "http/yanit.hpp"

#include <string_view>

struct Nesil;

/// The version of this build, as project() in CMakeLists.txt gives it.
std::string_view programSurumu();

/// GET "/surum": 200 with {"ad":"Senvar Dosya Sunucusu","surum":<version>,"api":2}, not to be
/// stored. A write failure is ignored.
Beklenen<void> surumSun(Nesil& nesil, Istek& istek, Yanit& yanit);

#include "config/config.hpp"

// The build hands the origin in (cmake/koken.cmake), to this file alone, so that changing it
// recompiles nothing else.
#ifndef SENVAR_IZINLI_KOKEN
#error "SENVAR_IZINLI_KOKEN comes from the build: senvar_izinli_koken() in cmake/koken.cmake"
#endif

std::string varsayilanIzinliKoken() { return SENVAR_IZINLI_KOKEN; }

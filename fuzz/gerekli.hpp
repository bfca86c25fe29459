#pragma once

// The fuzz targets' check: a property that does not hold names itself and ends the run, so that
// libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void gerekliDegil(char const* kosul, char const* dosya, int satir) {
  std::fprintf(stderr, "%s:%d: does not hold: %s\n", dosya, satir, kosul);
  std::abort();
}

#define GEREKLI(kosul) ((kosul) ? (void)0 : gerekliDegil(#kosul, __FILE__, __LINE__))

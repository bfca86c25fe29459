#include "yardimci.hpp"

#include <cstdlib>

void ortamDegiskeniAyarla(char const* ad, char const* deger) {
  if (deger) {
    ::setenv(ad, deger, 1);
  } else {
    ::unsetenv(ad);
  }
}

#include "platform/tek_ornek.hpp"

namespace platform {

TekOrnekKarari tekOrnekKarari(bool tutamacVar, std::uint32_t sonHata) {
  if (tutamacVar) return sonHata == zatenVarHatasi ? TekOrnekKarari::baskasiCalisiyor : TekOrnekKarari::ilk;
  return sonHata == erisimReddiHatasi ? TekOrnekKarari::baskasiCalisiyor : TekOrnekKarari::ilk;
}

}  // namespace platform

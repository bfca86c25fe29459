#include "autostart.hpp"

// The platform header shares this module's file name, so it is named by its folder.
#include "../platform/autostart.hpp"

boost::system::error_code otomatikBaslatAyarla(bool acik) {
  return acik ? platform::otomatikBaslatKaydet() : platform::otomatikBaslatKaldir();
}

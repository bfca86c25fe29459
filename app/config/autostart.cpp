#include "config/autostart.hpp"

#include "platform/autostart.hpp"

boost::system::error_code otomatikBaslatAyarla(bool acik) {
  return acik ? platform::otomatikBaslatKaydet() : platform::otomatikBaslatKaldir();
}

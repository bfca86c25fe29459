#include "platform/son_yol_secimi.hpp"

namespace platform {

boost::system::result<std::string> sonYolSec(
    std::function<boost::system::result<std::string>(std::uint32_t bayraklar)> const& sor) {
  auto const hacimde = [&sor](std::uint32_t hacim) {
    auto yol = sor(adNormal | hacim);
    bool const reddedildi =
        !yol && yol.error().category() == boost::system::system_category() && yol.error().value() == sonYolErisimReddi;
    // Returned by name, not through a conditional: the path is moved out, not copied.
    if (!reddedildi) return yol;
    return sor(adAcildigi | hacim);
  };
  auto dos = hacimde(hacimDos);
  if (dos) return dos;
  if (auto nt = hacimde(hacimNt)) return nt;
  return dos.error();
}

}  // namespace platform

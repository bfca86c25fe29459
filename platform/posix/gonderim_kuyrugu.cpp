#include "platform/gonderim_kuyrugu.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace platform {

std::optional<std::uint64_t> onaylanmamisBaytlar(boost::asio::ip::tcp::socket::native_handle_type soket,
                                                 std::uint64_t) {
  // The send queue counts what was sent and not acknowledged together with what was not sent yet.
  int kuyruk = 0;
  if (ioctl(soket, SIOCOUTQ, &kuyruk) != 0 || kuyruk < 0) return std::nullopt;
  return static_cast<std::uint64_t>(kuyruk);
}

}  // namespace platform

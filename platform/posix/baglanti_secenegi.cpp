#include "platform/baglanti_secenegi.hpp"

namespace platform {

// A refused connect on loopback comes back at once here: there is nothing to change.
boost::system::error_code yerelBaglantiHazirla(boost::asio::ip::tcp::socket::native_handle_type) { return {}; }

}  // namespace platform

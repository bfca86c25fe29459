#include "platform.hpp"

#include <winsock2.h>

namespace platform {

error_code dinleyiciAc(boost::asio::ip::tcp::acceptor& dinleyici,
                       boost::asio::ip::tcp::endpoint const& adres) {
  error_code hata;
  dinleyici.open(adres.protocol(), hata);
  if (hata) return hata;
  // Exclusive use, never SO_REUSEADDR: on Windows that option would let this bind succeed over
  // a port that another program is listening on.
  BOOL const bir = TRUE;
  if (setsockopt(dinleyici.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<char const*>(&bir), sizeof bir) == SOCKET_ERROR) {
    hata = error_code(WSAGetLastError(), boost::system::system_category());
  }
  if (!hata) dinleyici.bind(adres, hata);
  if (!hata) dinleyici.listen(boost::asio::socket_base::max_listen_connections, hata);
  if (hata) {
    error_code yoksay;
    dinleyici.close(yoksay);
  }
  return hata;
}

}  // namespace platform

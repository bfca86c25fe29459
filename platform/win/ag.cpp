#include "platform/platform.hpp"
#include "platform/dinleyici_secenegi.hpp"

#include <winsock2.h>

namespace platform {

error_code dinleyiciSecenegiAyarla(boost::asio::ip::tcp::acceptor& dinleyici) {
  // Exclusive use, never SO_REUSEADDR: on Windows that option would let this bind succeed over
  // a port that another program is listening on.
  BOOL const bir = TRUE;
  if (setsockopt(dinleyici.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char const*>(&bir),
                 sizeof bir) == SOCKET_ERROR) {
    return error_code(WSAGetLastError(), boost::system::system_category());
  }
  return {};
}

KabulHatasi kabulHatasiTuru(error_code hata) {
  if (hata.category() != boost::system::system_category()) return KabulHatasi::dinleyici;
  switch (hata.value()) {
    // A connection reset or given up before it was accepted: Windows completes the accept with
    // ERROR_NETNAME_DELETED (Asio retries that one itself), Wine with ERROR_UNEXP_NET_ERR,
    // filtering software with a reset or an abort.
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAETIMEDOUT:
    case WSAENETRESET:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_CONNECTION_ABORTED:
    case WSAEINTR:
    case WSAEWOULDBLOCK:
      return KabulHatasi::baglanti;
    case WSAEMFILE:
    case WSAENOBUFS:
    case WSA_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_PAGED_SYSTEM_RESOURCES:
    case ERROR_WORKING_SET_QUOTA:
    case ERROR_COMMITMENT_LIMIT:
      return KabulHatasi::kitlik;
    default:
      return KabulHatasi::dinleyici;
  }
}

}  // namespace platform

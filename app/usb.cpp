#include "usb.hpp"

asio::awaitable<bool> usbIslemi(Istek&, Yanit&) {
  // The drive routes are not built yet: no request is one of them.
  co_return false;
}

/*
 * Opens a listener step by step, each step running only if the earlier ones succeeded, and checks
 * the read-mode constant against Asio at compile time.
 */
#include "platform/platform.hpp"

#include "platform/dinleyici_secenegi.hpp"

namespace platform {

// CMake's constant against the Asio this platform is built with, which alone knows.
#if defined(BOOST_ASIO_HAS_IOCP)
static_assert(!okumaHemenDenenir, "Asio reads through the completion port here");
#else
static_assert(okumaHemenDenenir, "Asio reads through its reactor here");
#endif

error_code dinleyiciAc(boost::asio::ip::tcp::acceptor& dinleyici, boost::asio::ip::tcp::endpoint const& adres) {
  error_code hata;
  dinleyici.open(adres.protocol(), hata);
  if (hata) return hata;
  hata = dinleyiciSecenegiAyarla(dinleyici);
  if (!hata) dinleyici.bind(adres, hata);
  if (!hata) dinleyici.listen(boost::asio::socket_base::max_listen_connections, hata);
  if (hata) {
    // The close gets its own code so that it cannot overwrite the error returned to the caller.
    error_code yoksay;
    dinleyici.close(yoksay);
  }
  return hata;
}

}  // namespace platform

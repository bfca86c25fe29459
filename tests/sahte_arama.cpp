/*
 * Serves HTTP on a loopback port for tests, with one thread running the io_context. The accept
 * loop starts a coroutine per connection, which cuts request heads out of the stream, records each
 * and then awaits the handler for the answer. The recorded heads are shared with the caller's
 * thread, so the mutex guards them and the getters work on copies.
 */
#include "sahte_arama.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr auto tamam = asio::as_tuple(asio::use_awaitable);

}  // namespace

SahteArama::SahteArama() : kabulcu_(ioc_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {}

SahteArama::~SahteArama() { durdur(); }

void SahteArama::baslat(Isleyici isleyici) {
  // Stored before the thread starts, so no session can run without a handler.
  isleyici_ = std::move(isleyici);
  asio::co_spawn(ioc_, kabulEt(), asio::detached);
  is_ = std::thread([this] { ioc_.run(); });
}

void SahteArama::durdur() {
  ioc_.stop();
  // The destructor stops again after an explicit stop; the check skips the second join.
  if (is_.joinable()) is_.join();
}

unsigned short SahteArama::port() const { return kabulcu_.local_endpoint().port(); }

std::string SahteArama::adres(std::string_view yol) const {
  return "http://127.0.0.1:" + std::to_string(port()) + std::string(yol);
}

std::vector<std::string> SahteArama::istekler() const {
  std::lock_guard kilit(mu_);
  return istekler_;
}

std::vector<std::string> SahteArama::hedefler() const {
  std::vector<std::string> hedefler;
  for (auto const& bas : istekler()) hedefler.push_back(istekHedefi(bas));
  return hedefler;
}

std::string SahteArama::sonBasliklar() const {
  auto const hepsi = istekler();
  if (hepsi.empty()) return "";
  std::string const& bas = hepsi.back();
  std::string adlar;
  // After the request line, up to the empty line that ends the head.
  for (auto satir = bas.find("\r\n") + 2; satir < bas.size();) {
    auto const son = bas.find("\r\n", satir);
    auto const iki = bas.find(':', satir);
    if (son == std::string::npos || son == satir) break;
    // A line with no colon of its own finds a later line's colon or npos, both past son, and is
    // skipped.
    if (iki < son) adlar += bas.substr(satir, iki - satir) + "\n";
    satir = son + 2;
  }
  return adlar;
}

asio::awaitable<void> SahteArama::kabulEt() {
  for (;;) {
    auto [ec, soket] = co_await kabulcu_.async_accept(tamam);
    if (ec) co_return;
    ++kabul_;
    asio::co_spawn(ioc_, oturum(std::move(soket)), asio::detached);
  }
}

asio::awaitable<void> SahteArama::oturum(tcp::socket s) {
  std::string tampon;
  while (s.is_open()) {
    auto [ec, n] = co_await asio::async_read_until(s, asio::dynamic_buffer(tampon), "\r\n\r\n", tamam);
    if (ec) co_return;
    std::string bas = tampon.substr(0, n);
    // The read may bring bytes past the blank line; they stay in tampon as the start of the next
    // head.
    tampon.erase(0, n);
    {
      std::lock_guard kilit(mu_);
      istekler_.push_back(bas);
    }
    co_await isleyici_(s, istekHedefi(bas));
  }
}

asio::awaitable<void> yaz(tcp::socket& soket, std::string const& veri) {
  co_await asio::async_write(soket, asio::buffer(veri), tamam);
}

std::string cevap(unsigned durum, std::string const& govde, std::string const& ekBasliklar) {
  return "HTTP/1.1 " + std::to_string(durum) + " X\r\nContent-Length: " + std::to_string(govde.size()) + "\r\n" +
         ekBasliklar + "\r\n" + govde;
}

std::string istekHedefi(std::string_view bas) {
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters from index 4 give
  // "/a".
  auto const bosluk = bas.find(' ');
  return std::string(bas.substr(bosluk + 1, bas.find(' ', bosluk + 1) - bosluk - 1));
}

/*
 * Opens listeners from address text; a failure at either step, reading the address or opening it,
 * becomes one worded error.
 */
#include "http/dinleyici.hpp"

#include "platform/platform.hpp"
#include "temel/adres.hpp"

boost::system::result<asio::ip::tcp::acceptor, MetinliHata> adresteDinle(asio::io_context& io, std::string_view dinle) {
  auto const hata = [dinle](error_code kod) {
    return MetinliHata{kod, std::string(dinle) + " dinlenemedi: " + platform::hataMetni(kod)};
  };
  auto nokta = dinlemeNoktasi(dinle);
  if (!nokta) return hata(nokta.error());
  asio::ip::tcp::acceptor ln(io);
  if (auto kod = platform::dinleyiciAc(ln, *nokta)) return hata(kod);
  return ln;
}

bool dinlenebilirMi(std::string_view dinle) {
  // Declared before the listener, which must be destroyed before its context is.
  asio::io_context io;
  auto ln = adresteDinle(io, dinle);
  if (!ln) return false;
  error_code yoksay;
  // A failed close does not change the answer: the address could be opened.
  ln->close(yoksay);
  return true;
}

std::string portAcilamadiMetni(std::string_view dinle) {
  return "port " + std::string(dinle) + " açılamadı (başka bir program kullanıyor olabilir)";
}

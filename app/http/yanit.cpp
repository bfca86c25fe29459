#include "http/yanit.hpp"

#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/http/error.hpp>

#include <charconv>
#include <tuple>

Yanit::Yanit(beast::tcp_stream& akim, bool headMi, bool baglantiKalsin, std::string& baslikTamponu)
    : akim_(akim), headMi_(headMi), baslikMetni_(baslikTamponu) {
  yanit_.version(11);
  yanit_.keep_alive(baglantiKalsin);
}

namespace {

constexpr std::string_view satirSonu = "\r\n";
constexpr std::string_view sonParca = "0\r\n\r\n";
constexpr std::string_view satirSonuVeSonParca = "\r\n0\r\n\r\n";

// Writes the rest of the buffers, from `yazilan` on, through the event loop.
asio::awaitable<error_code> kalaniYaz(beast::tcp_stream& akim, std::array<asio::const_buffer, 4> parcalar,
                                      std::size_t yazilan) {
  beast::buffers_suffix<std::array<asio::const_buffer, 4>> kalan(parcalar);
  kalan.consume(yazilan);
  auto [hata, n] = co_await asio::async_write(akim, kalan, hatayla);
  co_return hata;
}

}  // namespace

asio::const_buffer Yanit::baslikParcasi() {
  if (baslikGitti_) return {};
  baslikGitti_ = true;
  // The status line and the fields as they stand, in the order they were set.
  auto& m = baslikMetni_;
  m.clear();
  m.append("HTTP/1.1 ");
  char sayi[8];
  auto const son = std::to_chars(sayi, sayi + sizeof sayi, yanit_.result_int()).ptr;
  m.append(sayi, son);
  m.push_back(' ');
  m.append(yanit_.reason());
  m.append(satirSonu);
  for (auto const& alan : yanit_) {
    m.append(alan.name_string());
    m.append(": ");
    m.append(alan.value());
    m.append(satirSonu);
  }
  m.append(satirSonu);
  return asio::buffer(m);
}

bool Yanit::hemenGonder(Parcalar const& parcalar, std::size_t& yazilan, error_code& hata) {
  std::size_t const toplam = asio::buffer_size(parcalar);
  if (toplam == 0) return false;
  yazilan = akim_.socket().write_some(parcalar, hata);
  // Waiting for room is no failure.
  if (hata == asio::error::would_block || hata == asio::error::try_again) hata = {};
  return !hata && yazilan < toplam;
}

error_code Yanit::yazildi(error_code hata, bool sonMu) {
  if (hata) {
    bozuk_ = true;
  } else if (sonMu) {
    bitti_ = true;
  }
  return hata;
}

asio::awaitable<error_code> Yanit::gonder(unsigned durum, std::string_view govde) {
  if (basladi_) co_return http::error::bad_target;  // the reply was started already
  basladi_ = true;
  // Header and body leave in one write.
  yanit_.result(durum);
  yanit_.content_length(govde.size());
  Parcalar const parcalar{baslikParcasi(), headMi_ ? asio::const_buffer{} : asio::buffer(govde)};
  error_code hata;
  std::size_t yazilan = 0;
  if (hemenGonder(parcalar, yazilan, hata)) hata = co_await kalaniYaz(akim_, parcalar, yazilan);
  co_return yazildi(hata, true);
}

error_code Yanit::baslat(unsigned durum, std::optional<std::uint64_t> uzunluk) {
  if (basladi_) return http::error::bad_target;  // the reply was started already
  basladi_ = true;
  yanit_.result(durum);
  if (uzunluk) {
    yanit_.content_length(*uzunluk);
  } else {
    yanit_.chunked(true);
    parcali_ = true;
  }
  return {};
}

asio::awaitable<error_code> Yanit::basligiGonder() {
  if (!basladi_ || bozuk_) co_return asio::error::not_connected;
  if (baslikGitti_) co_return error_code{};
  Parcalar const parcalar{baslikParcasi()};
  error_code hata;
  std::size_t yazilan = 0;
  if (hemenGonder(parcalar, yazilan, hata)) hata = co_await kalaniYaz(akim_, parcalar, yazilan);
  co_return yazildi(hata, false);
}

asio::awaitable<error_code> Yanit::yaz(asio::const_buffer parca, bool sonMu) {
  if (!basladi_ || bozuk_ || bitti_) co_return asio::error::not_connected;
  // An empty chunk would end the body; a HEAD reply has none.
  if (headMi_ || parca.size() == 0) {
    if (sonMu) co_return co_await bitir();
    co_return error_code{};
  }
  Parcalar parcalar{baslikParcasi(), {}, parca, {}};
  if (parcali_) {
    auto [son, _] = std::to_chars(parcaBasi_.data(), parcaBasi_.data() + 16, parca.size(), 16);
    *son++ = '\r';
    *son++ = '\n';
    parcalar[1] = asio::buffer(parcaBasi_.data(), static_cast<std::size_t>(son - parcaBasi_.data()));
    parcalar[3] = asio::buffer(sonMu ? satirSonuVeSonParca : satirSonu);
  }
  error_code hata;
  std::size_t yazilan = 0;
  if (hemenGonder(parcalar, yazilan, hata)) hata = co_await kalaniYaz(akim_, parcalar, yazilan);
  co_return yazildi(hata, sonMu);
}

asio::awaitable<error_code> Yanit::bitir() {
  if (!basladi_ || bozuk_ || bitti_) co_return asio::error::not_connected;
  bool const sonParcaGerek = parcali_ && !headMi_;
  Parcalar const parcalar{baslikParcasi(), sonParcaGerek ? asio::buffer(sonParca) : asio::const_buffer{}};
  error_code hata;
  std::size_t yazilan = 0;
  if (hemenGonder(parcalar, yazilan, hata)) hata = co_await kalaniYaz(akim_, parcalar, yazilan);
  co_return yazildi(hata, true);
}

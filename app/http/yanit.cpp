#include "http/yanit.hpp"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/write.hpp>

#include <tuple>

Yanit::Yanit(beast::tcp_stream& akim, bool headMi, bool baglantiKalsin) : akim_(akim), headMi_(headMi) {
  yanit_.version(11);
  yanit_.keep_alive(baglantiKalsin);
}

namespace {

// Writes what the serializer has at once, as far as the socket takes it without waiting, and the
// rest through the event loop. A usual reply fits in the socket's buffer and so costs no trip
// through the event loop. `need_buffer` (a streamed piece written) is success.
asio::awaitable<error_code> yazHemen(beast::tcp_stream& akim, http::response_serializer<http::buffer_body>& sr,
                                     bool yalnizBaslik) {
  error_code hata;
  if (yalnizBaslik) {
    http::write_header(akim.socket(), sr, hata);
  } else {
    http::write(akim.socket(), sr, hata);
  }
  if (hata == asio::error::would_block || hata == asio::error::try_again) {
    if (yalnizBaslik) {
      std::tie(hata, std::ignore) = co_await http::async_write_header(akim, sr, hatayla);
    } else {
      std::tie(hata, std::ignore) = co_await http::async_write(akim, sr, hatayla);
    }
  }
  if (hata == http::error::need_buffer) hata = {};
  co_return hata;
}

}  // namespace

asio::awaitable<error_code> Yanit::gonder(unsigned durum, std::string_view govde) {
  if (sr_) co_return http::error::bad_target;  // the reply was started already
  // Header and body leave in one write.
  yanit_.result(durum);
  yanit_.content_length(govde.size());
  yanit_.body().data = govde.empty() ? nullptr : const_cast<char*>(govde.data());
  yanit_.body().size = govde.size();
  yanit_.body().more = false;
  sr_.emplace(yanit_);
  baslikGitti_ = true;
  error_code const hata = co_await yazHemen(akim_, *sr_, headMi_);
  if (hata) {
    bozuk_ = true;
  } else {
    bitti_ = true;
  }
  co_return hata;
}

error_code Yanit::baslat(unsigned durum, std::optional<std::uint64_t> uzunluk) {
  if (sr_) return http::error::bad_target;  // the reply was started already
  yanit_.result(durum);
  if (uzunluk) {
    yanit_.content_length(*uzunluk);
  } else {
    yanit_.chunked(true);
  }
  yanit_.body().data = nullptr;
  yanit_.body().size = 0;
  yanit_.body().more = true;
  sr_.emplace(yanit_);
  return {};
}

asio::awaitable<error_code> Yanit::basligiGonder() {
  if (!sr_ || bozuk_) co_return asio::error::not_connected;
  if (baslikGitti_) co_return error_code{};
  baslikGitti_ = true;
  error_code const hata = co_await yazHemen(akim_, *sr_, true);
  if (hata) bozuk_ = true;
  co_return hata;
}

asio::awaitable<error_code> Yanit::yazici(bool sonMu) {
  // The serializer puts a header that has not gone out in front of the body's bytes.
  baslikGitti_ = true;
  error_code const hata = co_await yazHemen(akim_, *sr_, false);
  if (hata) bozuk_ = true;
  if (sonMu && !hata) bitti_ = true;
  co_return hata;
}

asio::awaitable<error_code> Yanit::yaz(asio::const_buffer parca, bool sonMu) {
  if (!sr_ || bozuk_ || bitti_) co_return asio::error::not_connected;
  if (headMi_ || parca.size() == 0) {
    if (sonMu) co_return co_await bitir();
    co_return error_code{};
  }
  yanit_.body().data = const_cast<void*>(parca.data());
  yanit_.body().size = parca.size();
  yanit_.body().more = !sonMu;
  co_return co_await yazici(sonMu);
}

asio::awaitable<error_code> Yanit::bitir() {
  if (!sr_ || bozuk_ || bitti_) co_return asio::error::not_connected;
  if (headMi_) {
    auto hata = co_await basligiGonder();
    if (!hata) bitti_ = true;
    co_return hata;
  }
  yanit_.body().data = nullptr;
  yanit_.body().size = 0;
  yanit_.body().more = false;
  co_return co_await yazici(true);
}

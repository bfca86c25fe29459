#include "http/http_sunucu.hpp"

#include "temel/log.hpp"
#include "platform/platform.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/parse.hpp>

#include <array>
#include <future>
#include <utility>

namespace {

constexpr auto hataYok = asio::as_tuple(asio::use_awaitable);

// Unread request bodies up to this size are read off so that the connection can be kept.
constexpr std::uint64_t azamiAtilanGovde = 256 * 1024;

constexpr std::size_t govdeTamponu = 64 * 1024;
constexpr std::size_t bostaTampon = 4 * 1024;

// How long a closing connection reads off what the client still sends: long enough for a few
// MiB of a body we did not read to arrive on a busy machine; a client that stops sending ends it.
constexpr auto kapanisBeklemesi = std::chrono::seconds(2);

constexpr std::size_t baslikSiniri = 1024 * 1024;

// What the raw bytes of a request's line and headers showed.
enum class HamBaslik { tamam, bozuk, buyuk };

// A header line longer than this cannot be held by the parser's fields (a name or value of at most
// 65,533 bytes); such a request gets the same 431 as a header block over the limit.
constexpr std::size_t azamiBaslikSatiri = 65535;

// Reads until the request's line and headers are wholly in `tampon`, checking on the raw bytes
// what the parser would let through: a line ended by LF alone, and a header line folded onto the
// next (obs-fold), which the parser joins silently while a proxy in front may read it otherwise.
// A read failure comes back as it is, the end of the stream after some bytes as partial_message.
asio::awaitable<std::pair<error_code, HamBaslik>> hamBaslikOku(beast::tcp_stream& akim, beast::flat_buffer& tampon) {
  std::size_t bakilan = 0;
  // Where the line being read begins; the request line (the first) may be longer than a field.
  std::size_t satirBasi = 0;
  bool istekSatiri = true;
  for (;;) {
    std::string_view const veri(static_cast<char const*>(tampon.data().data()), tampon.size());
    for (;; ++bakilan) {
      bakilan = std::min(veri.find('\n', bakilan), veri.size());
      if (!istekSatiri && bakilan - satirBasi > azamiBaslikSatiri + 1) {
        co_return std::pair{error_code{}, HamBaslik::buyuk};
      }
      if (bakilan == veri.size()) break;
      if (bakilan == 0 || veri[bakilan - 1] != '\r') co_return std::pair{error_code{}, HamBaslik::bozuk};
      if (bakilan >= 3 && veri[bakilan - 2] == '\n' && veri[bakilan - 3] == '\r') {
        co_return std::pair{error_code{}, HamBaslik::tamam};
      }
      satirBasi = bakilan + 1;
      istekSatiri = false;
      // Whether the next line continues this one shows only with its first byte.
      if (bakilan + 1 == veri.size()) break;
      if (veri[bakilan + 1] == ' ' || veri[bakilan + 1] == '\t') co_return std::pair{error_code{}, HamBaslik::bozuk};
    }
    if (veri.size() > baslikSiniri) co_return std::pair{error_code{}, HamBaslik::buyuk};
    auto [hata, n] = co_await akim.async_read_some(tampon.prepare(beast::read_size(tampon, 64 * 1024)), hataYok);
    if (hata == asio::error::eof && tampon.size() > 0) hata = http::error::partial_message;
    if (hata) co_return std::pair{hata, HamBaslik::tamam};
    tampon.commit(n);
  }
}

// Only a body framed by "Content-Length" or by chunked coding alone is read. Any other transfer
// coding, "chunked" named twice or not last, or a coding in an HTTP/1.0 request leaves the body's
// end to guesswork (the parser would take such a request as bodiless and read its body as the next
// request), so the request is refused and the connection closed.
bool aktarimKodlamasiGecerliMi(http::request_header<> const& baslik) {
  std::size_t adet = 0;
  bool tamam = false;
  for (auto const& alan : baslik) {
    if (alan.name() != http::field::transfer_encoding) continue;
    ++adet;
    http::token_list const kodlamalar{alan.value()};
    auto it = kodlamalar.begin();
    tamam = it != kodlamalar.end() && beast::iequals(*it, "chunked") && ++it == kodlamalar.end();
  }
  return adet == 0 || (adet == 1 && tamam && baslik.version() >= 11);
}

}  // namespace

Istek::Istek(beast::tcp_stream& akim, beast::flat_buffer& tampon, Ayristirici& ayristirici)
    : akim_(akim), tampon_(tampon), ayristirici_(ayristirici) {}

bool Istek::hedefiCoz() {
  // The query is kept as sent and read later by the form rules, which skip malformed pairs;
  // only the path must decode.
  std::string_view hedef = baslik().target();
  std::string_view yolVeSorgu = hedef;
  if (hedef.empty() || hedef.front() != '/') {
    auto u = boost::urls::parse_absolute_uri(hedef);
    if (!u || !u->has_authority()) return false;
    host_ = u->encoded_host_and_port();
    auto const yolBasi = hedef.find('/', hedef.find("//") + 2);
    auto const sorguBasi = hedef.find('?');
    yolVeSorgu = yolBasi < sorguBasi ? hedef.substr(yolBasi) : hedef.substr(std::min(sorguBasi, hedef.size()));
  } else {
    host_ = baslikDegeri(http::field::host);
  }
  auto const soru = yolVeSorgu.find('?');
  auto yol = yuzdeCoz(yolVeSorgu.substr(0, soru));
  if (!yol) return false;
  yol_ = std::move(*yol);
  hamSorgu_ = soru == std::string_view::npos ? std::string_view{} : yolVeSorgu.substr(soru + 1);
  return true;
}

std::string_view Istek::baslikDegeri(http::field alan) const {
  auto it = baslik().find(alan);
  return it == baslik().end() ? std::string_view{} : std::string_view(it->value());
}

std::optional<std::uint64_t> Istek::kalanGovde() const {
  if (dogrudanKalan_) return *dogrudanKalan_;
  if (ayristirici_.chunked()) return std::nullopt;
  return ayristirici_.content_length_remaining().value_or(0);
}

SorguDegerleri const& Istek::sorgu() const {
  if (!sorgu_) sorgu_ = sorguCoz(hamSorgu_);
  return *sorgu_;
}

asio::awaitable<boost::system::result<std::size_t>> Istek::govdeOku(asio::mutable_buffer tampon) {
  // A socket that has reported its end is not read again: Asio's epoll reactor then waits for a
  // readiness change that never comes, and the connection would hang on forever.
  if (govdeHatasi_) co_return govdeHatasi_;
  if (tampon.size() == 0) co_return std::size_t{0};
  if (!devamGonderildi_) {
    devamGonderildi_ = true;
    if (!ayristirici_.is_done() && beast::iequals(baslikDegeri(http::field::expect), "100-continue")) {
      static constexpr std::string_view devam = "HTTP/1.1 100 Continue\r\n\r\n";
      auto [hata, n] = co_await asio::async_write(akim_, asio::buffer(devam), hataYok);
      if (hata) {
        govdeHatasi_ = hata;
        co_return hata;
      }
    }
  }
  // A body with a length is read past the parser: what already came with the header is taken from
  // the connection's buffer, the rest straight from the socket into the caller's buffer, with no
  // copy between buffers and reads as large as that buffer.
  if (!dogrudanKalan_ && !ayristirici_.chunked()) dogrudanKalan_ = ayristirici_.content_length_remaining().value_or(0);
  if (dogrudanKalan_) {
    if (*dogrudanKalan_ == 0) co_return std::size_t{0};
    auto const istenen = static_cast<std::size_t>(std::min<std::uint64_t>(*dogrudanKalan_, tampon.size()));
    std::size_t n = 0;
    if (tampon_.size() > 0) {
      n = asio::buffer_copy(asio::buffer(tampon.data(), istenen), tampon_.data());
      tampon_.consume(n);
    } else {
      error_code hata;
      std::tie(hata, n) = co_await akim_.async_read_some(asio::buffer(tampon.data(), istenen), hataYok);
      if (hata) {
        govdeHatasi_ = hata == asio::error::eof ? error_code(http::error::partial_message) : hata;
        co_return govdeHatasi_;
      }
    }
    *dogrudanKalan_ -= n;
    co_return n;
  }
  // Beast reads no more than the buffer's free capacity at a time; a chunked body gets a roomy
  // buffer, which the connection gives back once the request is done.
  if (tampon_.capacity() < govdeTamponu) tampon_.reserve(govdeTamponu);
  while (!ayristirici_.is_done()) {
    auto& govde = ayristirici_.get().body();
    govde.data = tampon.data();
    govde.size = tampon.size();
    auto [hata, n] = co_await http::async_read(akim_, tampon_, ayristirici_, hataYok);
    if (hata && hata != http::error::need_buffer) {
      govdeHatasi_ = hata;
      co_return hata;
    }
    std::size_t okunan = tampon.size() - govde.size;
    if (okunan > 0) co_return okunan;
  }
  co_return std::size_t{0};
}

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
      std::tie(hata, std::ignore) = co_await http::async_write_header(akim, sr, hataYok);
    } else {
      std::tie(hata, std::ignore) = co_await http::async_write(akim, sr, hataYok);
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

HttpSunucu::HttpSunucu(asio::io_context& io, Isleyici isleyici, std::chrono::steady_clock::duration baslikSuresi)
    : io_(io), isleyici_(std::move(isleyici)), baslikSuresi_(baslikSuresi) {}

void HttpSunucu::sun(asio::ip::tcp::acceptor dinleyici, std::function<void(error_code)> durdu) {
  error_code hata;
  port_ = dinleyici.local_endpoint(hata).port();
  dinleyici_.emplace(std::move(dinleyici));
  durdu_ = std::move(durdu);
  asio::co_spawn(io_, [self = shared_from_this()] { return self->kabulDongusu(); },
                 [](std::exception_ptr e) {
                   if (e) logYaz("sunucu durdu: beklenmeyen hata");
                 });
}

asio::awaitable<void> HttpSunucu::kabulDongusu() {
  // A failure that concerns one incoming connection never ends serving: it is logged (a burst at
  // most once a second) and the next connection accepted; after a shortage of descriptors or
  // memory the loop waits first, 5 ms doubling up to 1 s, so that it does not spin while the
  // shortage lasts. Only the close or a failure of the listener itself ends the loop.
  constexpr auto ilkBekleme = std::chrono::milliseconds(5);
  constexpr auto sonBekleme = std::chrono::seconds(1);
  std::chrono::steady_clock::duration bekleme{};
  SeyrekLog kabulLogu(std::chrono::seconds(1));
  for (;;) {
    auto [hata, soket] = co_await dinleyici_->async_accept(hataYok);
    if (kapali_) co_return;
    if (!hata) {
      bekleme = {};
      asio::co_spawn(io_, oturum(std::move(soket)), [](std::exception_ptr e) {
        if (e) logYaz("bağlantı beklenmeyen bir hatayla kapandı");
      });
      continue;
    }
    auto const tur = platform::kabulHatasiTuru(hata);
    if (tur == platform::KabulHatasi::dinleyici) {
      if (durdu_) durdu_(hata);
      co_return;
    }
    kabulLogu.yaz("bağlantı kabul edilemedi: " + platform::hataMetni(hata));
    if (tur == platform::KabulHatasi::kitlik) {
      bekleme = bekleme == decltype(bekleme){} ? decltype(bekleme){ilkBekleme} : std::min<decltype(bekleme)>(bekleme * 2, sonBekleme);
      asio::steady_timer bekle(io_, bekleme);
      co_await bekle.async_wait(hataYok);
      if (kapali_) co_return;
    }
  }
}

asio::awaitable<void> HttpSunucu::oturum(asio::ip::tcp::socket soket) {
  auto self = shared_from_this();
  beast::tcp_stream akim(std::move(soket));
  if (kapali_) co_return;
  // Replies leave in several writes (header, pieces); waiting to merge them only adds latency.
  error_code yoksay;
  akim.socket().set_option(asio::ip::tcp::no_delay(true), yoksay);
  // Replies are first written without waiting (see `yazHemen`): a write that would have to wait
  // then says so instead of blocking the network thread.
  akim.socket().non_blocking(true, yoksay);
  baglantilar_.insert(&akim);
  struct Kayit {
    HttpSunucu& s;
    beast::tcp_stream* a;
    ~Kayit() { s.baglantilar_.erase(a); }
  } kayit{*this, &akim};
  Isleyici isleyici = isleyici_;
  beast::flat_buffer tampon;

  // The first request's line and headers must arrive within the limit from the accept on. Between
  // requests an idle keep-alive connection waits without limit, and the limit starts again with
  // the next request's first byte.
  akim.expires_after(baslikSuresi_);
  for (bool ilk = true;; ilk = false) {
    if (!ilk && tampon.size() == 0) {
      akim.expires_never();
      auto [hata, n] = co_await akim.async_read_some(tampon.prepare(4096), hataYok);
      if (hata || kapali_) break;
      tampon.commit(n);
    }
    if (!ilk) akim.expires_after(baslikSuresi_);
    Istek::Ayristirici ayristirici;
    ayristirici.header_limit(baslikSiniri);
    ayristirici.body_limit(boost::none);
    auto [hata, ham] = co_await hamBaslikOku(akim, tampon);
    if (kapali_) break;
    if (!hata && ham == HamBaslik::tamam) {
      // The whole header is in the buffer: it is parsed here, without another trip through the
      // event loop.
      tampon.consume(ayristirici.put(tampon.data(), hata));
      if (!hata && !ayristirici.is_header_done()) hata = http::error::bad_version;
      if (!hata && !aktarimKodlamasiGecerliMi(ayristirici.get().base())) hata = http::error::bad_transfer_encoding;
    } else if (!hata) {
      hata = ham == HamBaslik::buyuk ? http::error::header_limit : http::error::bad_line_ending;
    }
    if (hata) {
      if (hata == beast::error::timeout || hata == http::error::end_of_stream || hata == asio::error::eof) break;
      std::string_view yanit = hata == http::error::header_limit
                                   ? "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; "
                                     "charset=utf-8\r\nConnection: close\r\n\r\n431 Request Header Fields Too Large"
                                   : "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; "
                                     "charset=utf-8\r\nConnection: close\r\n\r\n400 Bad Request";
      akim.expires_after(baslikSuresi_);
      co_await asio::async_write(akim, asio::buffer(yanit), hataYok);
      break;
    }
    akim.expires_never();

    Istek istek(akim, tampon, ayristirici);
    bool const headMi = istek.baslik().method() == http::verb::head;
    Yanit yanit(akim, headMi, ayristirici.get().keep_alive());
    if (istek.baslik().target() == "*") {
      bool const options = istek.baslik().method() == http::verb::options;
      co_await yanit.gonder(options ? 200 : 400, options ? "" : "400 Bad Request");
    } else if (!istek.hedefiCoz()) {
      yanit.basliklar().set(http::field::connection, "close");
      co_await yanit.gonder(400, "400 Bad Request");
      break;
    } else {
      co_await isleyici(istek, yanit);
      if (!yanit.basladiMi()) {
        co_await yanit.gonder(200, "");
      } else if (!yanit.bittiMi()) {
        co_await yanit.basligiGonder();
      }
    }
    if (kapali_ || !yanit.baglantiKalsinMi()) break;

    // Read off what the handler left of the body, when that is little, so the next request
    // starts at its first byte; otherwise give the connection up.
    if (!istek.govdeBittiMi()) {
      auto kalan = istek.kalanGovde();
      if (!kalan || *kalan > azamiAtilanGovde) break;
      std::array<char, 8192> at;
      bool tamam = true;
      while (!istek.govdeBittiMi()) {
        auto okunan = co_await istek.govdeOku(asio::buffer(at));
        if (!okunan || *okunan == 0) {
          tamam = istek.govdeBittiMi();
          break;
        }
      }
      if (!tamam || kapali_) break;
    }
    // An idle connection keeps only a small buffer.
    if (tampon.size() == 0 && tampon.capacity() > bostaTampon) tampon.shrink_to_fit();
  }
  if (!kapali_) {
    // The client may still be sending a body that was not read: closing at once would reset the
    // connection and could destroy the reply before the client reads it. Stop sending, read off
    // what still comes for a moment, then close.
    akim.socket().shutdown(asio::ip::tcp::socket::shutdown_send, yoksay);
    akim.expires_after(kapanisBeklemesi);
    for (;;) {
      auto [hata, n] = co_await akim.async_read_some(tampon.prepare(bostaTampon), hataYok);
      if (hata || kapali_) break;
      tampon.consume(tampon.size());
    }
  }
  akim.close();
}

void HttpSunucu::hemenKapat() {
  if (kapali_) return;
  kapali_ = true;
  error_code yoksay;
  if (dinleyici_) dinleyici_->close(yoksay);
  port_ = 0;
  for (auto* akim : baglantilar_) {
    akim->socket().shutdown(asio::ip::tcp::socket::shutdown_both, yoksay);
    akim->close();
  }
  if (kapanisIsi_) {
    auto is = std::move(kapanisIsi_);
    is();
  }
  // The handler's generation values (the outgoing client above all) are released here, on the
  // network thread; requests still running hold their own copies.
  isleyici_ = nullptr;
}

void HttpSunucu::kapat() {
  std::promise<void> bitti;
  asio::post(io_, [self = shared_from_this(), &bitti] {
    self->hemenKapat();
    bitti.set_value();
  });
  bitti.get_future().wait();
}

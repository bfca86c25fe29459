#include "http/istek.hpp"

#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t govdeTamponu = 64 * 1024;

}  // namespace

Istek::Istek(TcpAkimi& akim, beast::flat_buffer& tampon, Ayristirici& ayristirici, GovdeButceleri butceler,
             SunucuSinirlari const& sinirlar, BaglantiSiniri::Uye* uye)
    : akim_(akim),
      tampon_(tampon),
      ayristirici_(ayristirici),
      butceler_(butceler),
      sinirlar_(sinirlar),
      uye_(uye),
      kredi_(static_cast<double>(sinirlar.AsgariHiz) * std::chrono::duration<double>(sinirlar.HizPenceresi).count()) {}

template <class Okuma>
Beklenen<std::pair<error_code, std::size_t>> Istek::zamanliOku(Okuma oku) {
  // The read may wait until the body's credit runs out at the minimum rate, and never longer than
  // the limit for a body that brings nothing; Beast closes the connection at the expiry.
  // Without a minimum rate only that limit holds.
  using Sure = std::chrono::steady_clock::duration;
  double const hiz = static_cast<double>(sinirlar_.AsgariHiz);
  Sure krediSuresi = sinirlar_.GovdeSuresi;
  if (sinirlar_.AsgariHiz > 0) {
    if (kredi_ <= 0) co_return std::pair{error_code(beast::error::timeout), std::size_t{0}};
    krediSuresi = std::chrono::duration_cast<Sure>(std::chrono::duration<double>(kredi_ / hiz));
  }
  auto const basi = std::chrono::steady_clock::now();
  akim_.expires_after(std::min(sinirlar_.GovdeSuresi, krediSuresi));
  if (uye_) uye_->evre(Evre::govde);
  auto [hata, n] = co_await oku();
  akim_.expires_never();
  if (uye_) {
    uye_->okundu(n);
    uye_->evre(Evre::isleniyor);
  }
  double const beklenen = std::chrono::duration<double>(std::chrono::steady_clock::now() - basi).count();
  double const azami = static_cast<double>(sinirlar_.AsgariHiz) * std::chrono::duration<double>(sinirlar_.HizPenceresi).count();
  kredi_ = std::min(azami, kredi_ - hiz * beklenen + static_cast<double>(n));
  co_return std::pair{hata, n};
}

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
  // The fields are few, and each knows its name as a number: a walk through them costs far less than
  // the container's lookup by name, which compares the names' letters (27 instructions against 260).
  for (auto const& f : baslik())
    if (f.name() == alan) return f.value();
  return {};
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

Beklenen<boost::system::result<std::size_t>> Istek::govdeOku(asio::mutable_buffer tampon) {
  // A socket that has reported its end is not read again: Asio's epoll reactor then waits for a
  // readiness change that never comes, and the connection would hang on forever.
  if (govdeHatasi_) co_return govdeHatasi_;
  if (tampon.size() == 0) co_return std::size_t{0};
  if (!devamGonderildi_) {
    devamGonderildi_ = true;
    if (!ayristirici_.is_done() && beast::iequals(baslikDegeri(http::field::expect), "100-continue")) {
      static constexpr std::string_view devam = "HTTP/1.1 100 Continue\r\n\r\n";
      akim_.expires_after(sinirlar_.GondermeSuresi);
      auto [hata, n] = co_await asio::async_write(akim_, asio::buffer(devam), hatayla);
      akim_.expires_never();
      if (uye_) uye_->yazildi(n);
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
      std::tie(hata, n) = co_await zamanliOku(
          [&] { return akim_.async_read_some(asio::buffer(tampon.data(), istenen), hatayla); });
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
    // One read at a time, each with the deadline on its own: a body that trickles makes progress.
    auto [hata, n] = co_await zamanliOku([&] { return http::async_read_some(akim_, tampon_, ayristirici_, hatayla); });
    if (hata && hata != http::error::need_buffer) {
      govdeHatasi_ = hata;
      co_return hata;
    }
    std::size_t okunan = tampon.size() - govde.size;
    if (okunan > 0) co_return okunan;
  }
  co_return std::size_t{0};
}

Beklenen<Dolum> Istek::doldur(std::span<char> hedef) {
  Dolum d;
  while (d.Okunan < hedef.size()) {
    auto n = co_await govdeOku(asio::buffer(hedef.data() + d.Okunan, hedef.size() - d.Okunan));
    if (!n) {
      d.Kesildi = true;
      break;
    }
    if (*n == 0) break;
    d.Okunan += *n;
  }
  co_return d;
}

Beklenen<SinirliGovde> Istek::sinirliOku(std::size_t sinir, ButceTuru butce) {
  // The text grows with what arrives, so that a short body costs a short buffer.
  constexpr std::size_t parca = 16 * 1024;
  SinirliGovde g;
  g.Pay = (butce == ButceTuru::ayar ? butceler_.Ayar : butceler_.Ortak).pay();
  while (g.Metin.size() < sinir) {
    std::size_t const once = g.Metin.size();
    std::size_t const istenen = std::min(sinir, once + parca);
    if (istenen > g.Metin.capacity()) {
      // The text's room doubles, and the budget is asked for it first.
      std::size_t const oda = std::min(sinir, std::max(istenen, g.Metin.capacity() * 2));
      if (!g.Pay.buyut(oda)) {
        g.Kesildi = g.ButceYok = true;
        break;
      }
      g.Metin.reserve(oda);
    }
    g.Metin.resize(istenen);
    Dolum const d = co_await doldur(std::span<char>(g.Metin).subspan(once));
    g.Metin.resize(once + d.Okunan);
    g.Kesildi = d.Kesildi;
    if (d.Kesildi || g.Metin.size() < istenen) break;
  }
  co_return g;
}

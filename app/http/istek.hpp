#pragma once

// A request of a connection: its line and headers as read, and its body read piece by piece.

#include "http/baglanti_siniri.hpp"
#include "http/govde_butcesi.hpp"
#include "http/sunucu_sinirlari.hpp"
#include "http/tamamlama.hpp"
#include "temel/sorgu.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/system/result.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

/// What reading a body into a buffer gave: the bytes read, and whether the body broke off.
struct Dolum {
  std::size_t Okunan = 0;
  bool Kesildi = false;
};

/// A body read as text up to a bound: what came, and whether it broke off before its end or the
/// bound; `ButceYok` when it broke off because the server's body budget had no room for it (then
/// `Kesildi` too). The text's share of the budget is held as long as the text.
struct SinirliGovde {
  std::string Metin;
  bool Kesildi = false;
  bool ButceYok = false;
  GovdeButcesi::Pay Pay;
};

/// The budgets a body's memory comes from.
struct GovdeButceleri {
  /// Every body's but the settings routes'.
  GovdeButcesi& Ortak;
  /// The settings routes' (behind the token).
  GovdeButcesi& Ayar;
};

/// Which of `GovdeButceleri` a body takes its memory from.
enum class ButceTuru : std::uint8_t { ortak, ayar };

/// A request whose line and headers have been read; its body is read piece by piece.
class Istek {
 public:
  using Ayristirici = http::request_parser<http::buffer_body>;

  /// Bodies take their memory from `butceler`. A body that brings no byte for the bounds'
  /// `GovdeSuresi`, or whose bytes fall behind `AsgariHiz` of the time spent waiting for them by
  /// more than `HizPenceresi` of it, fails, and its connection is closed. `uye` counts the
  /// bytes read and the time spent waiting for them.
  Istek(TcpAkimi& akim, beast::flat_buffer& tampon, Ayristirici& ayristirici, GovdeButceleri butceler,
        SunucuSinirlari const& sinirlar, BaglantiSiniri::Uye* uye = nullptr);

  /// Reads the request target; false when it is neither origin-form nor absolute-form.
  bool hedefiCoz();

  /// The connection the request came on.
  TcpAkimi& akim() { return akim_; }

  http::request_header<> const& baslik() const { return ayristirici_.get().base(); }
  /// True when the client asks to keep the connection for another request.
  bool baglantiKalsinMi() const { return ayristirici_.get().keep_alive(); }
  /// The method exactly as sent.
  std::string_view yontem() const { return baslik().method_string(); }
  /// The percent-decoded path ("" when an absolute-form target has none).
  std::string const& yol() const { return yol_; }
  /// The query as sent, without "?".
  std::string_view hamSorgu() const { return hamSorgu_; }
  /// The host the request is addressed to: the absolute-form target's, else the "Host" header's.
  std::string_view host() const { return host_; }
  /// The first value of a header, or the empty text.
  std::string_view baslikDegeri(http::field alan) const;
  /// The form-decoded query.
  SorguDegerleri const& sorgu() const;

  /// Reads the next piece of the body into `tampon`; 0 at its end. After a failure every later
  /// call gives the same failure without reading again.
  Beklenen<boost::system::result<std::size_t>> govdeOku(asio::mutable_buffer tampon);
  /// True when the body has been read to its end (or there is none).
  bool govdeBittiMi() const { return dogrudanKalan_ ? *dogrudanKalan_ == 0 : ayristirici_.is_done(); }
  /// Bytes of a body framed by "Content-Length" still to read; none for a chunked body.
  std::optional<std::uint64_t> kalanGovde() const;

  /// Reads the body into `hedef` until it is full or the body ends.
  Beklenen<Dolum> doldur(std::span<char> hedef);
  /// Reads at most `sinir` bytes of the body as text, its memory from the budget `butce`; a body
  /// that broke off gives what came.
  Beklenen<SinirliGovde> sinirliOku(std::size_t sinir, ButceTuru butce = ButceTuru::ortak);
  /// A share of `boyut` bytes of the server's body budget, for buffers that a body passes through;
  /// none when the budget lacks them.
  std::optional<GovdeButcesi::Pay> govdePayi(std::size_t boyut) { return butceler_.Ortak.ayir(boyut); }

 private:
  TcpAkimi& akim_;
  beast::flat_buffer& tampon_;
  Ayristirici& ayristirici_;
  /// Reads the next bytes of the body from the socket with `oku`, within the body's deadline, and
  /// counts them; the deadline's failure is `beast::error::timeout`.
  template <class Okuma>
  Beklenen<std::pair<error_code, std::size_t>> zamanliOku(Okuma oku);

  GovdeButceleri butceler_;
  SunucuSinirlari const& sinirlar_;
  BaglantiSiniri::Uye* uye_;
  // Bytes the body may still fall behind the minimum rate: full when it starts, less for every
  // second spent waiting, more for every byte that came.
  double kredi_;
  std::string yol_;
  std::string_view hamSorgu_;
  std::string host_;
  mutable std::optional<SorguDegerleri> sorgu_;
  bool devamGonderildi_ = false;
  error_code govdeHatasi_;
  // A body framed by its length is read past the parser, straight into the caller's buffer: the
  // bytes left of it once that began.
  std::optional<std::uint64_t> dogrudanKalan_;
};

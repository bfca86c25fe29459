#pragma once

// The outgoing client's connections: connecting one, the idle ones kept per target for the next
// exchange, the watcher that ends an exchange whose deadline passed, the reply's parser with the
// one loop that reads it, and the reply a caller reads the body from.

#include "http/okuma_sirasi.hpp"
#include "http/tamamlama.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/system/result.hpp>
#include <boost/url/url_view.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace istemci {

using Zaman = std::chrono::steady_clock::time_point;
using Zamanlayici =
    asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>, AgYurutucu>;

/// Of the reply's header only the status and "Location" are kept (the framing and keep-alive the
/// parser reads itself): the caller gets the status and the body, never the other fields, so they
/// are not stored. The body goes straight into the caller's buffer, as far as it reaches; the
/// parser then stops with need_buffer.
class CevapAyristirici final : public http::basic_parser<false> {
 public:
  unsigned durum() const { return durum_; }
  /// The first "Location" field; none when none came.
  std::optional<std::string> const& konum() const { return konum_; }
  /// Where the next body bytes go; what is left of it tells how much came.
  void hedef(asio::mutable_buffer tampon) { hedef_ = tampon; }
  std::size_t hedefKalan() const { return hedef_.size(); }

 private:
  void on_request_impl(http::verb, beast::string_view, beast::string_view, int, error_code&) override {}
  void on_response_impl(int kod, beast::string_view, int, error_code&) override { durum_ = static_cast<unsigned>(kod); }
  void on_field_impl(http::field ad, beast::string_view, beast::string_view deger, error_code&) override {
    if (ad == http::field::location && !konum_) konum_.emplace(deger);
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(boost::optional<std::uint64_t> const&, error_code&) override {}
  std::size_t on_body_impl(beast::string_view govde, error_code& ec) override { return al(govde, ec); }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view govde, error_code& ec) override {
    return al(govde, ec);
  }
  void on_finish_impl(error_code&) override {}

  std::size_t al(beast::string_view govde, error_code& ec) {
    std::size_t const n = asio::buffer_copy(hedef_, asio::buffer(govde));
    hedef_ += n;
    if (n < govde.size()) ec = http::error::need_buffer;
    return n;
  }

  unsigned durum_ = 0;
  std::optional<std::string> konum_;
  asio::mutable_buffer hedef_;
};

struct Baglanti;

/// Keeps the deadlines of the exchanges in progress with one timer, due at the nearest of them:
/// when it passes, the exchange's connection is ended (`Baglanti::kes`), which ends what waits on
/// it, from the name lookup and the connect to the last read of the body. An exchange thus costs no
/// timer operation of its own; the timer is set again only when a deadline nearer than the one it
/// waits for comes, or when it went off. It keeps waiting when the last exchange ends (a search
/// after a search then finds it set, and costs no timer operation either) until it goes off with
/// nothing to watch or `durdur` stops it.
class Bekci : public std::enable_shared_from_this<Bekci> {
 public:
  explicit Bekci(AgYurutucu ex) : saat_(std::move(ex)) {}
  /// Watches `b` until `son`; a connection watched already gets the new deadline.
  void izle(Baglanti& b, Zaman son);
  /// Stops watching `b` (nothing when it is not watched).
  void birak(Baglanti& b);
  /// The client is closed: from now on the timer stops whenever nothing is left to watch, so that
  /// its io_context can run out of work. May be called from any thread (a client may be destroyed
  /// off its network thread); the change is made on the timer's executor.
  void durdur();

 private:
  void kur(Zaman zaman);
  void dolunca();
  void saatiDurdur();

  Zamanlayici saat_;
  Zaman kurulu_ = Zaman::max();  // when the timer is due; max when it waits for nothing
  std::vector<Baglanti*> izlenen_;
  bool durduruldu_ = false;
};

/// One connection to a search server, with what its exchanges keep from one to the next.
struct Baglanti {
  // The reply is read no more than the buffer's free capacity at a time: a roomy buffer keeps a
  // large reply to a few reads instead of thousands of small ones.
  explicit Baglanti(AgYurutucu ex) : Soket(std::move(ex)) { Tampon.reserve(32 * 1024); }
  ~Baglanti() {
    if (Bekcisi) Bekcisi->birak(*this);
  }
  Baglanti(Baglanti const&) = delete;
  Baglanti& operator=(Baglanti const&) = delete;

  /// Ends what waits on the connection: the socket's operations end with operation_aborted, a
  /// name lookup before the connect stops being waited for.
  void kes();

  /// A new parser for the reply to the request just sent.
  void yanitiBekle() {
    Ayristirici.emplace().body_limit(boost::none);  // the body is bounded by the deadline, not by size
    AraYanitGeldi = false;
  }

  /// Whether anything of the reply to the last request came: its final reply's first bytes, or an
  /// interim reply before it.
  bool yanittanBirSeyGeldiMi() const {
    return AraYanitGeldi || (Ayristirici && (Ayristirici->got_some() || Tampon.size() != 0));
  }

  TcpSoketi Soket;
  beast::flat_buffer Tampon;
  std::optional<CevapAyristirici> Ayristirici;
  std::string IstekMetni;
  std::string Anahtar;
  // The buffer a reply lends its reader (`GelenYanit::tampon`), made on first use.
  std::unique_ptr<char[]> GovdeTamponu;
  // While a name lookup for the connect is waited for: the timer whose cancel ends that wait.
  Zamanlayici* CozumSaati = nullptr;
  // The exchange's deadline while the watcher keeps it; the watcher's place of it, and whether
  // the watcher ended the connection for it.
  Bekci* Bekcisi = nullptr;
  Zaman Son{};
  std::size_t IzSirasi = 0;
  bool ZamanAsti = false;
  // An interim reply (1xx) came before the parser's: the server has the request.
  bool AraYanitGeldi = false;
};

/// Connects `b` to the host of `u` on `port`; the watcher keeps the deadline, a name's lookup
/// included.
Beklenen<error_code> baglan(Baglanti& b, boost::urls::url_view u, std::uint16_t port);

/// A connection may carry another exchange only when its reply ended cleanly and the server said
/// it stays open; leftover bytes would be taken for the start of the next reply.
bool yenidenKullanilirMi(Baglanti const& b);

/// Key of the pool: the target without scheme, host case folded, port always written.
void anahtarYaz(std::string& anahtar, std::string_view host, std::uint16_t port);

struct DizeOzeti {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

/// The state of one client, shared by its exchanges and replies, which may outlive the client.
struct BaglantiHavuzu {
  BaglantiHavuzu(AgYurutucu ex, std::size_t azamiBosBaglanti)
      : Yurutucu(ex), AzamiBosBaglanti(azamiBosBaglanti), Bekcisi(std::make_shared<Bekci>(std::move(ex))) {}

  /// The most recently used idle connection to `anahtar` (the one most likely still open on the
  /// server's side); none when there is none.
  std::unique_ptr<Baglanti> al(std::string_view anahtar);
  /// The exchange on `b` is over: kept for the next one when it may be reused, else closed.
  void birak(std::unique_ptr<Baglanti> b);
  /// Closes the idle connections and stops pooling and watching.
  void kapat();

  AgYurutucu Yurutucu;
  /// Idle connections kept per target.
  std::size_t AzamiBosBaglanti;
  std::shared_ptr<Bekci> Bekcisi;
  bool Kapali = false;
  // Exchanges whose request has gone out and whose reply's header has not yet come.
  SurenTakaslar CevapBekleyen;
  std::unordered_map<std::string, std::vector<std::unique_ptr<Baglanti>>, DizeOzeti, std::equal_to<>> Bostakiler;
};

// A reply is read as Beast's http::async_read_some reads it, without its composed operations:
// what the buffer holds is parsed; when that is not enough, one read from the socket and the
// parser again, until it has taken a whole element (the header, a piece of the body) or fails. The
// reads go to the socket itself: the exchange's deadline is the watcher's (`Bekci`).

/// Parses what the connection's buffer holds; need_more when the element is not whole yet (or the
/// buffer is empty), need_buffer when the body's target is full. An interim reply (1xx other than
/// 101) is passed over for the final one that follows it.
error_code ayristir(Baglanti& b);

/// Reads and parses until the parser has taken a whole element, for when `ayristir` said
/// need_more: a caller whose buffer held enough needs no coroutine. A deadline that passed is
/// `IstemciHatasi::zamanAsimi`.
Beklenen<error_code> okuVeAyristir(Baglanti& b);

}  // namespace istemci

/// An exchange of the outgoing client whose reply header has arrived; the body is read piece by
/// piece. Destroying it ends the exchange: the connection goes back to the pool only when the body
/// was read to its end and the server keeps the connection open; otherwise it is closed.
class GelenYanit {
 public:
  GelenYanit(std::shared_ptr<istemci::BaglantiHavuzu> havuz, std::unique_ptr<istemci::Baglanti> b) noexcept
      : havuz_(std::move(havuz)), b_(std::move(b)) {}
  GelenYanit(GelenYanit&&) noexcept = default;
  GelenYanit& operator=(GelenYanit&& diger) noexcept;
  ~GelenYanit() { birak(); }

  /// Status code of the reply.
  unsigned durum() const { return b_->Ayristirici->durum(); }
  /// True once the body has been read to its end.
  bool bittiMi() const { return !hata_ && b_->Ayristirici->is_done(); }
  /// Reads the next piece of the body into `tampon`; 0 at the end of the body. Fails when the
  /// connection breaks or the exchange's deadline passes (`IstemciHatasi::zamanAsimi`).
  Beklenen<boost::system::result<std::size_t>> oku(asio::mutable_buffer tampon);
  /// A buffer of 16 KiB for the body's pieces, the connection's own (kept from exchange to
  /// exchange), so that a caller needs none of its own; valid while the reply lives.
  asio::mutable_buffer tampon();

 private:
  void birak() {
    if (b_ && !hata_) havuz_->birak(std::move(b_));
  }
  // A broken reply ends its connection: what is left of it cannot be told from the next reply.
  error_code kes(error_code ec);

  std::shared_ptr<istemci::BaglantiHavuzu> havuz_;
  std::unique_ptr<istemci::Baglanti> b_;
  error_code hata_;
};

#include "http/istemci.hpp"

#include "http/baglanti_sirasi.hpp"
#include "http/okuma_sirasi.hpp"
#include "temel/unicode.hpp"

#include "platform/baglanti_secenegi.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using asio::ip::tcp;
using boost::system::error_code;
using Zaman = std::chrono::steady_clock::time_point;

constexpr std::string_view kullaniciAjani = "senvar-dosya-sunucusu";
// A redirect's body up to this size is read off so that its connection can be reused; a larger one
// costs less to drop with its connection.
constexpr std::size_t azamiAtilanGovde = 64 * 1024;

enum class IstemciHatasi {
  zamanAsimi = 1,
  yalnizcaHttp,
  yonlendirmeSiniri,
  gecersizAdres,
  gecersizYonlendirme,
  baskaKokeneYonlendirme,
};

class IstemciKategorisi final : public boost::system::error_category {
 public:
  char const* name() const noexcept override { return "istemci"; }
  std::string message(int kod) const override {
    switch (static_cast<IstemciHatasi>(kod)) {
      case IstemciHatasi::zamanAsimi:
        return "zaman aşımı";
      case IstemciHatasi::yalnizcaHttp:
        return "yalnızca http desteklenir";
      case IstemciHatasi::yonlendirmeSiniri:
        return "yönlendirme sınırı aşıldı";
      case IstemciHatasi::gecersizAdres:
        return "geçersiz adres";
      case IstemciHatasi::gecersizYonlendirme:
        return "yönlendirme adresi kullanılamıyor";
      case IstemciHatasi::baskaKokeneYonlendirme:
        return "başka bir sunucuya yönlendirme izlenmez";
    }
    return "bilinmeyen istemci hatası";
  }
};

error_code hataKodu(IstemciHatasi h) {
  static IstemciKategorisi const kategori;
  return {static_cast<int>(h), kategori};
}

// The stream's own timeout error says nothing to a reader of the log; ours does.
error_code cevir(error_code ec) {
  if (ec == beast::error::timeout) return hataKodu(IstemciHatasi::zamanAsimi);
  return ec;
}

// The ways a connection that the server closed while it sat idle shows itself on first use.
bool kapanmisMi(error_code ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == asio::error::connection_aborted;
}

// The reply parser of an exchange. Of the reply's header only the status and "Location" are kept
// (the framing and keep-alive the parser reads itself): the caller gets the status and the body,
// never the other fields, so they are not stored. The body goes straight into the caller's buffer,
// as far as it reaches; the parser then stops with need_buffer.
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
  void on_response_impl(int kod, beast::string_view, int, error_code&) override {
    durum_ = static_cast<unsigned>(kod);
  }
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

using Zamanlayici = asio::basic_waitable_timer<std::chrono::steady_clock,
                                               asio::wait_traits<std::chrono::steady_clock>, AgYurutucu>;

// Keeps the deadlines of the exchanges in progress with one timer, due at the nearest of them:
// when it passes, the exchange's connection is closed, which ends what waits on it. An exchange
// thus costs no timer operation of its own; the timer is set again only when a deadline nearer
// than the one it waits for comes, or when it went off. It keeps waiting when the last exchange
// ends (a search after a search then finds it set, and costs no timer operation either) until it
// goes off with nothing to watch or `durdur` stops it. Connecting and a request that does not fit
// the socket's buffer keep the stream's own deadline (both are rare).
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

struct Baglanti {
  // Beast reads no more than the buffer's free capacity at a time: a roomy buffer keeps a large
  // reply to a few reads instead of thousands of small ones.
  explicit Baglanti(AgYurutucu ex) : Akim(std::move(ex)) { Tampon.reserve(32 * 1024); }
  ~Baglanti() {
    if (Bekcisi) Bekcisi->birak(*this);
  }
  Baglanti(Baglanti const&) = delete;
  Baglanti& operator=(Baglanti const&) = delete;

  TcpAkimi Akim;
  beast::flat_buffer Tampon;
  std::optional<CevapAyristirici> Ayristirici;
  std::string IstekMetni;
  std::string Anahtar;
  // The buffer a reply lends its reader (`GelenYanit::tampon`), made on first use.
  std::unique_ptr<char[]> GovdeTamponu;
  // The exchange's deadline while the watcher keeps it; the watcher's place of it, and whether
  // the watcher closed the connection for it.
  Bekci* Bekcisi = nullptr;
  Zaman Son{};
  std::size_t IzSirasi = 0;
  bool ZamanAsti = false;
};

void Bekci::izle(Baglanti& b, Zaman son) {
  if (!b.Bekcisi) {
    b.Bekcisi = this;
    b.IzSirasi = izlenen_.size();
    izlenen_.push_back(&b);
  }
  b.Son = son;
  b.ZamanAsti = false;
  if (son < kurulu_) kur(son);
}

void Bekci::birak(Baglanti& b) {
  if (b.Bekcisi != this) return;
  Baglanti* const sonuncu = izlenen_.back();
  izlenen_[b.IzSirasi] = sonuncu;
  sonuncu->IzSirasi = b.IzSirasi;
  izlenen_.pop_back();
  b.Bekcisi = nullptr;
  if (durduruldu_ && izlenen_.empty()) saatiDurdur();
}

void Bekci::durdur() {
  asio::post(saat_.get_executor(), [bekci = shared_from_this()] {
    bekci->durduruldu_ = true;
    if (bekci->izlenen_.empty()) bekci->saatiDurdur();
  });
}

void Bekci::saatiDurdur() {
  if (kurulu_ == Zaman::max()) return;
  kurulu_ = Zaman::max();
  saat_.cancel();
}

void Bekci::kur(Zaman zaman) {
  kurulu_ = zaman;
  // Setting the time ends a wait in progress; its handler then sees operation_aborted.
  saat_.expires_at(zaman);
  saat_.async_wait([bu = weak_from_this()](error_code ec) {
    auto bekci = bu.lock();
    if (!ec && bekci) bekci->dolunca();
  });
}

void Bekci::dolunca() {
  kurulu_ = Zaman::max();
  auto const simdi = std::chrono::steady_clock::now();
  Zaman enYakin = Zaman::max();
  for (std::size_t i = 0; i < izlenen_.size();) {
    Baglanti& b = *izlenen_[i];
    if (b.Son > simdi) {
      enYakin = std::min(enYakin, b.Son);
      ++i;
      continue;
    }
    // What waits on the connection ends with operation_aborted and reads `zamanAsti`.
    b.ZamanAsti = true;
    error_code yoksay;
    b.Akim.socket().close(yoksay);
    birak(b);  // the last one takes its place: `i` is looked at again
  }
  if (enYakin != Zaman::max()) kur(enYakin);
}

constexpr std::size_t govdeTamponuBoyu = 16 * 1024;

// The reply is read as Beast's http::async_read_some reads it, without its composed operations
// (some 1,300 instructions of a search's 25,000): what the buffer holds is parsed; when that is not
// enough, one read from the socket and the parser again, until it has taken a whole element (the
// header, a piece of the body) or fails. The reads go to the socket itself: the exchange's deadline
// is the watcher's (`Bekci`).

// Parses what the buffer holds; need_more when the element is not whole yet.
error_code ayristir(Baglanti& b) {
  error_code ec;
  b.Tampon.consume(b.Ayristirici->put(b.Tampon.data(), ec));
  return ec;
}

asio::mutable_buffer okumaYeri(Baglanti& b) { return b.Tampon.prepare(beast::read_size(b.Tampon, 64 * 1024)); }

// Takes in what one read into `okumaYeri` brought, or how it failed, and parses it.
error_code okunaniAyristir(Baglanti& b, error_code okec, std::size_t n) {
  if (b.ZamanAsti) return hataKodu(IstemciHatasi::zamanAsimi);
  b.Tampon.commit(n);
  if (okec == asio::error::eof) {
    // The server closed: the end of a reply framed by the close, or a reply cut short.
    if (!b.Ayristirici->got_some()) return http::error::end_of_stream;
    error_code ec;
    b.Ayristirici->put_eof(ec);
    return ec;
  }
  if (okec) return okec;
  return ayristir(b);
}

Beklenen<error_code> okuVeAyristir(Baglanti& b) {
  error_code ec = b.Tampon.size() > 0 ? ayristir(b) : http::error::need_more;
  while (ec == http::error::need_more) {
    auto [okec, n] = co_await b.Akim.socket().async_read_some(okumaYeri(b), hatayla);
    ec = okunaniAyristir(b, okec, n);
  }
  co_return ec;
}

// A connection may carry another exchange only when its reply ended cleanly and the server said it
// stays open; leftover bytes would be taken for the start of the next reply.
bool yenidenKullanilirMi(Baglanti const& b) {
  if (!b.Ayristirici) return false;
  auto const& p = *b.Ayristirici;
  return p.is_done() && p.keep_alive() && b.Tampon.size() == 0 && b.Akim.socket().is_open();
}

struct DizeOzeti {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Key of the pool: the target without scheme, host case folded, port always written.
void anahtarYaz(std::string& anahtar, std::string_view host, std::uint16_t port) {
  anahtar.assign(host);
  for (char& c : anahtar) c = asciiKucuk(c);
  anahtar.push_back(':');
  char sayi[8];
  auto [son, _] = std::to_chars(sayi, sayi + sizeof sayi, port);
  anahtar.append(sayi, son);
}

// Whether every byte of an encoded query may stand in a request target as it is.
bool hedefteOlabilirMi(std::string_view sorgu) {
  return std::ranges::all_of(sorgu, [](char c) { return c > ' ' && c < '\x7f' && c != '#'; });
}

// The request is written by hand: a parsed URL cannot hold bytes that would break the header, and a
// reused string costs no allocation per request.
void istekYaz(std::string& istek, boost::urls::url_view u, std::optional<std::string_view> yeniSorgu) {
  auto yol = u.encoded_path();
  istek.clear();
  istek.append("GET ");
  if (yol.empty())
    istek.push_back('/');
  else
    istek.append(yol.data(), yol.size());
  if (yeniSorgu) {
    istek.push_back('?');
    istek.append(*yeniSorgu);
  } else if (u.has_query()) {
    auto sorgu = u.encoded_query();
    istek.push_back('?');
    istek.append(sorgu.data(), sorgu.size());
  }
  auto host = u.encoded_host_and_port();
  istek.append(" HTTP/1.1\r\nHost: ");
  istek.append(host.data(), host.size());
  istek.append("\r\nUser-Agent: ");
  istek.append(kullaniciAjani);
  istek.append("\r\n\r\n");
}

// Resolving runs on Asio's own resolver thread and cannot be interrupted; the exchange stops
// waiting at the deadline and leaves the lookup to finish into the shared state.
Beklenen<boost::system::result<tcp::resolver::results_type>> coz(AgYurutucu ex, std::string ad, std::uint16_t port,
                                                                 Zaman son) {
  struct Cozum {
    explicit Cozum(AgYurutucu const& ex) : Cozucu(ex), Saat(ex) {}
    tcp::resolver Cozucu;
    asio::steady_timer Saat;
    error_code HataKodu;
    tcp::resolver::results_type Uclar;
    bool Bitti = false;
  };
  auto c = std::make_shared<Cozum>(ex);
  c->Saat.expires_at(son);
  c->Cozucu.async_resolve(ad, std::to_string(port), tcp::resolver::numeric_service,
                          [c](error_code ec, tcp::resolver::results_type sonuc) {
                            c->HataKodu = ec;
                            c->Uclar = std::move(sonuc);
                            c->Bitti = true;
                            c->Saat.cancel();
                          });
  co_await c->Saat.async_wait(hatayla);
  if (!c->Bitti) {
    c->Cozucu.cancel();
    co_return hataKodu(IstemciHatasi::zamanAsimi);
  }
  if (c->HataKodu) co_return c->HataKodu;
  co_return std::move(c->Uclar);
}

// Requests and replies go out in small writes; waiting to merge them only adds latency.
error_code baglandi(TcpAkimi& akim, error_code ec) {
  if (!ec) {
    error_code yoksay;
    akim.socket().set_option(tcp::no_delay(true), yoksay);
    akim.socket().non_blocking(true, yoksay);
  }
  return cevir(ec);
}

// Connects to one address. The socket is opened here rather than by the connect, so that a
// loopback target gets the system's fast-fail option first: on Windows a refused connect would
// otherwise be retried for about two seconds, and a search server that is switched off would
// cost every search that long before its failure.
Beklenen<error_code> ucaBaglan(TcpAkimi& akim, tcp::endpoint const& uc, Zaman son) {
  auto& soket = akim.socket();
  error_code ec;
  if (soket.is_open()) soket.close(ec);
  soket.open(uc.protocol(), ec);
  if (ec) co_return ec;
  // A system without the option connects as it always has.
  if (uc.address().is_loopback()) (void)platform::yerelBaglantiHazirla(soket.native_handle());
  akim.expires_at(son);
  auto [cec] = co_await akim.async_connect(uc, hatayla);
  co_return cec;
}

Beklenen<error_code> baglan(TcpAkimi& akim, boost::urls::url_view u, std::uint16_t port, Zaman son) {
  switch (u.host_type()) {
    case boost::urls::host_type::ipv4: {
      tcp::endpoint uc(asio::ip::address_v4(u.host_ipv4_address().to_uint()), port);
      co_return baglandi(akim, co_await ucaBaglan(akim, uc, son));
    }
    case boost::urls::host_type::ipv6: {
      tcp::endpoint uc(asio::ip::address_v6(u.host_ipv6_address().to_bytes()), port);
      co_return baglandi(akim, co_await ucaBaglan(akim, uc, son));
    }
    case boost::urls::host_type::name: {
      auto sonuc = co_await coz(akim.get_executor(), u.host_name(), port, son);
      if (!sonuc) co_return sonuc.error();
      std::vector<tcp::endpoint> uclar;
      for (auto const& girdi : *sonuc) uclar.push_back(girdi.endpoint());
      baglantiSirasinaDiz(uclar);
      error_code ec = asio::error::host_not_found;
      for (auto const& uc : uclar) {
        ec = co_await ucaBaglan(akim, uc, son);
        // Once the deadline has passed no address is left worth a try.
        if (!ec || ec == beast::error::timeout) break;
      }
      co_return baglandi(akim, ec);
    }
    default:
      co_return hataKodu(IstemciHatasi::gecersizAdres);
  }
}

}  // namespace

struct Istemci::BaglantiHavuzu {
  BaglantiHavuzu(AgYurutucu ex, Secenekler secenekler)
      : Yurutucu(ex), Secenekleri(secenekler), Bekcisi(std::make_shared<Bekci>(std::move(ex))) {}

  AgYurutucu Yurutucu;
  Secenekler Secenekleri;
  std::shared_ptr<Bekci> Bekcisi;
  bool Kapali = false;
  // Exchanges whose request has gone out and whose reply's header has not yet come.
  SurenTakaslar CevapBekleyen;
  std::unordered_map<std::string, std::vector<std::unique_ptr<Baglanti>>, DizeOzeti, std::equal_to<>> Bostakiler;

  class GelenYanitGercek;

  // The most recently used connection is the one most likely still open on the server's side.
  std::unique_ptr<Baglanti> al(std::string_view anahtar) {
    auto it = Bostakiler.find(anahtar);
    if (it == Bostakiler.end() || it->second.empty()) return nullptr;
    auto b = std::move(it->second.back());
    it->second.pop_back();
    return b;
  }

  void birak(std::unique_ptr<Baglanti> b) {
    Bekcisi->birak(*b);
    if (Kapali || !yenidenKullanilirMi(*b)) return;
    auto& liste = Bostakiler[b->Anahtar];
    if (liste.size() >= Secenekleri.AzamiBosBaglanti) return;
    b->Akim.expires_never();
    b->Ayristirici.reset();
    liste.push_back(std::move(b));
  }

  void kapat() {
    Kapali = true;
    Bostakiler.clear();
    Bekcisi->durdur();
  }

  static Beklenen<boost::system::result<std::unique_ptr<Baglanti>>> takas(std::shared_ptr<BaglantiHavuzu> havuz,
                                                                          boost::urls::url_view u,
                                                                          std::optional<std::string_view> sorgu,
                                                                          Zaman son);
  static Beklenen<void> bosalt(std::shared_ptr<BaglantiHavuzu> havuz, std::unique_ptr<Baglanti> b);
  static Beklenen<boost::system::result<std::unique_ptr<GelenYanit>>> yonlendirmeleriIzle(
      std::shared_ptr<BaglantiHavuzu> havuz, std::unique_ptr<Baglanti> b, boost::urls::url_view adres,
      std::optional<std::string_view> sorgu, Zaman son);
  static Beklenen<boost::system::result<std::unique_ptr<GelenYanit>>> getir(std::shared_ptr<BaglantiHavuzu> havuz,
                                                                            boost::urls::url_view adres,
                                                                            std::optional<std::string_view> sorgu,
                                                                            std::chrono::steady_clock::duration sure);
};

class Istemci::BaglantiHavuzu::GelenYanitGercek final : public Istemci::GelenYanit {
 public:
  GelenYanitGercek(std::shared_ptr<BaglantiHavuzu> havuz, std::unique_ptr<Baglanti> b)
      : baglantilar_(std::move(havuz)), b_(std::move(b)) {}

  ~GelenYanitGercek() override {
    if (!hata_) baglantilar_->birak(std::move(b_));
  }

  unsigned durum() const override { return b_->Ayristirici->durum(); }
  bool bittiMi() const override { return !hata_ && b_->Ayristirici->is_done(); }

  asio::mutable_buffer tampon() override {
    if (!b_->GovdeTamponu) b_->GovdeTamponu = std::make_unique_for_overwrite<char[]>(govdeTamponuBoyu);
    return asio::buffer(b_->GovdeTamponu.get(), govdeTamponuBoyu);
  }

  Beklenen<boost::system::result<std::size_t>> oku(asio::mutable_buffer tampon) override {
    if (hata_) co_return hata_;
    auto& p = *b_->Ayristirici;
    if (tampon.size() == 0) co_return std::size_t{0};
    // A read can end on framing alone (a chunk header), so keep going until body bytes arrive.
    while (!p.is_done()) {
      p.hedef(tampon);
      // Bytes that came with the header (usually the whole of a short answer) are parsed here,
      // without another trip through the event loop.
      if (b_->Tampon.size() > 0) {
        error_code ec;
        std::size_t const n = p.put(b_->Tampon.data(), ec);
        b_->Tampon.consume(n);
        if (ec == http::error::need_buffer) ec = {};
        if (ec && ec != http::error::need_more) {
          hata_ = cevir(ec);
          error_code yoksay;
          b_->Akim.socket().close(yoksay);
          co_return hata_;
        }
        std::size_t const alinan = tampon.size() - p.hedefKalan();
        if (alinan != 0) co_return alinan;
        if (!ec && n > 0) continue;
      }
      error_code ec = co_await okuVeAyristir(*b_);
      if (ec == http::error::need_buffer) ec = {};
      if (ec) {
        hata_ = cevir(ec);
        error_code yoksay;
        b_->Akim.socket().close(yoksay);
        co_return hata_;
      }
      std::size_t alinan = tampon.size() - p.hedefKalan();
      if (alinan != 0) co_return alinan;
    }
    co_return std::size_t{0};
  }

 private:
  std::shared_ptr<BaglantiHavuzu> baglantilar_;
  std::unique_ptr<Baglanti> b_;
  error_code hata_;
};

Beklenen<boost::system::result<std::unique_ptr<Baglanti>>> Istemci::BaglantiHavuzu::takas(
    std::shared_ptr<BaglantiHavuzu> havuz, boost::urls::url_view u, std::optional<std::string_view> sorgu, Zaman son) {
  if (!u.has_scheme()) co_return hataKodu(IstemciHatasi::gecersizAdres);
  if (sorgu && !hedefteOlabilirMi(*sorgu)) co_return hataKodu(IstemciHatasi::gecersizAdres);
  if (u.scheme_id() != boost::urls::scheme::http) co_return hataKodu(IstemciHatasi::yalnizcaHttp);
  if (!u.has_authority() || u.encoded_host().empty()) co_return hataKodu(IstemciHatasi::gecersizAdres);
  std::uint16_t port = 80;
  if (u.has_port() && !u.port().empty()) {
    port = u.port_number();
    if (port == 0) co_return hataKodu(IstemciHatasi::gecersizAdres);
  }

  std::string anahtar;
  anahtarYaz(anahtar, u.encoded_host(), port);
  auto b = havuz->al(anahtar);
  bool havuzdan = b != nullptr;
  for (;;) {
    if (!b) {
      b = std::make_unique<Baglanti>(havuz->Yurutucu);
      b->Anahtar = anahtar;
      if (auto ec = co_await baglan(b->Akim, u, port, son)) co_return ec;
    }
    havuz->Bekcisi->izle(*b, son);
    istekYaz(b->IstekMetni, u, sorgu);
    // The request usually fits in the socket's buffer: written at once, it costs no trip through
    // the event loop; what does not fit goes the usual way.
    error_code yec;
    std::size_t yazilan = 0;
    if (b->Akim.socket().non_blocking()) yazilan = b->Akim.socket().write_some(asio::buffer(b->IstekMetni), yec);
    if (yec == asio::error::would_block || yec == asio::error::try_again) yec = {};
    if (!yec && yazilan < b->IstekMetni.size()) {
      b->Akim.expires_at(son);
      std::tie(yec, std::ignore) = co_await asio::async_write(
          b->Akim, asio::buffer(b->IstekMetni.data() + yazilan, b->IstekMetni.size() - yazilan), hatayla);
      if (b->ZamanAsti) yec = hataKodu(IstemciHatasi::zamanAsimi);
    }
    if (yec) {
      if (havuzdan && kapanmisMi(yec)) {
        b.reset();
        havuzdan = false;
        continue;
      }
      co_return cevir(yec);
    }

    auto& p = b->Ayristirici.emplace();
    // The body is streamed to the caller and bounded by the deadline, not by size.
    p.body_limit(boost::none);
    // The header's reads are taken here rather than in `okuVeAyristir`: one coroutine less per search.
    error_code okec = b->Tampon.size() > 0 ? ayristir(*b) : http::error::need_more;
    SurenTakaslar::Kayit bekleyen(havuz->CevapBekleyen);
    // The server has only just been sent the request: while other exchanges wait for their
    // replies, their work comes first, and the read then usually finds this reply.
    if (okec == http::error::need_more && havuz->CevapBekleyen.digeriVar(bekleyen)) co_await siraVer(havuz->Yurutucu);
    while (okec == http::error::need_more) {
      auto [rec, n] = co_await b->Akim.socket().async_read_some(okumaYeri(*b), hatayla);
      okec = okunaniAyristir(*b, rec, n);
    }
    if (okec) {
      if (havuzdan && kapanmisMi(okec) && !p.got_some() && b->Tampon.size() == 0) {
        b.reset();
        havuzdan = false;
        continue;
      }
      co_return cevir(okec);
    }
    co_return std::move(b);
  }
}

Beklenen<void> Istemci::BaglantiHavuzu::bosalt(std::shared_ptr<BaglantiHavuzu> havuz, std::unique_ptr<Baglanti> b) {
  auto& p = *b->Ayristirici;
  if (havuz->Kapali || !p.keep_alive()) co_return;
  if (auto uzunluk = p.content_length(); uzunluk && *uzunluk > azamiAtilanGovde) co_return;
  std::array<char, 4096> cop;
  std::size_t atilan = 0;
  while (!p.is_done()) {
    if (atilan > azamiAtilanGovde) co_return;
    p.hedef(asio::buffer(cop));
    error_code ec = co_await okuVeAyristir(*b);
    if (ec && ec != http::error::need_buffer) co_return;
    atilan += cop.size() - p.hedefKalan();
  }
  havuz->birak(std::move(b));
}

namespace {

// The port an http address reaches: its own, else 80.
std::uint16_t etkinPort(boost::urls::url_view_base const& u) {
  return u.has_port() && !u.port().empty() ? u.port_number() : std::uint16_t{80};
}

// True when `hedef` lies on the server of `ilk`: the same scheme, host (without regard to case, as
// names are resolved) and port. Only such redirects are followed, so that an answer handed on
// always comes from the server that was asked.
bool ayniKokenMi(boost::urls::url_view_base const& ilk, boost::urls::url_view_base const& hedef) {
  return asciiKucukHarfe(ilk.scheme()) == asciiKucukHarfe(hedef.scheme()) &&
         asciiKucukHarfe(ilk.encoded_host()) == asciiKucukHarfe(hedef.encoded_host()) &&
         etkinPort(ilk) == etkinPort(hedef);
}

bool yonlendirmeMi(Baglanti const& b) {
  auto const durum = b.Ayristirici->durum();
  bool const yonlendirmeDurumu = durum == 301 || durum == 302 || durum == 303 || durum == 307 || durum == 308;
  return yonlendirmeDurumu && b.Ayristirici->konum().has_value();
}

}  // namespace

// The reply in `b` (to `adres`) is a redirect: follows it and those after it. Kept apart from
// `getir` so that the usual exchange's coroutine frame holds none of the addresses made here and
// stays small enough for the frames Asio keeps for reuse.
Beklenen<boost::system::result<std::unique_ptr<Istemci::GelenYanit>>> Istemci::BaglantiHavuzu::yonlendirmeleriIzle(
    std::shared_ptr<BaglantiHavuzu> havuz, std::unique_ptr<Baglanti> b, boost::urls::url_view adres,
    std::optional<std::string_view> sorgu, Zaman son) {
  boost::urls::url yonlendirilen;
  // A url_view assigned from a url keeps a stale copy of its parts that resolve() then reads
  // (Boost.URL 1.81), so the current address is referred to through its base class instead.
  boost::urls::url_view_base const* simdiki = &adres;
  // The address asked first, with its query as sent, is what a relative location resolves against.
  if (sorgu) {
    yonlendirilen = adres;
    yonlendirilen.set_encoded_query(*sorgu);
    simdiki = &yonlendirilen;
  }
  for (int yonlendirme = 1;; ++yonlendirme) {
    if (yonlendirme > havuz->Secenekleri.AzamiYonlendirme) co_return hataKodu(IstemciHatasi::yonlendirmeSiniri);
    auto ref = boost::urls::parse_uri_reference(*b->Ayristirici->konum());
    if (!ref) co_return hataKodu(IstemciHatasi::gecersizYonlendirme);
    boost::urls::url hedef;
    if (!boost::urls::resolve(*simdiki, *ref, hedef)) co_return hataKodu(IstemciHatasi::gecersizYonlendirme);
    if (!ayniKokenMi(adres, hedef)) co_return hataKodu(IstemciHatasi::baskaKokeneYonlendirme);
    co_await bosalt(havuz, std::move(b));
    yonlendirilen = std::move(hedef);
    simdiki = &yonlendirilen;
    auto yeni = co_await takas(havuz, boost::urls::url_view(*simdiki), std::nullopt, son);
    if (!yeni) co_return yeni.error();
    b = std::move(*yeni);
    if (!yonlendirmeMi(*b)) co_return std::unique_ptr<GelenYanit>(std::make_unique<GelenYanitGercek>(havuz, std::move(b)));
  }
}

Beklenen<boost::system::result<std::unique_ptr<Istemci::GelenYanit>>> Istemci::BaglantiHavuzu::getir(
    std::shared_ptr<BaglantiHavuzu> havuz, boost::urls::url_view adres, std::optional<std::string_view> sorgu,
    std::chrono::steady_clock::duration sure) {
  try {
    auto const son = std::chrono::steady_clock::now() + std::min(sure, havuz->Secenekleri.Sure);
    auto b = co_await takas(havuz, adres, sorgu, son);
    if (!b) co_return b.error();
    if (!yonlendirmeMi(**b)) co_return std::unique_ptr<GelenYanit>(std::make_unique<GelenYanitGercek>(havuz, std::move(*b)));
    co_return co_await yonlendirmeleriIzle(havuz, std::move(*b), adres, sorgu, son);
  } catch (boost::system::system_error const& e) {
    co_return e.code();
  } catch (std::exception const&) {
    // Only allocation can throw here (URL and header storage); it must not unwind into the caller.
    co_return make_error_code(boost::system::errc::not_enough_memory);
  }
}

Istemci::Istemci(AgYurutucu ex, Secenekler secenekler)
    : baglantilar_(std::make_shared<BaglantiHavuzu>(std::move(ex), secenekler)) {}

Istemci::Istemci(AgYurutucu ex) : Istemci(std::move(ex), Secenekler{}) {}

Istemci::~Istemci() { kapat(); }

Beklenen<boost::system::result<std::unique_ptr<Istemci::GelenYanit>>> Istemci::getir(boost::urls::url_view adres) {
  return BaglantiHavuzu::getir(baglantilar_, adres, std::nullopt, baglantilar_->Secenekleri.Sure);
}

Beklenen<boost::system::result<std::unique_ptr<Istemci::GelenYanit>>> Istemci::getir(
    boost::urls::url_view adres, std::chrono::steady_clock::duration sure) {
  return BaglantiHavuzu::getir(baglantilar_, adres, std::nullopt, sure);
}

Beklenen<boost::system::result<std::unique_ptr<Istemci::GelenYanit>>> Istemci::getir(boost::urls::url_view adres,
                                                                                      std::string_view sorgu) {
  return BaglantiHavuzu::getir(baglantilar_, adres, sorgu, baglantilar_->Secenekleri.Sure);
}

void Istemci::kapat() { baglantilar_->kapat(); }

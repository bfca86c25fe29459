#include "http/istemci.hpp"

#include "http/okuma_sirasi.hpp"
#include "temel/unicode.hpp"

#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

using istemci::Baglanti;
using istemci::BaglantiHavuzu;
using istemci::Zaman;

namespace {

constexpr std::string_view kullaniciAjani = "senvar-dosya-sunucusu";

// Whether the failure `ec` of an exchange on a connection from the pool is the way one that the
// server closed while it sat idle shows itself on first use: closed, and nothing of a reply came.
bool bostaKapanmisMi(Baglanti const& b, error_code ec) {
  bool const kapandi = ec == http::error::end_of_stream || ec == asio::error::eof ||
                       ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
                       ec == asio::error::connection_aborted;
  return kapandi && !b.yanittanBirSeyGeldiMi();
}

// Whether every byte of an encoded query may stand in a request target as it is.
bool hedefteOlabilirMi(std::string_view sorgu) {
  return std::ranges::all_of(sorgu, [](char c) { return c > ' ' && c < '\x7f' && c != '#'; });
}

// Whether the client can ask `u` (with `sorgu` in place of its query); the port it names, else 80.
error_code hedefiDenetle(boost::urls::url_view u, std::optional<std::string_view> sorgu, std::uint16_t& port) {
  if (!u.has_scheme()) return IstemciHatasi::gecersizAdres;
  if (sorgu && !hedefteOlabilirMi(*sorgu)) return IstemciHatasi::gecersizAdres;
  if (u.scheme_id() != boost::urls::scheme::http) return IstemciHatasi::yalnizcaHttp;
  if (!u.has_authority() || u.encoded_host().empty()) return IstemciHatasi::gecersizAdres;
  port = 80;
  if (u.has_port() && !u.port().empty()) {
    port = u.port_number();
    if (port == 0) return IstemciHatasi::gecersizAdres;
  }
  return {};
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

// The request usually fits in the socket's buffer: written at once, it costs no trip through the
// event loop. Gives how much went; the rest goes the usual way.
error_code hemenYaz(Baglanti& b, std::size_t& yazilan) {
  yazilan = 0;
  if (!b.Soket.non_blocking()) return {};
  error_code ec;
  yazilan = b.Soket.write_some(asio::buffer(b.IstekMetni), ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again) return {};
  return ec;
}

// One exchange with the host of `u`: a connection from the pool or a new one, the request sent,
// the reply's header read; the watcher keeps the deadline `son` over all of it.
Beklenen<boost::system::result<std::unique_ptr<Baglanti>>> takas(std::shared_ptr<BaglantiHavuzu> havuz,
                                                                 boost::urls::url_view u,
                                                                 std::optional<std::string_view> sorgu, Zaman son) {
  std::uint16_t port = 80;
  // One error code for every step: each local of a coroutine is a field of its frame.
  error_code ec = hedefiDenetle(u, sorgu, port);
  if (ec) co_return ec;
  std::string anahtar;
  istemci::anahtarYaz(anahtar, u.encoded_host(), port);
  auto b = havuz->al(anahtar);
  // A connection from the pool may have been closed by the server while it sat idle. That shows on
  // first use, before any of the reply came, and the exchange is then tried once more on a new
  // connection: two tries at most.
  for (bool havuzdan = b != nullptr;; havuzdan = false) {
    if (!b) {
      b = std::make_unique<Baglanti>(havuz->Yurutucu);
      b->Anahtar = anahtar;
    }
    havuz->Bekcisi->izle(*b, son);
    if (!havuzdan) ec = co_await istemci::baglan(*b, u, port);
    std::size_t yazilan = 0;
    if (!ec) {
      istekYaz(b->IstekMetni, u, sorgu);
      ec = hemenYaz(*b, yazilan);
    }
    if (!ec && yazilan < b->IstekMetni.size())
      std::tie(ec, std::ignore) = co_await asio::async_write(b->Soket, asio::buffer(b->IstekMetni) + yazilan, hatayla);
    if (!ec) {
      b->yanitiBekle();
      ec = istemci::ayristir(*b);
      SurenTakaslar::Kayit bekleyen(havuz->CevapBekleyen);
      // The server has only just been sent the request: while other exchanges wait for their
      // replies, their work comes first, and the read then usually finds this reply.
      if (ec == http::error::need_more && havuz->CevapBekleyen.digeriVar(bekleyen)) co_await siraVer(havuz->Yurutucu);
      if (ec == http::error::need_more) ec = co_await istemci::okuVeAyristir(*b);
    }
    if (!ec) co_return std::move(b);
    if (b->ZamanAsti) co_return IstemciHatasi::zamanAsimi;
    if (!havuzdan || !bostaKapanmisMi(*b, ec)) co_return ec;
    b.reset();
  }
}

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

// A redirect's body up to this size is read off so that its connection can be reused; a larger one
// costs less to drop with its connection.
constexpr std::size_t azamiAtilanYonlendirmeGovdesi = 64 * 1024;

// Reads off the body of the redirect in `b` and gives the connection back to the pool, when the
// body is small enough to be worth it; else the connection is closed.
Beklenen<void> bosalt(std::shared_ptr<BaglantiHavuzu> havuz, std::unique_ptr<Baglanti> b) {
  auto const& p = *b->Ayristirici;
  if (havuz->Kapali || !p.keep_alive()) co_return;
  if (auto uzunluk = p.content_length(); uzunluk && *uzunluk > azamiAtilanYonlendirmeGovdesi) co_return;
  // Read as a caller reads a reply, into the connection's own buffer (the frame stays small enough
  // for the frames Asio keeps for reuse): the connection goes back to the pool when the body ended.
  GelenYanit yanit(std::move(havuz), std::move(b));
  std::size_t atilan = 0;
  while (!yanit.bittiMi()) {
    if (atilan > azamiAtilanYonlendirmeGovdesi) co_return;
    auto n = co_await yanit.oku(yanit.tampon());
    if (!n) co_return;
    atilan += *n;
  }
}

// The reply in `b` (to `adres`) is a redirect: follows it and those after it. Kept apart from
// `getir` so that the usual exchange's coroutine frame holds none of the addresses made here and
// stays small enough for the frames Asio keeps for reuse.
Beklenen<boost::system::result<GelenYanit>> yonlendirmeleriIzle(std::shared_ptr<BaglantiHavuzu> havuz,
                                                                std::unique_ptr<Baglanti> b,
                                                                boost::urls::url_view adres,
                                                                std::optional<std::string_view> sorgu, Zaman son,
                                                                int azamiYonlendirme) {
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
    if (yonlendirme > azamiYonlendirme) co_return IstemciHatasi::yonlendirmeSiniri;
    auto ref = boost::urls::parse_uri_reference(*b->Ayristirici->konum());
    if (!ref) co_return IstemciHatasi::gecersizYonlendirme;
    boost::urls::url hedef;
    if (!boost::urls::resolve(*simdiki, *ref, hedef)) co_return IstemciHatasi::gecersizYonlendirme;
    if (!ayniKokenMi(adres, hedef)) co_return IstemciHatasi::baskaKokeneYonlendirme;
    co_await bosalt(havuz, std::move(b));
    yonlendirilen = std::move(hedef);
    simdiki = &yonlendirilen;
    auto yeni = co_await takas(havuz, boost::urls::url_view(*simdiki), std::nullopt, son);
    if (!yeni) co_return yeni.error();
    b = std::move(*yeni);
    if (!yonlendirmeMi(*b)) co_return GelenYanit(std::move(havuz), std::move(b));
  }
}

Beklenen<boost::system::result<GelenYanit>> getir(std::shared_ptr<BaglantiHavuzu> havuz, boost::urls::url_view adres,
                                                  std::optional<std::string_view> sorgu, Zaman son,
                                                  int azamiYonlendirme) {
  try {
    auto b = co_await takas(havuz, adres, sorgu, son);
    if (!b) co_return b.error();
    if (!yonlendirmeMi(**b)) co_return GelenYanit(std::move(havuz), std::move(*b));
    co_return co_await yonlendirmeleriIzle(std::move(havuz), std::move(*b), adres, sorgu, son, azamiYonlendirme);
  } catch (boost::system::system_error const& e) {
    co_return e.code();
  } catch (std::exception const&) {
    // Only allocation can throw here (URL and header storage); it must not unwind into the caller.
    co_return make_error_code(boost::system::errc::not_enough_memory);
  }
}

}  // namespace

Istemci::Istemci(AgYurutucu ex, IstemciSecenekleri secenekler)
    : secenekler_(secenekler),
      baglantilar_(std::make_shared<BaglantiHavuzu>(std::move(ex), secenekler.AzamiBosBaglanti)) {}

Istemci::~Istemci() { kapat(); }

Beklenen<boost::system::result<GelenYanit>> Istemci::getir(boost::urls::url_view adres) {
  return getir(adres, secenekler_.Sure);
}

Beklenen<boost::system::result<GelenYanit>> Istemci::getir(boost::urls::url_view adres,
                                                           std::chrono::steady_clock::duration sure) {
  auto const son = std::chrono::steady_clock::now() + std::min(sure, secenekler_.Sure);
  return ::getir(baglantilar_, adres, std::nullopt, son, secenekler_.AzamiYonlendirme);
}

Beklenen<boost::system::result<GelenYanit>> Istemci::getir(boost::urls::url_view adres, std::string_view sorgu) {
  auto const son = std::chrono::steady_clock::now() + secenekler_.Sure;
  return ::getir(baglantilar_, adres, sorgu, son, secenekler_.AzamiYonlendirme);
}

void Istemci::kapat() { baglantilar_->kapat(); }

#pragma once

// The HTTP/1.1 server of one generation: its listener and its connections, each read request handed
// to one handler with its reply writer. It knows no route.

#include "http/baglanti_siniri.hpp"
#include "http/govde_butcesi.hpp"
#include "http/istek.hpp"
#include "http/okuma_sirasi.hpp"
#include "http/yanit.hpp"
#include "temel/log.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

/// A request handler: answers the request completely through the writer.
using Isleyici = std::function<Beklenen<void>(Istek&, Yanit&)>;

/// One started server: serves one listener until it is closed. Lives on the network thread's
/// io_context; only `kapat` may be called from another thread.
class HttpSunucu : public std::enable_shared_from_this<HttpSunucu> {
 public:
  HttpSunucu(asio::io_context& io, Isleyici isleyici, SunucuSinirlari sinirlar = sunucuSinirlari());

  /// Starts the serve task on the listener. When serving ends by a failure other than the
  /// close, `durdu` is called with it on the network thread.
  void sun(asio::ip::tcp::acceptor dinleyici, std::function<void(error_code)> durdu);

  /// Runs `is` on the network thread when the server is closed (after its connections).
  void kapaninca(std::function<void()> is) { kapanisIsi_ = std::move(is); }

  /// Closes the listener and every open connection at once, requests in progress included, and
  /// returns when that is done. Must not be called from the network thread.
  void kapat();

  /// Like `kapat`, but the listener is not closed: it stops being served and is handed back, open,
  /// for the next server on the same address; nothing when it had failed or was closed already.
  /// Must not be called from the network thread.
  std::optional<asio::ip::tcp::acceptor> dinleyiciyiDevret();

  /// Open connections that do `evre`, asked of the network thread. Must not be called from it.
  std::size_t evredekiler(Evre evre);

  /// The listener's port (for tests on port 0); 0 once closed.
  unsigned short port() const { return port_; }

 private:
  Beklenen<void> kabulDongusu();
  // One connection's life: requests read and answered one after another, in named steps.
  Beklenen<void> oturum(TcpSoketi soket);
  /// Waits, idle, for the first byte of the next request; false when the connection ends instead.
  Beklenen<bool> siradakiniBekle(TcpAkimi& akim, beast::flat_buffer& tampon, BaglantiSiniri::Uye& uye, bool ilk);
  /// Asks who owns the client's end; false when the connection is refused (answered 403 and closed).
  Beklenen<bool> sahibiDenetle(TcpAkimi& akim, BaglantiSiniri::Uye& uye);
  /// Reads and parses the request's line and headers, answering 400 or 431 itself (and setting
  /// `reddedildi` then); false when the connection is to close.
  Beklenen<bool> basligiOku(TcpAkimi& akim, beast::flat_buffer& tampon, Istek::Ayristirici& ayristirici,
                            GovdeButcesi::Pay& baslikPayi, BaglantiSiniri::Uye& uye, bool& reddedildi);
  /// Hands the request to the handler and makes sure a whole reply went out; false when the
  /// connection is not to serve another request, with `yarim` set when the reply broke off. The
  /// reply's header is written into `baslikMetni`.
  Beklenen<bool> dagit(Isleyici const& isleyici, Istek& istek, std::string& baslikMetni, BaglantiSiniri::Uye& uye,
                       bool& yarim);
  /// Reads off a small rest of the body that the handler left; false when the connection must go.
  Beklenen<bool> kalaniAt(Istek& istek);
  /// Lets the client close first after a reply that ended the connection, reading off what still
  /// comes meanwhile, so that the reply survives and no TIME_WAIT stays on this side: waits until
  /// the client has every byte, then for its close; resets the connection when the client takes
  /// nothing for a while or does not close in time.
  /// At most `azamiAtilan` bytes are read off meanwhile, then the connection is reset.
  Beklenen<void> yavasKapat(TcpAkimi& akim, beast::flat_buffer& tampon, BaglantiSiniri::Uye& uye,
                            std::uint64_t azamiAtilan = std::numeric_limits<std::uint64_t>::max());
  /// Writes a fixed reply that ends the connection, within the send deadline.
  Beklenen<void> sabitYanitYaz(TcpAkimi& akim, std::string_view yanit, BaglantiSiniri::Uye& uye);
  /// Makes room for a new connection at the cap, waiting up to a second for one to show itself
  /// slow; false when none did, or the server was closed meanwhile.
  Beklenen<bool> yerBekle();
  /// Looks at the connections' progress while there are any (see `BaglantiSiniri::nobet`).
  Beklenen<void> nobetDongusu();
  void hemenKapat(bool dinleyiciKalsin);

  asio::io_context& io_;
  Isleyici isleyici_;
  std::optional<asio::ip::tcp::acceptor> dinleyici_;
  std::function<void(error_code)> durdu_;
  // Set when serving ended on a failure of the listener: it is not handed on then.
  bool dinleyiciBozuk_ = false;
  std::optional<asio::ip::tcp::acceptor> devredilen_;
  std::function<void()> kapanisIsi_;
  std::unordered_set<TcpAkimi*> baglantilar_;
  SunucuSinirlari sinirlar_;
  BaglantiSiniri sinir_;
  GovdeButcesi butce_;
  GovdeButcesi ayarButcesi_;
  GovdeButcesi baslikButcesi_;
  asio::steady_timer nobetSaati_;
  bool nobetVar_ = false;
  SeyrekLog sinirLogu_{std::chrono::seconds(1)};
  SeyrekLog yabanciLogu_{std::chrono::seconds(1)};
  // Requests whose header has been read and whose reply is not yet done.
  SurenTakaslar islenenIstek_;
  bool kapali_ = false;
  unsigned short port_ = 0;
};

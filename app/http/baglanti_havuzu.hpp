#pragma once

// The client's connections: the idle ones kept per target for the next exchange, and the watcher
// that ends an exchange whose deadline passed.

#include "http/cevap_ayristirici.hpp"
#include "http/istemci_secenekleri.hpp"
#include "http/okuma_sirasi.hpp"
#include "http/tamamlama.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>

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
};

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
  BaglantiHavuzu(AgYurutucu ex, IstemciSecenekleri secenekler)
      : Yurutucu(ex), Secenekleri(secenekler), Bekcisi(std::make_shared<Bekci>(std::move(ex))) {}

  /// The most recently used idle connection to `anahtar` (the one most likely still open on the
  /// server's side); none when there is none.
  std::unique_ptr<Baglanti> al(std::string_view anahtar);
  /// The exchange on `b` is over: kept for the next one when it may be reused, else closed.
  void birak(std::unique_ptr<Baglanti> b);
  /// Closes the idle connections and stops pooling and watching.
  void kapat();

  AgYurutucu Yurutucu;
  IstemciSecenekleri Secenekleri;
  std::shared_ptr<Bekci> Bekcisi;
  bool Kapali = false;
  // Exchanges whose request has gone out and whose reply's header has not yet come.
  SurenTakaslar CevapBekleyen;
  std::unordered_map<std::string, std::vector<std::unique_ptr<Baglanti>>, DizeOzeti, std::equal_to<>> Bostakiler;
};

}  // namespace istemci

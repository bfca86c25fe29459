#pragma once

// The outgoing HTTP client of one server generation: plain-http GET requests to the search server,
// over a small pool of keep-alive connections, with one deadline for each whole exchange.

#include "http/istemci_baglantisi.hpp"
#include "http/istemci_hatasi.hpp"
#include "http/tamamlama.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>
#include <boost/url/url_view.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

/// Limits of an exchange and of the pool.
struct IstemciSecenekleri {
  /// Limit of each whole exchange: connecting, sending, redirects, reply header and body.
  std::chrono::steady_clock::duration Sure = std::chrono::seconds(10);
  /// Redirects followed in a row; one more is a failure.
  int AzamiYonlendirme = 9;
  /// Idle connections kept per target.
  std::size_t AzamiBosBaglanti = 32;
};

class Istemci {
 public:
  /// The client runs on `ex`, the executor of the network thread; all calls come from it.
  explicit Istemci(AgYurutucu ex, IstemciSecenekleri secenekler = {});
  ~Istemci();
  Istemci(Istemci const&) = delete;
  Istemci& operator=(Istemci const&) = delete;

  /// Sends GET for the absolute http URL `adres` with only the client's standard headers and
  /// follows redirects. Fails when no reply header arrives: connection refused (the system's code),
  /// or one of `IstemciHatasi`: deadline passed, an address that is not plain http or not whole, a
  /// redirect that cannot be followed (no usable Location, or to another scheme, host or port than
  /// `adres` names) or one too many.
  Beklenen<boost::system::result<GelenYanit>> getir(boost::urls::url_view adres);

  /// As `getir`, with `sure` as the limit of this one exchange when it is shorter than
  /// `IstemciSecenekleri::Sure`.
  Beklenen<boost::system::result<GelenYanit>> getir(boost::urls::url_view adres,
                                                    std::chrono::steady_clock::duration sure);

  /// As `getir`, with the encoded query `sorgu` in place of the address's own: a caller that asks one
  /// server with a new query each time needs no URL of its own per request. Fails
  /// (`IstemciHatasi::gecersizAdres`) when `sorgu` holds a byte a request target cannot: a control,
  /// a blank, "#", or any non-ASCII.
  Beklenen<boost::system::result<GelenYanit>> getir(boost::urls::url_view adres, std::string_view sorgu);

  /// Closes the idle connections and stops pooling; exchanges in progress go on to their end.
  /// Until then the client may keep a timer waiting on its executor (for the deadlines of the
  /// exchanges to come); once closed and without exchanges, it leaves no work there.
  void kapat();

 private:
  IstemciSecenekleri secenekler_;
  std::shared_ptr<istemci::BaglantiHavuzu> baglantilar_;
};

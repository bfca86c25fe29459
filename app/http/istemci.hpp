#pragma once

// The outgoing HTTP client of one server generation: plain-http GET requests to the search server,
// over a small pool of keep-alive connections, with one deadline for each whole exchange.

#include "http/istemci_hatasi.hpp"
#include "http/tamamlama.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <boost/url/url_view.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

namespace istemci {
struct BaglantiHavuzu;
}

class Istemci {
 public:
  struct Secenekler {
    /// Limit of each whole exchange: connecting, sending, redirects, reply header and body.
    std::chrono::steady_clock::duration Sure = std::chrono::seconds(10);
    /// Redirects followed in a row; one more is a failure.
    int AzamiYonlendirme = 9;
    /// Idle connections kept per target.
    std::size_t AzamiBosBaglanti = 32;
  };

  /// An exchange whose reply header has arrived; the body is read piece by piece. Destroying it
  /// ends the exchange: the connection goes back to the pool only when the body was read to its end
  /// and the server keeps the connection open; otherwise it is closed.
  class GelenYanit {
   public:
    virtual ~GelenYanit() = default;
    /// Status code of the reply.
    virtual unsigned durum() const = 0;
    /// Reads the next piece of the body into `tampon`; 0 at the end of the body. Fails when the
    /// connection breaks or the exchange's deadline passes (`IstemciHatasi::zamanAsimi`).
    virtual Beklenen<boost::system::result<std::size_t>> oku(boost::asio::mutable_buffer tampon) = 0;
    /// True once the body has been read to its end.
    virtual bool bittiMi() const = 0;
    /// A buffer of 16 KiB for the body's pieces, the connection's own (kept from exchange to
    /// exchange), so that a caller needs none of its own; valid while the reply lives.
    virtual boost::asio::mutable_buffer tampon() = 0;
  };

  /// The client runs on `ex`, the executor of the network thread; all calls come from it.
  explicit Istemci(AgYurutucu ex, Secenekler secenekler);
  explicit Istemci(AgYurutucu ex);
  ~Istemci();
  Istemci(Istemci const&) = delete;
  Istemci& operator=(Istemci const&) = delete;

  /// Sends GET for the absolute http URL `adres` with only the client's standard headers and
  /// follows redirects. Fails when no reply header arrives: connection refused (the system's code),
  /// or one of `IstemciHatasi`: deadline passed, an address that is not plain http or not whole, a
  /// redirect that cannot be followed (no usable Location, or to another scheme, host or port than
  /// `adres` names) or one too many.
  Beklenen<boost::system::result<std::unique_ptr<GelenYanit>>> getir(boost::urls::url_view adres);

  /// As `getir`, with `sure` as the limit of this one exchange when it is shorter than `Secenekler::Sure`.
  Beklenen<boost::system::result<std::unique_ptr<GelenYanit>>> getir(boost::urls::url_view adres,
                                                                     std::chrono::steady_clock::duration sure);

  /// As `getir`, with the encoded query `sorgu` in place of the address's own: a caller that asks one
  /// server with a new query each time needs no URL of its own per request. Fails
  /// (`IstemciHatasi::gecersizAdres`) when `sorgu` holds a byte a request target cannot: a control,
  /// a blank, "#", or any non-ASCII.
  Beklenen<boost::system::result<std::unique_ptr<GelenYanit>>> getir(boost::urls::url_view adres,
                                                                     std::string_view sorgu);

  /// Closes the idle connections and stops pooling; exchanges in progress go on to their end.
  /// Until then the client may keep a timer waiting on its executor (for the deadlines of the
  /// exchanges to come); once closed and without exchanges, it leaves no work there.
  void kapat();

 private:
  std::shared_ptr<istemci::BaglantiHavuzu> baglantilar_;
};

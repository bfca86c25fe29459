#pragma once

// What one local client may hold of a server: connections at once, memory for request bodies, time
// for a body that stops; and who may connect at all.

#include "http/is_havuzu.hpp"
#include "platform/es_sahibi.hpp"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>

/// The bounds of one server.
struct SunucuSinirlari {
  /// Connections at once. At the cap the longest-idle connection is closed to make room for a new
  /// one; only when every connection is busy with a request is the new one closed at once.
  std::size_t AzamiBaglanti = 512;
  /// Bytes that the bodies still arriving may hold in memory, all connections together.
  std::size_t GovdeButcesi = 64 * 1024 * 1024;
  /// A body that brings no byte for this long ends its request and its connection.
  std::chrono::steady_clock::duration GovdeSuresi = std::chrono::seconds(60);
  /// Tells who owns the client's end of an accepted connection (client, our end); empty serves
  /// every client.
  std::function<platform::SahipSonucu(boost::asio::ip::tcp::endpoint, boost::asio::ip::tcp::endpoint)> SahipDenetimi;
  /// Where `SahipDenetimi` runs; on the network thread itself when none.
  IsHavuzu* Havuz = nullptr;
};

/// The connection cap for a descriptor limit: 512, and where the system limits descriptors, low
/// enough that every connection can hold one more descriptor (its search's outgoing connection, the
/// file or the drive it serves) with 64 left for the program's own: (limit - 64) / 2, at least 8.
std::size_t baglantiTavani(std::optional<std::uint64_t> taniticiSiniri);

/// The program's bounds: the cap for this process's descriptor limit, the system's owner check on
/// the process's pool. (Builds with the tests read SENVAR_DENEME_GOVDE_SURESI_MS, the body timeout
/// in milliseconds, so that the black-box tests need not wait a minute.)
SunucuSinirlari sunucuSinirlari();

/// The connections of one server, each idle (waiting for a request's first byte, or closing) or
/// busy with a request; the idle ones in the order they became idle. For the network thread only.
class BaglantiSiniri {
 public:
  /// One connection's entry, registered while it lives; it starts idle.
  class Uye {
   public:
    /// `kapat` closes the connection when the cap needs its room.
    Uye(BaglantiSiniri& sinir, std::function<void()> kapat);
    ~Uye();
    Uye(Uye const&) = delete;
    Uye& operator=(Uye const&) = delete;

    /// The connection waits for a request or is closing: it may be closed to make room.
    void bosta();
    /// The connection is busy with a request.
    void mesgul();

   private:
    friend class BaglantiSiniri;
    BaglantiSiniri& sinir_;
    std::function<void()> kapat_;
    std::list<Uye*>::iterator yer_;
    bool bosta_ = false;
    bool kayitli_ = true;
  };

  explicit BaglantiSiniri(std::size_t tavan) : tavan_(tavan) {}

  /// Makes room for one more connection: true at once below the cap, else after closing the
  /// longest-idle connection; false when every connection is busy.
  bool yerAc();
  /// Connections registered.
  std::size_t sayi() const { return sayi_; }

 private:
  std::size_t tavan_;
  std::size_t sayi_ = 0;
  // Idle connections, the longest-idle first.
  std::list<Uye*> bostalar_;
};

#pragma once

// The connections of one server, each with what it is doing and the bytes it moved: the cap on
// their number, who makes room at the cap, and the deadline of a reply that stops moving.

#include "http/sunucu_sinirlari.hpp"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>

/// What a connection is doing.
enum class Evre : std::uint8_t {
  /// Waits for a request's first byte (or has not sent one yet).
  bosta,
  /// Its request's line and headers are arriving.
  baslik,
  /// Its handler waits for bytes of the request's body.
  govde,
  /// Its handler works (a search under way, a file being opened).
  isleniyor,
  /// Its reply waits for the client to take bytes.
  gonderim,
  /// It closes after a reply that ended it.
  kapanis,
};

/// The connections of one server. For the network thread only.
class BaglantiSiniri {
 public:
  using Saat = std::chrono::steady_clock;
  using Soket = boost::asio::ip::tcp::socket::native_handle_type;
  /// Asks the system how many of the `yazilan` bytes written to a connection its peer has not
  /// acknowledged; none when it cannot tell.
  using KuyrukSorgusu = std::optional<std::uint64_t> (*)(Soket, std::uint64_t yazilan);

  /// One connection's entry, registered while it lives; it starts idle.
  class Uye {
   public:
    /// `kapat` closes the connection when the cap needs its room or its reply stopped moving;
    /// `soket` is asked for its unacknowledged bytes.
    Uye(BaglantiSiniri& sinir, std::function<void()> kapat, std::optional<Soket> soket = std::nullopt);
    ~Uye();
    Uye(Uye const&) = delete;
    Uye& operator=(Uye const&) = delete;

    /// The connection now does `yeni`.
    void evre(Evre yeni);
    [[nodiscard]] Evre evre() const { return evre_; }
    /// Counts bytes read from the client and bytes written to it.
    void okundu(std::size_t n) { okunan_ += n; }
    void yazildi(std::size_t n) { yazilan_ += n; }
    /// Bytes written that the client has not acknowledged; none when the system cannot tell.
    [[nodiscard]] std::optional<std::uint64_t> onaylanmamis() const;

   private:
    friend class BaglantiSiniri;
    /// The bytes that tell the progress of the current phase: those read while the request
    /// arrives, those the client acknowledged (or, where the system cannot tell, took) otherwise.
    [[nodiscard]] std::uint64_t olcu() const;
    /// The rate of the current phase in bytes a second: over the last look when there was one
    /// in this phase, else since the phase began; none for a phase that has no rate.
    [[nodiscard]] std::optional<double> hiz(Saat::time_point simdi) const;
    void kapatIcin();

    BaglantiSiniri& sinir_;
    std::function<void()> kapat_;
    std::optional<Soket> soket_;
    std::list<Uye*>::iterator yer_;
    std::list<Uye*>::iterator bostaYeri_;
    Evre evre_ = Evre::isleniyor;
    std::uint64_t okunan_ = 0;
    std::uint64_t yazilan_ = 0;
    Saat::time_point evreBasi_;
    std::uint64_t evreOlcusu_ = 0;
    // The last look's sample of `olcu` in this phase, and the rate it showed.
    std::optional<std::uint64_t> ornek_;
    Saat::time_point ornekZamani_;
    std::optional<double> sonHiz_;
    Saat::time_point sonIlerleme_;
    bool kayitli_ = true;
    bool kapatildi_ = false;
  };

  /// Room for `tavan` connections; a body or a reply below `asgariHiz` bytes a second may be
  /// closed for room, a reply with no progress for `gondermeSuresi` ends.
  explicit BaglantiSiniri(std::size_t tavan, std::size_t asgariHiz = 1024,
                          Saat::duration gondermeSuresi = std::chrono::seconds(60),
                          KuyrukSorgusu sorgu = nullptr);

  /// Makes room for one more connection: true at once below the cap, else after closing the
  /// longest-idle connection, or else the slowest still sending its header, or else the slowest
  /// body or reader; false when every connection moves at `asgariHiz` or faster, has no rate (its
  /// handler works) or is in a phase less than 100 ms old (a new connection's first bytes).
  bool yerAc(Saat::time_point simdi = Saat::now());
  /// Looks at every connection's progress: a reply (or the last reply of an idle connection)
  /// that the client has taken nothing of for `gondermeSuresi` is closed.
  void nobet(Saat::time_point simdi = Saat::now());
  /// Connections registered.
  [[nodiscard]] std::size_t sayi() const { return sayi_; }
  /// Connections registered that do `evre`.
  [[nodiscard]] std::size_t evredekiler(Evre evre) const;

 private:
  /// Takes `uye` off the books and closes it.
  void yerIcinKapat(Uye& uye);

  std::size_t tavan_;
  std::size_t asgariHiz_;
  Saat::duration gondermeSuresi_;
  KuyrukSorgusu sorgu_;
  std::size_t sayi_ = 0;
  std::list<Uye*> hepsi_;
  // Idle connections, the longest-idle first.
  std::list<Uye*> bostalar_;
};

#pragma once

// Shared test helpers: temporary folders, environment variables, free ports, a catcher of log
// lines, socket steps with a deadline, bounded waits and a small HTTP client that sends raw request
// text.

#include "config/config.hpp"
#include "temel/metinli_hata.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class GeciciKlasor {
 public:
  GeciciKlasor();
  ~GeciciKlasor();
  GeciciKlasor(GeciciKlasor const&) = delete;
  GeciciKlasor& operator=(GeciciKlasor const&) = delete;
  /// The folder's path as UTF-8, in the form the program's platform layer takes.
  std::string const& yol() const { return yol_; }
  /// A path inside the folder ("\"-joined).
  std::string alt(std::string_view ad) const;

 private:
  std::string yol_;
};

/// Sets (or with nullptr removes) an environment variable of this process.
void ortamDegiskeniAyarla(char const* ad, char const* deger);

/// A TCP port on 127.0.0.1 that was free a moment ago: for an address where nothing listens.
unsigned short bosPort();

/// A listener on 127.0.0.1 on a port the system chose, holding that port while it lives.
boost::asio::ip::tcp::acceptor yerelDinleyici(boost::asio::io_context& io);

/// Starts `baslat` on a free loopback port, written into `cfg.Dinle` ("127.0.0.1:PORT", or with
/// the host given), and gives the port. A port that another program takes between the choice and
/// the start is given up for another, so that a busy machine does not fail the test.
unsigned short bosPortaBaslat(Config& cfg, std::function<MetinliHata(Config const&)> const& baslat,
                              std::string_view host = "127.0.0.1");

/// True when a connection to 127.0.0.1:port is accepted now.
bool baglanabilirMi(unsigned short port);

/// Where a helper was called from, for failures reported at the test's own line: a default
/// argument `CagriYeri::burasi()` takes the caller's file and line, as std::source_location does
/// (which clang 14, the compiler the name check parses the tests with, does not have).
struct CagriYeri {
  static constexpr CagriYeri burasi(char const* dosya = __builtin_FILE(), int satir = __builtin_LINE()) {
    return {dosya, satir};
  }
  char const* Dosya;
  int Satir;
};

/// How long a test waits for one step on a socket (a connect, an accept, a read, a write) before it
/// takes the step for a hang: far more than any step needs, far less than the test runner's limit.
inline constexpr std::chrono::seconds kAdimSuresi{10};

namespace yardimci_ic {

// The completion handler of a step that `adimSuresinde` runs: records its end in the caller's frame.
struct AdimBitisi {
  bool* Bitti;
  boost::system::error_code* Hata;
  std::size_t* Adet;
  void operator()(boost::system::error_code e, std::size_t n = 0) const {
    *Bitti = true;
    *Hata = e;
    *Adet = n;
  }
};

}  // namespace yardimci_ic

/// Runs the asynchronous socket step that `baslat` starts (it is handed the completion handler) on
/// `io` until the step ends or `sure` passes, and tells whether it ended. Asio's blocking calls go
/// on waiting whatever receive timeout the socket has, so a step a test waits on is run this way.
/// A step still running at the deadline is ended by closing `nesne` (a socket or an acceptor), its
/// error is then timed_out. Gives the bytes moved through `adet`. `io` must be one that no other
/// thread runs: the test's own.
template <class Nesne, class Baslat>
bool adimSuresinde(boost::asio::io_context& io, Nesne& nesne, Baslat&& baslat, boost::system::error_code& hata,
                   std::size_t& adet, std::chrono::steady_clock::duration sure) {
  bool bitti = false;
  adet = 0;
  baslat(yardimci_ic::AdimBitisi{&bitti, &hata, &adet});
  io.restart();
  auto const son = std::chrono::steady_clock::now() + sure;
  while (!bitti && std::chrono::steady_clock::now() < son) io.run_one_until(son);
  if (bitti) return true;
  boost::system::error_code yoksay;
  nesne.close(yoksay);
  // The close ends the step with operation_aborted; its handler must run before this frame goes.
  io.restart();
  while (!bitti && io.run_one() != 0) {
  }
  hata = boost::asio::error::timed_out;
  return false;
}

/// `adimSuresinde` for a step that must end: one still running after `sure` is a failure of the
/// test, reported at the caller's line, and its error is timed_out. Gives the bytes the step moved;
/// the step's own error goes into `hata`.
template <class Nesne, class Baslat>
std::size_t adimBekle(boost::asio::io_context& io, Nesne& nesne, Baslat&& baslat, boost::system::error_code& hata,
                      std::chrono::steady_clock::duration sure = kAdimSuresi, CagriYeri yer = CagriYeri::burasi()) {
  std::size_t adet = 0;
  if (!adimSuresinde(io, nesne, std::forward<Baslat>(baslat), hata, adet, sure)) {
    ADD_FAILURE_AT(yer.Dosya, yer.Satir) << "a socket step (connect, accept, read or write) did not end within "
                                         << std::chrono::duration_cast<std::chrono::milliseconds>(sure).count()
                                         << " ms: taken for a hang, the socket was closed";
  }
  return adet;
}

/// `adimBekle` on the socket's own context, for a socket whose context no other thread runs.
template <class Soket, class Baslat>
std::size_t adimBekle(Soket& soket, Baslat&& baslat, boost::system::error_code& hata,
                      std::chrono::steady_clock::duration sure = kAdimSuresi, CagriYeri yer = CagriYeri::burasi()) {
  auto& io = static_cast<boost::asio::io_context&>(soket.get_executor().context());
  return adimBekle(io, soket, std::forward<Baslat>(baslat), hata, sure, yer);
}

/// `adimBekle` that throws the step's error, as the blocking Asio calls it stands in for do.
template <class Soket, class Baslat>
std::size_t adimBekle(Soket& soket, Baslat&& baslat, std::chrono::steady_clock::duration sure = kAdimSuresi,
                      CagriYeri yer = CagriYeri::burasi()) {
  boost::system::error_code hata;
  std::size_t const n = adimBekle(soket, std::forward<Baslat>(baslat), hata, sure, yer);
  if (hata) throw boost::system::system_error(hata);
  return n;
}

/// Connects `soket` to 127.0.0.1:port within `kAdimSuresi`; throws what the connect failed with.
void yereleBaglan(boost::asio::ip::tcp::socket& soket, unsigned short port, CagriYeri yer = CagriYeri::burasi());

/// Writes all of `veri` to `soket` within `kAdimSuresi`, for a write that could fill the socket's
/// buffers; throws what the write failed with.
void hepsiniYaz(boost::asio::ip::tcp::socket& soket, std::string_view veri, CagriYeri yer = CagriYeri::burasi());

/// Reads from `soket` until the peer closes it or `kAdimSuresi` passes, and gives what came; the
/// read's end (eof, a reset, timed_out) goes into `hata`.
std::string sonunaKadarOku(boost::asio::ip::tcp::socket& soket, boost::system::error_code& hata,
                           CagriYeri yer = CagriYeri::burasi());

/// Reads from `soket` until the peer ends the connection or `sure` passes: what came, and whether
/// the peer ended it. For a test that waits to see whether the connection ends, so that running
/// out of time is its answer rather than a hang; the socket is then closed.
std::pair<std::string, bool> kapananaKadarOku(boost::asio::ip::tcp::socket& soket,
                                              std::chrono::steady_clock::duration sure);

/// Runs `io` until it runs out of work, for at most `sure`; work still left then is a failure of the
/// test, reported at the caller's line, and gives false.
bool bitenKadarCalistir(boost::asio::io_context& io,
                        std::chrono::steady_clock::duration sure = std::chrono::seconds(30),
                        CagriYeri yer = CagriYeri::burasi());

/// Waits until `kosul` holds, asking every few milliseconds, for at most `sure`; gives the last
/// answer. For a test that waits on what another thread does.
bool kosulBekle(std::function<bool()> const& kosul, std::chrono::steady_clock::duration sure = kAdimSuresi);

/// A reply as the test client read it.
struct HamYanit {
  unsigned Durum = 0;
  std::multimap<std::string, std::string> Basliklar;  // names in lower case
  std::string Govde;
  bool Tamam = false;  // a whole reply arrived
  /// The first value of a header, or "" (name in lower case).
  std::string baslik(std::string const& ad) const;
  bool baslikVarMi(std::string const& ad) const { return Basliklar.count(ad) > 0; }
};

/// The text of a request to 127.0.0.1:port: the request line, "Host" (127.0.0.1:port unless `host`
/// is given), "Connection: close" unless `kapat` is false, the extra header lines ("Name: value\r\n"
/// each), and "Content-Length" with the body when there is a body or the method is POST.
std::string istekMetni(unsigned short port, std::string_view yontem, std::string_view hedef,
                       std::string_view ekBasliklar = "", std::string_view govde = "", bool kapat = true,
                       std::string_view host = "");

/// Sends `istek` (raw request text) to 127.0.0.1:port on a new connection and reads one reply.
HamYanit hamIstek(unsigned short port, std::string_view istek, CagriYeri yer = CagriYeri::burasi());

/// Sends the request that `istekMetni` makes of the arguments and reads one reply.
HamYanit istekGonder(unsigned short port, std::string_view yontem, std::string_view hedef,
                     std::string_view ekBasliklar = "", std::string_view govde = "", bool kapat = true,
                     std::string_view host = "", CagriYeri yer = CagriYeri::burasi());

/// GET `hedef` with the given extra header lines ("Name: value\r\n" each) and Host 127.0.0.1:port.
HamYanit httpGet(unsigned short port, std::string_view hedef, std::string_view ekBasliklar = "",
                 CagriYeri yer = CagriYeri::burasi());

/// Catches the log lines written while it lives, from any thread.
class LogYakalayici {
 public:
  LogYakalayici();
  ~LogYakalayici();
  LogYakalayici(LogYakalayici const&) = delete;
  LogYakalayici& operator=(LogYakalayici const&) = delete;
  /// The lines as written, time stamp and line feed included.
  std::vector<std::string> satirlar() const;
  /// The messages alone: the lines without their time stamp.
  std::vector<std::string> mesajlar() const;
  /// The lines but those that name the address listened on ("dinleniyor: "), which every start
  /// and restart writes.
  std::vector<std::string> olaylar() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> satirlar_;
};

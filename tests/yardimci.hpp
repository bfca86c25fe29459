#pragma once

// Shared test helpers: temporary folders, environment variables, free ports, a catcher of log
// lines and a small blocking HTTP client that sends raw request text.

#include "config/config.hpp"
#include "temel/metinli_hata.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <vector>
#include <string>
#include <string_view>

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
HamYanit hamIstek(unsigned short port, std::string_view istek);

/// Sends the request that `istekMetni` makes of the arguments and reads one reply.
HamYanit istekGonder(unsigned short port, std::string_view yontem, std::string_view hedef,
                     std::string_view ekBasliklar = "", std::string_view govde = "", bool kapat = true,
                     std::string_view host = "");

/// GET `hedef` with the given extra header lines ("Name: value\r\n" each) and Host 127.0.0.1:port.
HamYanit httpGet(unsigned short port, std::string_view hedef, std::string_view ekBasliklar = "");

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

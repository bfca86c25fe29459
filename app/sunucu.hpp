#pragma once

// The server instance: its token, settings URL, first start and restart; the router of each
// generation with its CORS gate and search proxy.

#include "config.hpp"
#include "hata.hpp"
#include "http_sunucu.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

/// A fresh per-run token: 16 secure random bytes as 32 lower-case hex characters, or the empty
/// text when the random source fails.
std::string yeniToken();

/// Cleans a request path: "." and ".." resolved, runs of "/" collapsed, a trailing "/" kept, a
/// leading "/" added.
std::string temizIstekYolu(std::string_view yol);

/// The server instance. Its network thread runs from construction to destruction.
class sunucu {
 public:
  sunucu();
  ~sunucu();
  sunucu(sunucu const&) = delete;
  sunucu& operator=(sunucu const&) = delete;

  /// Guards `srv` and `cfg`; never held while waiting for a request handler.
  std::mutex mu;
  /// The server in force, or none.
  std::shared_ptr<HttpSunucu> srv;
  /// The settings in force.
  Config cfg;
  /// The per-run token; set once before the first start.
  std::string token;

  /// "http://" + listen address + "/ayar?t=" + token. Takes `mu`.
  std::string ayarURL();

  /// Listens on `cfg.Dinle` and serves; on failure keeps `cfg` and returns the listen failure.
  /// Takes `mu`. Must not be called from the network thread.
  Hata ilkBaslat(Config cfg);

  /// Closes the server in force with every connection, listens on the new address and serves the
  /// new settings; when that address cannot be opened, serves the old settings on the old address
  /// again if it can and returns the failure. Takes `mu`. Must not be called from the network thread.
  Hata uygula(Config yeni);

  /// Starts serving `ln` with a router built from `cfg`. The caller holds `mu`.
  void calistirLocked(asio::ip::tcp::acceptor ln, Config cfg);

  /// Builds the router of a new generation from `cfg`. The caller holds `mu`.
  Isleyici mux(Config cfg);

  /// The network thread's io_context.
  asio::io_context& io() { return io_; }

 private:
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> is_;
  std::thread ag_;
};

/// The program's one server instance.
sunucu& proxySunucu();

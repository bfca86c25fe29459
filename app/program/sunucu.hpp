#pragma once

// The server instance: its token, settings URL, first start and restart; the router of each
// generation with its CORS gate and search proxy; the settings page and its API.

#include "ayarlar/config.hpp"
#include "temel/hata.hpp"
#include "http/http_sunucu.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

/// A fresh per-run token: 16 secure random bytes as 32 lower-case hex characters, or the empty
/// text when the random source fails.
std::string yeniToken();

/// Cleans a request path: "." and ".." resolved, runs of "/" collapsed, a trailing "/" kept, a
/// leading "/" added.
std::string temizIstekYolu(std::string_view yol);

/// True when `token` is not empty and `sunulan` equals it byte for byte. Takes the same time
/// whatever the contents: every byte of the token is compared, with no early exit.
bool tokenEsitMi(std::string_view token, std::string_view sunulan);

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

  /// True when the request is addressed to the listen address in force, by its own text or as
  /// "localhost:" and its port. Takes `mu`, so it blocks: call it on the blocking pool.
  bool yetkiliIstek(Istek const& istek);

  /// The settings API below "/ayar/api/": GET "config" answers the settings in force, POST
  /// "kaydet" validates, stores and (300 ms later) applies new settings. Answers every failure
  /// itself: 403 "yetkisiz" for a foreign Host or a wrong "X-Ayar-Token", 404 and 405 for other
  /// paths and methods, a JSON error object for a save that is refused.
  asio::awaitable<void> ayarApi(Istek& istek, Yanit& yanit);

  /// The settings page at "/ayar?t=" and the token: 405 "yalnızca GET" for any other method,
  /// 403 "yetkisiz" for a foreign Host or a wrong token.
  asio::awaitable<void> ayarSayfa(Istek& istek, Yanit& yanit);

  /// The network thread's io_context.
  asio::io_context& io() { return io_; }

 private:
  struct KayitSonucu;

  asio::awaitable<void> kaydet(Istek& istek, Yanit& yanit);
  KayitSonucu kaydetmeAdimlari(Config& yeni);
  asio::awaitable<void> uygulamaGorevi();
  void siradakiniUygula();

  /// Serialises saves: the file, the registry value and the tray status of one save are all
  /// written before the next save starts, and its settings join `uygulanacaklar_` in that order.
  std::mutex kaydetMu_;
  /// Guards `uygulanacaklar_` and `kapaniyor_`; held for a whole restart, so restarts run one at
  /// a time and in the order of their saves.
  std::mutex uygulamaMu_;
  std::deque<Config> uygulanacaklar_;
  bool kapaniyor_ = false;

  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> is_;
  std::thread ag_;
};

/// The program's one server instance.
sunucu& proxySunucu();

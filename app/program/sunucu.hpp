#pragma once

// The server instance: its token, the settings page's address, the first start and every restart,
// each of which builds a new generation of the routes and serves it on a new listener.

#include "config/config.hpp"
#include "http/http_sunucu.hpp"
#include "http/is_havuzu.hpp"
#include "temel/metinli_hata.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/system/result.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct KayitBaglantilari;
struct YuklemeKayitlari;
struct Nesil;
struct SunucuDurumu;

/// How often a configured address that another program holds is tried again, and how long the
/// temporary settings port stays once the address serves (an open page there learns where to go).
struct YenidenDenemePlani {
  std::chrono::milliseconds Sik{2000};
  /// `Sik` for this long from the first try, then `Seyrek`.
  std::chrono::milliseconds SikSure{120000};
  std::chrono::milliseconds Seyrek{30000};
  std::chrono::milliseconds YedekKapanis{60000};
};

/// A fresh per-run token: 16 secure random bytes as 32 lower-case hex characters, or the empty
/// text when the random source fails.
std::string yeniToken();

/// The server instance. Its network thread runs from construction to destruction.
class sunucu {
 public:
  /// `token` is the settings page's token for the life of the instance; blocking work goes to
  /// `havuz`, which outlives the instance.
  explicit sunucu(std::string token = yeniToken(), IsHavuzu& havuz = IsHavuzu::surec());
  ~sunucu();
  sunucu(sunucu const&) = delete;
  sunucu& operator=(sunucu const&) = delete;

  /// Wires the operation that shows the server's status (the tray's): a save, a restart and a
  /// listener that fails tell it what the server does. Call before the first start.
  void durumAyarlayiciBagla(std::function<void(std::string const&)> durumAyarla);

  /// "http://" + listen address + "/ayar?t=" + token; while the settings-only listener serves, its
  /// address stands for the listen address. Takes `mu`.
  std::string ayarURL();

  /// Listens on `cfg.Dinle` and serves; on failure keeps `cfg` and returns the listen failure.
  /// Takes `mu`. Must not be called from the network thread.
  MetinliHata ilkBaslat(Config cfg);

  /// Serves the new settings, closing every connection of the server in force. On the same address
  /// the open listener goes on to the new server and nothing is bound again; another address is
  /// opened first and the old one closed once the new one serves. When the new address cannot be
  /// opened, the old settings are served on the old address again (its listener kept) and the
  /// failure is returned. A server on the new or the old address ends the settings-only listener.
  /// Takes `mu`. Must not be called from the network thread.
  MetinliHata uygula(Config yeni);

  /// After a first start that failed: serves the settings routes alone, with the settings kept, on
  /// a loopback port the system picks ("127.0.0.1:0"), so that the settings page that opens is this
  /// program's; `ayarURL` names that address until a restart serves the settings. Gives the
  /// address served, or the failure. Takes `mu`.
  boost::system::result<std::string, MetinliHata> ayarlariYedekteSun();

  /// While the settings are served on the temporary port: the status text and the explanation its
  /// page shows at the top (see `durum`). Does not take `mu`.
  void yedekDurumuAyarla(std::string durum, std::string aciklama);

  /// After a first start that failed because another program holds the address: tries `Dinle` of
  /// the settings in force again in the background, on `plan`'s schedule, until it opens or a
  /// restart serves. Then it serves there as a restart would (the log says "dinleniyor: " and the
  /// address, the status "Çalışıyor: "), and the temporary port ends `plan.YedekKapanis` later.
  void adresiYenidenDene(YenidenDenemePlani plan = {});

  /// The state as the settings page shows it; never waits for `mu`.
  SunucuDurumu durum();

  /// Makes `yol` the log file's path that `durum` names (empty: none). Does not take `mu`.
  void logYoluAyarla(std::string yol);

  /// A copy of the settings in force. Takes `mu`.
  Config gecerliConfig();

  /// The port the server in force listens on (the chosen one for port 0); 0 when none. Takes `mu`.
  unsigned short port();

 private:
  /// Starts serving `ln` with a new generation built from `cfg`. The caller holds `mu`.
  void calistirLocked(asio::ip::tcp::acceptor ln, Config cfg);
  /// The one place a generation is built: from a copy of the settings, with this instance's token,
  /// network thread, pool and save wiring. Blocks while the drives are asked for their roots (when
  /// `cfg.Kokler` has no entries). `yedekAdres`, when given, is the loopback address of the
  /// settings-only listener that serves while `cfg.Dinle` cannot be opened.
  std::shared_ptr<Nesil> nesilKur(Config cfg, std::optional<std::string> yedekAdres = std::nullopt);
  /// Ends the settings-only server, if one runs. The caller holds `mu`.
  void yedegiKapatLocked();
  void agDongusu();
  Beklenen<void> uygulamaGorevi();
  void siradakiniUygula();
  Beklenen<void> yenidenDenemeGorevi(YenidenDenemePlani plan);
  /// One try of the background retry: true when it is over (the address serves, a restart served,
  /// or the instance ends).
  bool ayarliAdresiDene();
  /// Copies what `durum` shows of `srv` and `cfg`. The caller holds `mu`.
  void durumuGuncelleLocked();

  /// Guards `srv` and `cfg`; never held while waiting for a request handler.
  std::mutex mu;
  /// The server in force, or none.
  std::shared_ptr<HttpSunucu> srv;
  /// The settings-only server while nothing else serves, and the address it listens on.
  std::shared_ptr<HttpSunucu> yedek_;
  std::string yedekAdres_;
  /// The settings in force.
  Config cfg;
  /// The per-run token.
  std::string const token;

  /// What the generations' saves reach: the status operation, the restart queue.
  std::shared_ptr<KayitBaglantilari> kayit_;
  /// What the upload route keeps across restarts: temporary files under way, idempotency keys.
  std::shared_ptr<YuklemeKayitlari> yuklemeler_;
  /// Guards `uygulanacaklar_` and `kapaniyor_`; held for a whole restart, so restarts run one at
  /// a time and in the order of their saves.
  std::mutex uygulamaMu_;
  std::deque<Config> uygulanacaklar_;
  bool kapaniyor_ = false;

  /// What `durum` gives, apart from `mu`.
  std::mutex durumMu_;
  std::string durumMetni_, aciklama_, durumDinle_, logYolu_;
  bool sunuluyor_ = false;

  IsHavuzu& havuz_;
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> is_;
  std::thread ag_;
};

/// The program's one server instance, with its token made on first use.
sunucu& proxySunucu();

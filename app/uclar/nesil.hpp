#pragma once

// The context of one server generation: what it was built with, handed to every route handler.
// A generation is made at each start and restart of the server (by the server instance, which
// alone builds one) and never changes while it serves. Only plain data: the routes that read it
// are not known here.

#include "config/config.hpp"
#include "http/is_havuzu.hpp"
#include "http/istemci.hpp"
#include "http/yanit.hpp"
#include "temel/kokler.hpp"
#include "uclar/yukleme_kayitlari.hpp"

#include <boost/url/url.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/// The server instance's state as the settings page shows it.
struct SunucuDurumu {
  /// The status text, as the tray shows it.
  std::string Metin;
  /// While the settings are served on a temporary port: why, and what the user can do. Else empty.
  std::string Aciklama;
  /// The listen address of the settings in force.
  std::string Dinle;
  /// True while a server serves `Dinle`.
  bool Sunuluyor = false;
  /// The log file's path; empty when the log goes to standard error alone.
  std::string Log;
};

/// What a settings save needs beyond its request, shared by every generation of one server
/// instance: the restart queue is the instance's, the status operation start-up's.
struct KayitBaglantilari {
  /// Makes a text the tray's status; nothing happens while it is empty.
  std::function<void(std::string const&)> DurumAyarla;
  /// Queues saved settings for the restart that follows their save. Called under `Sira`, so the
  /// queue keeps the order of the saves.
  std::function<void(Config)> Sirala;
  /// Starts the delayed restart for the queued settings; called once the save's answer went out.
  std::function<void()> Zamanla;
  /// The instance's state; never waits for a restart. Nothing is known while it is empty.
  std::function<SunucuDurumu()> DurumOku;
  /// One save at a time: its file, start-with-Windows value and status are all written, and its
  /// settings queued, before the next save begins.
  std::mutex Sira;

  /// Sets the status when an operation is wired.
  void durumAyarla(std::string const& metin) const {
    if (DurumAyarla) DurumAyarla(metin);
  }

  /// The state when an operation is wired.
  SunucuDurumu durumOku() const { return DurumOku ? DurumOku() : SunucuDurumu{}; }
};

/// One generation's context.
struct Nesil {
  /// The settings the generation serves with.
  Config const Cfg;
  /// The address its listener serves, which requests must be addressed to: `Cfg.Dinle`, or the
  /// settings-only listener's.
  std::string const Dinlenen;
  /// True on the settings-only listener: the web application's routes are not served there.
  bool const YalnizcaAyar;
  /// The effective root folders: the entries of `Kokler` that hold no control byte when it has
  /// entries, else every drive root there was when the generation was built.
  std::vector<std::string> const Kokler;
  /// What a path below one of `Kokler` begins with (see `kokOnekleri`), made once for every request.
  std::vector<std::string> const KokOnekleri;
  /// The final paths of `Kokler`, which an opened file's own final path must lie below.
  KokSonYollari SonYollar;
  /// The fields of the replies to the allowed origin (see `kokenBasliklari`), made once.
  HazirBasliklar const KokenBasliklari;
  /// The search server's address (the default one when the settings' text is no URL reference).
  boost::urls::url const Hedef;
  /// True when `Hedef` names this generation's own listen address (see `kendiAdresiMi`): such a
  /// search is answered 502 at once instead of asking itself without end.
  bool const HedefKendisi;
  /// The settings page's token of this run.
  std::string const Token;
  /// The outgoing client with its pool of connections to the search server.
  Istemci Giden;
  /// The pool for blocking work.
  IsHavuzu& Havuz;
  /// What a save needs outside the request.
  std::shared_ptr<KayitBaglantilari> const Kayit;
  /// The uploads' temporary files and keys, which outlive the generation.
  std::shared_ptr<YuklemeKayitlari> const Yuklemeler;
};

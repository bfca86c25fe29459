#include "program/sunucu.hpp"

#include "http/dinleyici.hpp"
#include "platform/dosya_okuma.hpp"
#include "platform/platform.hpp"
#include "temel/adres.hpp"
#include "temel/durum_metni.hpp"
#include "temel/kokler.hpp"
#include "temel/log.hpp"
#include "temel/onaltilik.hpp"
#include "temel/winyol.hpp"
#include "uclar/ayar.hpp"
#include "uclar/nesil.hpp"
#include "uclar/surucu_tarama.hpp"
#include "uclar/yonlendirici.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/url/parse.hpp>

#include <array>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace {

constexpr auto uygulamaGecikmesi = std::chrono::milliseconds(300);

// The effective roots: the entries of `Kokler` when it has any, else every drive root there is.
std::vector<std::string> etkinKokler(Config const& cfg) {
  if (!cfg.Kokler || cfg.Kokler->empty()) return surucuKokleri();
  // A root from a hand-edited file that holds a control byte admits nothing; the others stay,
  // and a list left empty so admits nothing rather than every drive.
  std::vector<std::string> kokler;
  for (auto const& kok : *cfg.Kokler) {
    if (!denetimKarakteriVarMi(kok)) kokler.push_back(kok);
  }
  return kokler;
}

// A root is resolved as the root test reads it: cleaned; its failure is logged once per generation.
KokSonYollari::Cozucu kokCozucusu() {
  return logluKokCozucusu([](std::string const& kok) { return platform::klasorSonYolu(temizle(kok)); },
                          platform::hataMetni);
}

boost::urls::url aramaHedefi(std::string const& everything) {
  if (auto u = boost::urls::parse_uri_reference(everything)) return *u;
  return boost::urls::url("http://127.0.0.1:8888");
}

}  // namespace

std::string yeniToken() {
  std::array<unsigned char, 16> bayt{};
  if (platform::guvenliRastgele(bayt)) return "";
  std::string token;
  token.reserve(32);
  onaltilikEkle(token, bayt);
  return token;
}

sunucu::sunucu(std::string token, IsHavuzu& havuz)
    : token(std::move(token)),
      kayit_(std::make_shared<KayitBaglantilari>()),
      yuklemeler_(std::make_shared<YuklemeKayitlari>()),
      havuz_(havuz),
      is_(asio::make_work_guard(io_)),
      ag_([this] { agDongusu(); }) {
  kayit_->Sirala = [this](Config yeni) {
    std::lock_guard kilit(uygulamaMu_);
    uygulanacaklar_.push_back(std::move(yeni));
  };
  kayit_->Zamanla = [this] {
    asio::co_spawn(io_, uygulamaGorevi(), [](std::exception_ptr e) {
      if (e) logYaz("ayarlar uygulanamadı: beklenmeyen hata");
    });
  };
  kayit_->DurumOku = [this] { return durum(); };
}

sunucu::~sunucu() {
  {
    // A restart still to come would start a server on an io_context about to stop; one running
    // now finishes first, while the network thread can still close its old connections.
    std::lock_guard kilit(uygulamaMu_);
    kapaniyor_ = true;
  }
  {
    std::lock_guard kilit(mu);
    if (srv) srv->kapat();
    srv.reset();
    yedegiKapatLocked();
  }
  is_.reset();
  io_.stop();
  ag_.join();
  // Blocking jobs still running would hand their results to a destroyed io_context.
  havuz_.isleriBekle();
}

void sunucu::agDongusu() {
  // The thread serves every connection: an exception that escapes one handler must not end it.
  for (;;) {
    try {
      io_.run();
      return;
    } catch (std::exception const& e) {
      logYaz(std::string("ağ iş parçacığında beklenmeyen hata: ") + e.what());
    } catch (...) {
      logYaz("ağ iş parçacığında beklenmeyen hata");
    }
  }
}

void sunucu::durumAyarlayiciBagla(std::function<void(std::string const&)> durumAyarla) {
  // The settings page shows the same status as the tray.
  kayit_->DurumAyarla = [this, durumAyarla = std::move(durumAyarla)](std::string const& metin) {
    {
      std::lock_guard kilit(durumMu_);
      durumMetni_ = metin;
    }
    if (durumAyarla) durumAyarla(metin);
  };
}

std::string sunucu::ayarURL() {
  std::lock_guard kilit(mu);
  // Once the listen address serves again, the temporary port only waits for its open pages.
  return ayarAdresi(yedek_ && !srv ? yedekAdres_ : cfg.Dinle, token);
}

void sunucu::yedekDurumuAyarla(std::string durumMetni, std::string aciklama) {
  std::lock_guard kilit(durumMu_);
  durumMetni_ = std::move(durumMetni);
  aciklama_ = std::move(aciklama);
}

SunucuDurumu sunucu::durum() {
  std::lock_guard kilit(durumMu_);
  return {durumMetni_, aciklama_, durumDinle_, sunuluyor_, logYolu_};
}

void sunucu::logYoluAyarla(std::string yol) {
  std::lock_guard kilit(durumMu_);
  logYolu_ = std::move(yol);
}

void sunucu::durumuGuncelleLocked() {
  std::lock_guard kilit(durumMu_);
  durumDinle_ = cfg.Dinle;
  sunuluyor_ = srv != nullptr;
  if (sunuluyor_) {
    durumMetni_ = calisiyorMetni(cfg.Dinle);
    aciklama_.clear();
  } else if (durumMetni_.empty() || durumMetni_.starts_with("Çalışıyor: ")) {
    durumMetni_ = baslatilamadiMetni(cfg.Dinle);
  }
}

Config sunucu::gecerliConfig() {
  std::lock_guard kilit(mu);
  return cfg;
}

unsigned short sunucu::port() {
  std::lock_guard kilit(mu);
  return srv ? srv->port() : 0;
}

MetinliHata sunucu::ilkBaslat(Config yeni) {
  std::lock_guard kilit(mu);
  auto ln = adresteDinle(io_, yeni.Dinle);
  if (!ln) {
    cfg = std::move(yeni);
    durumuGuncelleLocked();
    return ln.error();
  }
  calistirLocked(std::move(*ln), std::move(yeni));
  durumuGuncelleLocked();
  return {};
}

MetinliHata sunucu::uygula(Config yeni) {
  std::lock_guard kilit(mu);
  // On every way out, after `mu`'s guard has what it protects in place.
  struct DurumGuncelleyen {
    sunucu& Sunucu;
    ~DurumGuncelleyen() { Sunucu.durumuGuncelleLocked(); }
  } const guncelleyen{*this};
  Config eski = cfg;
  // The same address: its listener goes on, so nothing is bound again. Exclusive use (Windows)
  // would refuse a new bind while a connection of the old listener sits in TIME_WAIT.
  if (srv && yeni.Dinle == eski.Dinle) {
    auto ln = srv->dinleyiciyiDevret();
    srv.reset();
    if (ln) {
      calistirLocked(std::move(*ln), std::move(yeni));
      return {};
    }
    // The listener had failed: it is opened anew like any other address.
  }
  auto ln = adresteDinle(io_, yeni.Dinle);
  if (ln) {
    // The new address serves before the old one closes.
    auto eskiSrv = std::exchange(srv, nullptr);
    calistirLocked(std::move(*ln), std::move(yeni));
    if (eskiSrv) eskiSrv->kapat();
    yedegiKapatLocked();
    return {};
  }
  MetinliHata const hata{ln.error().Kod, portAcilamadiMetni(yeni.Dinle) + ": " + ln.error().Metin};
  // Falling back keeps the old address's listener; only without one is the old address opened.
  std::optional<asio::ip::tcp::acceptor> eskiLn;
  if (srv) {
    eskiLn = srv->dinleyiciyiDevret();
    srv.reset();
  }
  if (!eskiLn) {
    if (auto yeniden = adresteDinle(io_, eski.Dinle)) eskiLn.emplace(std::move(*yeniden));
  }
  if (eskiLn) {
    calistirLocked(std::move(*eskiLn), std::move(eski));
    yedegiKapatLocked();
  }
  return hata;
}

boost::system::result<std::string, MetinliHata> sunucu::ayarlariYedekteSun() {
  std::lock_guard kilit(mu);
  if (yedek_) return yedekAdres_;
  // The one listener on a port the system picks: the settings' own addresses may not be port 0.
  asio::ip::tcp::acceptor ln(io_);
  asio::ip::tcp::endpoint const herhangi(asio::ip::make_address_v4("127.0.0.1"), 0);
  if (auto kod = platform::dinleyiciAc(ln, herhangi)) {
    return MetinliHata{kod, "127.0.0.1:0 dinlenemedi: " + platform::hataMetni(kod)};
  }
  error_code hata;
  auto const nokta = ln.local_endpoint(hata);
  if (hata) return MetinliHata{hata, "127.0.0.1:0 dinlenemedi: " + platform::hataMetni(hata)};
  yedekAdres_ = "127.0.0.1:" + std::to_string(nokta.port());
  // The settings in force stay those of the address that could not be opened: the page shows
  // them, and a save compares its address with the one served here.
  yedek_ = std::make_shared<HttpSunucu>(io_, mux(nesilKur(cfg, yedekAdres_)));
  yedek_->sun(std::move(ln), [adres = yedekAdres_](error_code h) {
    logYaz("ayar sayfasının geçici adresi durdu: " + adres + ": " + platform::hataMetni(h));
  });
  return yedekAdres_;
}

void sunucu::adresiYenidenDene(YenidenDenemePlani plan) {
  asio::co_spawn(io_, yenidenDenemeGorevi(plan), [](std::exception_ptr e) {
    if (e) logYaz("ayarlı adres yeniden denenemedi: beklenmeyen hata");
  });
}

Beklenen<void> sunucu::yenidenDenemeGorevi(YenidenDenemePlani plan) {
  auto const bas = std::chrono::steady_clock::now();
  asio::steady_timer bekle(io_);
  for (;;) {
    bool const sik = std::chrono::steady_clock::now() - bas < plan.SikSure;
    bekle.expires_after(sik ? plan.Sik : plan.Seyrek);
    co_await bekle.async_wait(hatayla);
    // Binding may resolve a host name: on the pool, like a restart.
    if (co_await havuzda(havuz_, [this] { return ayarliAdresiDene(); })) break;
  }
  // An open page on the temporary port asks every few seconds where the server went; a hidden tab
  // asks less often, so the port waits a while before it ends.
  bekle.expires_after(plan.YedekKapanis);
  co_await bekle.async_wait(hatayla);
  co_await havuzda(havuz_, [this] {
    std::lock_guard sira(uygulamaMu_);
    if (kapaniyor_) return true;
    std::lock_guard kilit(mu);
    if (srv) yedegiKapatLocked();
    return true;
  });
}

bool sunucu::ayarliAdresiDene() {
  // Restarts and this try run one at a time, in the same lock order as a restart.
  std::lock_guard sira(uygulamaMu_);
  if (kapaniyor_) return true;
  std::string adres;
  {
    std::lock_guard kilit(mu);
    // A save has made the server serve in the meantime.
    if (srv) return true;
    auto ln = adresteDinle(io_, cfg.Dinle);
    if (!ln) return false;
    calistirLocked(std::move(*ln), cfg);
    durumuGuncelleLocked();
    adres = cfg.Dinle;
  }
  kayit_->durumAyarla(calisiyorMetni(adres));
  return true;
}

void sunucu::yedegiKapatLocked() {
  if (!yedek_) return;
  yedek_->kapat();
  yedek_.reset();
  yedekAdres_.clear();
}

std::shared_ptr<Nesil> sunucu::nesilKur(Config yeni, std::optional<std::string> yedekAdres) {
  auto kokler = etkinKokler(yeni);
  auto hedef = aramaHedefi(yeni.Everything);
  bool const hedefKendisi = kendiAdresiMi(hedef, yeni.Dinle);
  auto basliklar = kokenBasliklari(yeni.IzinliKoken);
  bool const yalnizcaAyar = yedekAdres.has_value();
  std::string dinlenen = yalnizcaAyar ? std::move(*yedekAdres) : yeni.Dinle;
  // Built in place: the root cache and the client hold locks and sockets, which do not move.
  return std::shared_ptr<Nesil>(new Nesil{
      .Cfg = std::move(yeni),
      .Dinlenen = std::move(dinlenen),
      .YalnizcaAyar = yalnizcaAyar,
      .Kokler = kokler,
      .KokOnekleri = kokOnekleri(kokler),
      .SonYollar = KokSonYollari(kokler, kokCozucusu(), AdKurali{platform::sonYolAyiricisi(), &platform::adlarAyniMi}),
      .KokenBasliklari = std::move(basliklar),
      .Hedef = std::move(hedef),
      .HedefKendisi = hedefKendisi,
      .Token = token,
      .Giden = Istemci(io_.get_executor()),
      .Havuz = havuz_,
      .Kayit = kayit_,
      .Yuklemeler = yuklemeler_,
  });
}

void sunucu::calistirLocked(asio::ip::tcp::acceptor ln, Config yeni) {
  // The address really listened on, for the person reading the log out over the telephone.
  error_code yoksay;
  auto const nokta = ln.local_endpoint(yoksay);
  std::string const host = nokta.address().is_v6() ? "[" + nokta.address().to_string() + "]" : nokta.address().to_string();
  logYaz("dinleniyor: " + host + ":" + std::to_string(nokta.port()));
  auto yeniSrv = std::make_shared<HttpSunucu>(io_, mux(nesilKur(yeni)));
  srv = yeniSrv;
  cfg = std::move(yeni);
  // Serving ends by a failure only when the listener itself failed: the status must not go on
  // saying that the server runs.
  yeniSrv->sun(std::move(ln), [kayit = kayit_, dinle = cfg.Dinle](error_code hata) {
    logYaz("sunucu durdu: " + platform::hataMetni(hata));
    kayit->durumAyarla(durduMetni(dinle));
  });
}

Beklenen<void> sunucu::uygulamaGorevi() {
  asio::steady_timer bekle(io_, uygulamaGecikmesi);
  co_await bekle.async_wait(hatayla);
  // The restart waits for the old server's connections to close on this thread: it runs on the
  // pool. The result is a token value only because the pool hands a value back.
  co_await havuzda(havuz_, [this] {
    siradakiniUygula();
    return true;
  });
}

void sunucu::siradakiniUygula() {
  // Each apply task takes the oldest waiting settings, so the restarts follow the order of the
  // saves whichever task's timer fires first.
  std::lock_guard kilit(uygulamaMu_);
  if (kapaniyor_ || uygulanacaklar_.empty()) return;
  Config yeni = std::move(uygulanacaklar_.front());
  uygulanacaklar_.pop_front();
  std::string const adres = yeni.Dinle;
  if (auto hata = uygula(std::move(yeni))) {
    logYaz("sunucu yeniden kurulamadı: " + hata.Metin);
    kayit_->durumAyarla(baslatilamadiMetni(adres));
  } else {
    // Normally the save has shown this already; after an earlier restart failed in between,
    // the status would otherwise keep naming that failure while this address serves.
    kayit_->durumAyarla(calisiyorMetni(adres));
  }
}

sunucu& proxySunucu() {
  static sunucu tek;
  return tek;
}

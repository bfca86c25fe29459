#include "program/sunucu.hpp"

#include "temel/adres.hpp"
#include "uclar/dosya.hpp"
#include "http/is_havuzu.hpp"
#include "http/yanit_bicimleri.hpp"
#include "http/istemci.hpp"
#include "temel/log.hpp"
#include "platform/platform.hpp"
#include "program/tray.hpp"
#include "temel/unicode.hpp"
#include "uclar/usb.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <array>
#include <cctype>

namespace {

std::string dinlemeHatasi(std::string_view dinle, error_code kod) {
  return std::string(dinle) + " dinlenemedi: " + platform::hataMetni(kod);
}

// Opens a listener on a listen address; the text of a failure names the address.
boost::system::result<asio::ip::tcp::acceptor, Hata> dinleyiciAc(asio::io_context& io, std::string const& dinle) {
  auto nokta = dinlemeNoktasi(dinle);
  if (!nokta) return Hata{nokta.error(), dinlemeHatasi(dinle, nokta.error())};
  asio::ip::tcp::acceptor ln(io);
  if (auto kod = platform::dinleyiciAc(ln, *nokta)) return Hata{kod, dinlemeHatasi(dinle, kod)};
  return ln;
}

// The values one router generation holds for its whole life.
struct Nesil {
  Config cfg;
  std::vector<std::string> kokler;
  boost::urls::url hedef;
  Istemci istemci;

  Nesil(Config c, std::vector<std::string> k, boost::urls::url h, asio::any_io_executor ex)
      : cfg(std::move(c)), kokler(std::move(k)), hedef(std::move(h)), istemci(ex) {}
};

constexpr std::string_view ulasilamadi =
    "Everything HTTP sunucusuna ulaşılamadı. Everything açık ve HTTP Server etkin mi?";

asio::awaitable<void> aramaVekili(Nesil& nesil, Istek& istek, Yanit& yanit) {
  SorguDegerleri cikti;
  for (auto const& [anahtar, degerler] : istek.sorgu()) {
    if (izinliParametreMi(kucukHarfeCevir(anahtar))) cikti.emplace(anahtar, degerler);
  }
  auto search = cikti.find("search");
  if (search == cikti.end() || search->second.front().empty()) {
    co_await hataYaz(yanit, 400, "search parametresi gerekli");
    co_return;
  }
  boost::urls::url adres = nesil.hedef;
  adres.set_encoded_query(sorguKodla(cikti));

  auto cevap = co_await nesil.istemci.getir(adres);
  if (!cevap) {
    logYaz("everything'e ulaşılamadı: " + platform::hataMetni(cevap.error()));
    co_await hataYaz(yanit, 502, ulasilamadi);
    co_return;
  }
  auto& b = yanit.basliklar();
  b.set(http::field::content_type, "application/json; charset=utf-8");
  b.set(http::field::cache_control, "no-store");
  unsigned const durum = (*cevap)->durum();
  if (durum < 200 || durum == 204 || durum == 304) {
    co_await yanit.gonder(durum, "");
    co_return;
  }
  std::array<char, 16 * 1024> tampon;
  auto okunan = co_await (*cevap)->oku(asio::buffer(tampon));
  // A usual answer arrives whole with its header: it leaves whole, with its length, in one write.
  if (okunan && (*cevap)->bittiMi()) {
    co_await yanit.gonder(durum, std::string_view(tampon.data(), *okunan));
    co_return;
  }
  yanit.baslat(durum);
  for (;;) {
    // A broken copy ends the reply where it is: without its last chunk the browser sees it cut.
    if (!okunan) co_return;
    if (*okunan == 0) break;
    // The piece that ends the answer ends the reply in the same write.
    bool const son = (*cevap)->bittiMi();
    if (co_await yanit.yaz(asio::buffer(tampon.data(), *okunan), son) || son) co_return;
    okunan = co_await (*cevap)->oku(asio::buffer(tampon));
  }
  co_await yanit.bitir();
}

asio::awaitable<void> herSeyIsleyici(Nesil& nesil, Istek& istek, Yanit& yanit) {
  // Only requests addressed to the listen address itself are served, so that a page whose own
  // host name resolves to this machine cannot read through it.
  if (!hostIzinliMi(istek.host(), nesil.cfg.Dinle)) {
    co_await hataYaz(yanit, 403, "yetkisiz");
    co_return;
  }
  std::string_view const koken = istek.baslikDegeri(http::field::origin);
  if (!koken.empty()) {
    if (koken != nesil.cfg.IzinliKoken) {
      co_await hataYaz(yanit, 403, "yetkisiz");
      co_return;
    }
    auto& b = yanit.basliklar();
    b.set(http::field::access_control_allow_origin, koken);
    b.set(http::field::vary, "Origin");
    b.set(http::field::access_control_allow_methods, "GET, POST, OPTIONS");
    b.set(http::field::access_control_allow_headers, "Content-Type, Accept, Authorization, X-Auth");
    b.set("Access-Control-Allow-Private-Network", "true");
  }
  std::string_view const yontem = istek.yontem();
  if (yontem == "OPTIONS") {
    co_await yanit.gonder(204, "");
    co_return;
  }
  if (istek.yol().starts_with("/usb")) {
    if (!co_await usbIslemi(istek, yanit)) co_await hataYaz(yanit, 404, "bilinmeyen uç");
    co_return;
  }
  if (yontem != "GET") {
    co_await hataYaz(yanit, 405, "yalnızca GET");
    co_return;
  }
  if (istek.yol() == "/dosya") {
    co_await dosyaSun(istek, yanit, nesil.kokler);
    co_return;
  }
  co_await aramaVekili(nesil, istek, yanit);
}

// The query as sent, with every "%" that does not begin an escape written as "%25": a URL cannot
// hold it otherwise (and Boost.URL refuses it).
std::string kacislariOnar(std::string_view sorgu) {
  auto const onaltilik = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string onarilmis;
  onarilmis.reserve(sorgu.size());
  for (std::size_t i = 0; i < sorgu.size(); ++i) {
    onarilmis.push_back(sorgu[i]);
    if (sorgu[i] == '%' && !(i + 2 < sorgu.size() && onaltilik(sorgu[i + 1]) && onaltilik(sorgu[i + 2]))) {
      onarilmis.append("25");
    }
  }
  return onarilmis;
}

asio::awaitable<void> yonlendir(Istek& istek, Yanit& yanit, std::string_view yeniYol) {
  boost::urls::url konum;
  konum.set_path(yeniYol);
  // Other bytes that a URL may not hold are escaped by the URL itself.
  if (!istek.hamSorgu().empty()) konum.set_encoded_query(kacislariOnar(istek.hamSorgu()));
  yanit.basliklar().set(http::field::location, konum.buffer());
  yanit.basliklar().set(http::field::content_type, "text/plain; charset=utf-8");
  co_await yanit.gonder(301, "Moved Permanently\n");
}

}  // namespace

std::string yeniToken() {
  std::array<unsigned char, 16> bayt{};
  if (platform::guvenliRastgele(bayt)) return "";
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  token.reserve(32);
  for (unsigned char b : bayt) {
    token.push_back(hex[b >> 4]);
    token.push_back(hex[b & 0xF]);
  }
  return token;
}

std::string temizIstekYolu(std::string_view yol) {
  if (yol.empty()) return "/";
  std::vector<std::string_view> parcalar;
  std::size_t i = 0;
  while (i < yol.size()) {
    std::size_t son = yol.find('/', i);
    if (son == std::string_view::npos) son = yol.size();
    std::string_view parca = yol.substr(i, son - i);
    if (parca == "..") {
      if (!parcalar.empty()) parcalar.pop_back();
    } else if (!parca.empty() && parca != ".") {
      parcalar.push_back(parca);
    }
    i = son + 1;
  }
  std::string temiz;
  for (auto p : parcalar) {
    temiz.push_back('/');
    temiz.append(p);
  }
  if (temiz.empty()) return "/";
  if (yol.back() == '/') temiz.push_back('/');
  return temiz;
}

sunucu::sunucu() : is_(asio::make_work_guard(io_)), ag_([this] { io_.run(); }) {}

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
  }
  is_.reset();
  io_.stop();
  ag_.join();
  // Blocking jobs still running would hand their results to a destroyed io_context.
  havuzIsleriniBekle();
}

std::string sunucu::ayarURL() {
  std::lock_guard kilit(mu);
  return "http://" + cfg.Dinle + "/ayar?t=" + token;
}

Hata sunucu::ilkBaslat(Config yeni) {
  std::lock_guard kilit(mu);
  auto ln = dinleyiciAc(io_, yeni.Dinle);
  if (!ln) {
    cfg = std::move(yeni);
    return ln.error();
  }
  calistirLocked(std::move(*ln), std::move(yeni));
  return {};
}

Hata sunucu::uygula(Config yeni) {
  std::lock_guard kilit(mu);
  Config eski = cfg;
  if (srv) {
    srv->kapat();
    srv.reset();
  }
  auto ln = dinleyiciAc(io_, yeni.Dinle);
  if (ln) {
    calistirLocked(std::move(*ln), std::move(yeni));
    return {};
  }
  if (auto eskiLn = dinleyiciAc(io_, eski.Dinle)) calistirLocked(std::move(*eskiLn), std::move(eski));
  return Hata{ln.error().Kod, "port " + yeni.Dinle + " açılamadı (başka bir program kullanıyor olabilir): " +
                                  ln.error().Metin};
}

void sunucu::calistirLocked(asio::ip::tcp::acceptor ln, Config yeni) {
  auto yonlendirici = mux(yeni);
  auto yeniSrv = std::make_shared<HttpSunucu>(io_, std::move(yonlendirici));
  srv = yeniSrv;
  cfg = std::move(yeni);
  // Serving ends by a failure only when the listener itself failed: the tray must not go on
  // saying that the server runs.
  yeniSrv->sun(std::move(ln), [dinle = cfg.Dinle](error_code hata) {
    logYaz("sunucu durdu: " + platform::hataMetni(hata));
    trayDurumAyarla("Durdu: " + dinle);
  });
}

Isleyici sunucu::mux(Config yeni) {
  std::vector<std::string> kokler =
      yeni.Kokler && !yeni.Kokler->empty() ? *yeni.Kokler : surucuKokleri();
  boost::urls::url hedef;
  if (auto u = boost::urls::parse_uri_reference(yeni.Everything)) {
    hedef = *u;
  } else {
    hedef = boost::urls::url("http://127.0.0.1:8888");
  }
  auto nesil = std::make_shared<Nesil>(std::move(yeni), std::move(kokler), std::move(hedef), io_.get_executor());

  return [this, nesil](Istek& istek, Yanit& yanit) -> asio::awaitable<void> {
    std::string const& yol = istek.yol();
    std::string temiz = temizIstekYolu(yol);
    if (temiz != yol) {
      co_await yonlendir(istek, yanit, temiz);
    } else if (yol == "/ayar/api") {
      co_await yonlendir(istek, yanit, "/ayar/api/");
    } else if (yol == "/ayar") {
      co_await ayarSayfa(istek, yanit);
    } else if (yol.starts_with("/ayar/api/")) {
      co_await ayarApi(istek, yanit);
    } else {
      co_await herSeyIsleyici(*nesil, istek, yanit);
    }
  };
}

sunucu& proxySunucu() {
  static sunucu tek;
  return tek;
}

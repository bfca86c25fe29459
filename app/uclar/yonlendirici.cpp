#include "uclar/yonlendirici.hpp"

#include "http/yanit_bicimleri.hpp"
#include "uclar/arama.hpp"
#include "uclar/ayar.hpp"
#include "uclar/dosya.hpp"
#include "uclar/nesil.hpp"
#include "uclar/surum.hpp"
#include "uclar/usb.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <boost/url/url.hpp>

#include <cctype>
#include <vector>

namespace {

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

// A 301 to `yeniYol` with the request's query. The location is the path itself, escaped where
// a path may not hold a byte: a URL object would write a root path followed by a query as
// "/./?...".
Beklenen<void> yonlendir(Istek& istek, Yanit& yanit, std::string_view yeniYol) {
  static constexpr auto yolKarakterleri = boost::urls::pchars + boost::urls::grammar::lut_chars('/');
  std::string konum = boost::urls::encode(yeniYol, yolKarakterleri);
  if (!istek.hamSorgu().empty()) {
    // Other bytes that a URL may not hold are escaped as a query escapes them.
    boost::urls::url sorgu;
    sorgu.set_encoded_query(kacislariOnar(istek.hamSorgu()));
    konum += '?';
    konum += sorgu.encoded_query();
  }
  yanit.basliklar().set(http::field::location, konum);
  yanit.basliklar().set(http::field::content_type, "text/plain; charset=utf-8");
  co_await yanit.gonder(301, "Moved Permanently\n");
}

Beklenen<void> temizYolaYonlendir(Nesil&, Istek& istek, Yanit& yanit) {
  std::string const temiz = temizIstekYolu(istek.yol());
  co_await yonlendir(istek, yanit, temiz);
}

Beklenen<void> ayarApiyeYonlendir(Nesil&, Istek& istek, Yanit& yanit) { return yonlendir(istek, yanit, "/ayar/api/"); }

Beklenen<void> yalnizcaGet(Nesil&, Istek&, Yanit& yanit) { return duzHataYaz(yanit, 405, "yalnızca GET"); }

Beklenen<void> yalnizcaPost(Nesil&, Istek&, Yanit& yanit) { return duzHataYaz(yanit, 405, "yalnızca POST"); }

Beklenen<void> ayarBulunamadi(Nesil&, Istek&, Yanit& yanit) { return duzHataYaz(yanit, 404, "404 page not found"); }

// The answer to a preflight: the gate has added the CORS headers already.
Beklenen<void> onUcus(Nesil&, Istek&, Yanit& yanit) { co_await yanit.gonder(204, ""); }

// The gate of the web application's routes: only requests addressed to the listen address itself
// (so that a page whose own host name resolves to this machine cannot read through it), and, when
// an Origin is sent, only the allowed one, which gets the CORS headers.
bool kokenKapisi(Nesil const& nesil, Istek const& istek, Yanit& yanit) {
  if (!yetkiliIstek(nesil, istek)) return false;
  std::string_view const koken = istek.baslikDegeri(http::field::origin);
  if (koken.empty()) return true;
  if (koken != nesil.Cfg.IzinliKoken) return false;
  // The guard sees the reply first: none of these is there yet.
  yanit.basliklar().insert(nesil.KokenBasliklari);
  return true;
}

// The gate of "/surum". Its refusal can be read by the page it refuses (the refused origin, no
// credentials, nothing but "yetkisiz"): that is how a page tells this program turning its origin
// away from a port where something else answers.
bool surumKapisi(Nesil const& nesil, Istek const& istek, Yanit& yanit) {
  if (kokenKapisi(nesil, istek, yanit)) return true;
  std::string_view const koken = istek.baslikDegeri(http::field::origin);
  if (!koken.empty()) {
    yanit.basliklar().set(http::field::access_control_allow_origin, koken);
    yanit.basliklar().set(http::field::vary, "Origin");
  }
  return false;
}

// How a row's path is matched: a path that cleaning would change (the row's path is unused), the
// whole path, or its beginning.
enum class Eslesme { kirli, tam, onek };

struct Rota {
  Eslesme Tur;
  std::string_view Yol;
  // The method exactly as sent; empty for any.
  std::string_view Yontem;
  // Answers false for a request the row refuses; may add headers to the reply. None lets all pass.
  bool (*Koruma)(Nesil const&, Istek const&, Yanit&);
  Beklenen<void> (*Isleyici)(Nesil&, Istek&, Yanit&);
};

using enum Eslesme;

// Every route, in order: the first row whose path and method match takes the request.
// clang-format off
constexpr Rota rotalar[] = {
    // match  path                        method     guard                 handler
    {kirli,   "",                         "",        nullptr,              temizYolaYonlendir},
    {tam,     "/ayar/api",                "",        nullptr,              ayarApiyeYonlendir},
    {tam,     "/ayar",                    "GET",     ayarSayfasiKorumasi,  ayarSayfa},
    {tam,     "/ayar",                    "",        nullptr,              yalnizcaGet},
    {tam,     "/ayar/api/config",         "GET",     ayarApiKorumasi,      ayarApi},
    {tam,     "/ayar/api/config",         "",        ayarApiKorumasi,      yalnizcaGet},
    {tam,     "/ayar/api/kaydet",         "POST",    ayarApiKorumasi,      kaydet},
    {tam,     "/ayar/api/kaydet",         "",        ayarApiKorumasi,      yalnizcaPost},
    {tam,     "/ayar/api/durum",          "GET",     ayarApiKorumasi,      durumSun},
    {tam,     "/ayar/api/durum",          "",        ayarApiKorumasi,      yalnizcaGet},
    {tam,     "/ayar/api/everything",     "GET",     ayarApiKorumasi,      everythingSina},
    {tam,     "/ayar/api/everything",     "",        ayarApiKorumasi,      yalnizcaGet},
    {tam,     "/ayar/api/everything/bul", "GET",     ayarApiKorumasi,      everythingBul},
    {tam,     "/ayar/api/everything/bul", "",        ayarApiKorumasi,      yalnizcaGet},
    {onek,    "/ayar/api/",               "",        ayarApiKorumasi,      ayarBulunamadi},
    {onek,    "/",                        "OPTIONS", kokenKapisi,          onUcus},
    {tam,     "/usb",                     "GET",     kokenKapisi,          suruculeriListele},
    {tam,     "/usb/bilgi",               "GET",     kokenKapisi,          surucuBilgileriniListele},
    {tam,     "/usb/nc",                  "GET",     kokenKapisi,          programlariListele},
    {tam,     "/usb/yaz",                 "POST",    kokenKapisi,          programYaz},
    {tam,     "/usb/sil",                 "POST",    kokenKapisi,          programlariSil},
    {onek,    "/usb",                     "",        kokenKapisi,          usbIslemi},
    {tam,     "/dosya",                   "GET",     kokenKapisi,          dosyaSun},
    {tam,     "/surum",                   "GET",     surumKapisi,          surumSun},
    {onek,    "/",                        "GET",     kokenKapisi,          aramaVekili},
    {onek,    "/",                        "",        kokenKapisi,          yalnizcaGet},
};
// clang-format on

// The rows the settings-only listener serves: the settings routes and the redirect of unclean
// paths. Every other path gets the 404 of a path not served there.
bool ayarRotasiMi(Rota const& rota) {
  return rota.Tur == kirli || rota.Yol == "/ayar" || rota.Yol.starts_with("/ayar/");
}

bool yolTutarMi(Rota const& rota, std::string_view yol, bool temiz) {
  switch (rota.Tur) {
    case kirli:
      return !temiz;
    case tam:
      return temiz && yol == rota.Yol;
    case onek:
      return temiz && yol.starts_with(rota.Yol);
  }
  return false;
}

// The path first: most rows fail on its length alone, before any letters are compared.
bool eslesirMi(Rota const& rota, std::string_view yol, bool temiz, std::string_view yontem) {
  return yolTutarMi(rota, yol, temiz) && (rota.Yontem.empty() || rota.Yontem == yontem);
}

}  // namespace

Isleyici mux(std::shared_ptr<Nesil> nesil) {
  // Not a coroutine itself: it hands over the chosen handler's own coroutine.
  return [nesil = std::move(nesil)](Istek& istek, Yanit& yanit) -> Beklenen<void> {
    std::string const& yol = istek.yol();
    bool const temiz = temizMi(yol);
    std::string_view const yontem = istek.yontem();
    for (Rota const& rota : rotalar) {
      if (!eslesirMi(rota, yol, temiz, yontem)) continue;
      if (nesil->YalnizcaAyar && !ayarRotasiMi(rota)) return duzHataYaz(yanit, 404, "404 page not found");
      if (rota.Koruma && !rota.Koruma(*nesil, istek, yanit)) return duzHataYaz(yanit, 403, "yetkisiz");
      return rota.Isleyici(*nesil, istek, yanit);
    }
    // The last rows take every path; this is never reached.
    return duzHataYaz(yanit, 404, "bilinmeyen uç");
  };
}

bool temizMi(std::string_view yol) {
  if (yol.empty() || yol.front() != '/') return false;
  yol.remove_prefix(1);
  // Every element but the last is a name; the last may be empty (a trailing "/").
  for (;;) {
    std::size_t const son = yol.find('/');
    std::string_view const parca = yol.substr(0, son);
    if (parca == "." || parca == "..") return false;
    if (son == std::string_view::npos) return true;
    if (parca.empty()) return false;
    yol.remove_prefix(son + 1);
  }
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

HazirBasliklar kokenBasliklari(std::string_view koken) {
  HazirBasliklar b;
  b.insert(http::field::access_control_allow_origin, koken);
  b.insert(http::field::vary, "Origin");
  b.insert(http::field::access_control_allow_methods, "GET, POST, OPTIONS");
  b.insert(http::field::access_control_allow_headers, "Content-Type, Accept, Authorization, X-Auth");
  b.insert("Access-Control-Allow-Private-Network", "true");
  return b;
}

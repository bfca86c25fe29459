#include "uclar/nesil.hpp"

#include "uclar/arama.hpp"
#include "uclar/dosya.hpp"
#include "uclar/usb.hpp"
#include "uclar/yonlendirici.hpp"
#include "platform/dosya_okuma.hpp"
#include "temel/winyol.hpp"

#include <boost/url/parse.hpp>

#include <utility>

namespace {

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

// A root is resolved as the root test reads it: cleaned.
std::optional<std::string> kokSonYolu(std::string const& kok) {
  auto y = platform::klasorSonYolu(temizle(kok));
  if (!y) return std::nullopt;
  return std::move(*y);
}

boost::urls::url aramaHedefi(std::string const& everything) {
  if (auto u = boost::urls::parse_uri_reference(everything)) return *u;
  return boost::urls::url("http://127.0.0.1:8888");
}

}  // namespace

Nesil::Nesil(Config cfg, std::string token, AgYurutucu ex, IsHavuzu& havuz, std::shared_ptr<KayitBaglantilari> kayit,
             std::optional<std::string> yedekAdres)
    : Cfg(std::move(cfg)),
      Dinlenen(yedekAdres ? std::move(*yedekAdres) : Cfg.Dinle),
      YalnizcaAyar(yedekAdres.has_value()),
      Kokler(etkinKokler(Cfg)),
      KokOnekleri(kokOnekleri(Kokler)),
      SonYollar(Kokler, kokSonYolu, AdKurali{platform::sonYolAyiricisi(), &platform::adlarAyniMi}),
      KokenBasliklari(kokenBasliklari(Cfg.IzinliKoken)),
      Hedef(aramaHedefi(Cfg.Everything)),
      HedefKendisi(kendiAdresiMi(Hedef, Cfg.Dinle)),
      Token(std::move(token)),
      Giden(std::move(ex)),
      Havuz(havuz),
      Kayit(std::move(kayit)) {}

#include "uclar/nesil.hpp"

#include "uclar/dosya.hpp"
#include "uclar/usb.hpp"
#include "uclar/yonlendirici.hpp"

#include <boost/url/parse.hpp>

#include <utility>

namespace {

std::vector<std::string> etkinKokler(Config const& cfg) {
  return cfg.Kokler && !cfg.Kokler->empty() ? *cfg.Kokler : surucuKokleri();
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
      KokenBasliklari(kokenBasliklari(Cfg.IzinliKoken)),
      Hedef(aramaHedefi(Cfg.Everything)),
      Token(std::move(token)),
      Giden(std::move(ex)),
      Havuz(havuz),
      Kayit(std::move(kayit)) {}

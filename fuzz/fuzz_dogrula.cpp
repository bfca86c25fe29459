// The settings validation over records read from the input: the listen address, the Everything
// address and the allowed origin are the first three lines, the root folders the rest.

#include "temel/adres.hpp"
#include "config/dogrula.hpp"
#include "gerekli.hpp"

#include <boost/url/parse.hpp>

#include <cstdint>
#include <string_view>

namespace {

std::string_view satirAl(std::string_view& metin) {
  auto const son = metin.find('\n');
  std::string_view const satir = metin.substr(0, son);
  metin.remove_prefix(son == std::string_view::npos ? metin.size() : son + 1);
  return satir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* veri, std::size_t boyut) {
  std::string_view metin(reinterpret_cast<char const*>(veri), boyut);
  Config cfg{};
  cfg.Dinle = satirAl(metin);
  cfg.Everything = satirAl(metin);
  cfg.IzinliKoken = satirAl(metin);
  if (!metin.empty()) {
    cfg.Kokler.emplace();
    while (!metin.empty()) cfg.Kokler->emplace_back(satirAl(metin));
  }

  MetinliHata const hata = dogrula(cfg);
  if (hata) {
    GEREKLI(!hata.Metin.empty());
    return 0;
  }
  // What passed is what the server will listen on and search through.
  auto const parcalar = adresBol(cfg.Dinle);
  GEREKLI(parcalar && (parcalar->Host == "127.0.0.1" || parcalar->Host == "localhost"));
  GEREKLI(boost::urls::parse_uri_reference(cfg.Everything).has_value());
  GEREKLI(cfg.Kokler.has_value());
  for (auto const& kok : *cfg.Kokler) GEREKLI(!kok.empty());

  // The normal form passes again unchanged.
  Config ikinci = cfg;
  GEREKLI(!dogrula(ikinci));
  GEREKLI(ikinci == cfg);
  return 0;
}

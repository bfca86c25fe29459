#include "config/dogrula.hpp"

#include "temel/adres.hpp"
#include "temel/unicode.hpp"
#include "temel/winyol.hpp"

#include <boost/system/errc.hpp>
#include <boost/url/parse.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view dinlemeBicimHatasi = "dinleme adresi 127.0.0.1:7777 biçiminde olmalı";
constexpr std::string_view dinlemeHostHatasi = "dinleme adresi yalnızca 127.0.0.1 olabilir";
constexpr std::string_view portHatasi = "port 1024-65535 aralığında olmalı";
constexpr std::string_view everythingHatasi = "Everything adresi http://127.0.0.1:8888 biçiminde olmalı";
constexpr std::string_view kokenHatasi = "izinli köken https://... biçiminde olmalı";
constexpr std::string_view kokHatasi = "kök klasör yolunda kontrol karakteri olamaz";

MetinliHata gecersiz(std::string_view metin) {
  return MetinliHata{boost::system::errc::make_error_code(boost::system::errc::invalid_argument), std::string(metin)};
}

void kirp(std::string& metin) { metin = std::string(boslukKirp(metin)); }

bool loopbackAdiMi(std::string_view host) { return host == "127.0.0.1" || host == "localhost"; }

/// A URI reference by the grammar of RFC 3986. Boost.URL 1.81 also takes text after the
/// authority that does not begin with "/" as the path ("http://h:80x" reads as port 80 and path
/// "x"); the grammar allows only an empty path or one beginning with "/" there.
std::optional<boost::urls::url_view> urlCoz(std::string_view metin) {
  auto const url = boost::urls::parse_uri_reference(metin);
  if (!url) return std::nullopt;
  auto const yol = url->encoded_path();
  if (url->has_authority() && !yol.empty() && yol.front() != '/') return std::nullopt;
  return *url;
}

/// The origin in the form a browser sends in its Origin header, which the CORS gate compares
/// byte for byte: scheme and host in lower case, no default port, no path. Nothing when the text
/// is no http(s) origin or carries parts a browser origin never has.
std::optional<std::string> kokenBicimi(std::string_view metin) {
  auto const url = urlCoz(metin);
  if (!url) return std::nullopt;
  auto const sema = asciiKucukHarfe(url->scheme());
  if (sema != "https" && sema != "http") return std::nullopt;
  if (!url->has_authority() || url->has_userinfo() || url->has_query() || url->has_fragment()) {
    return std::nullopt;
  }
  auto const yol = url->encoded_path();
  if (!yol.empty() && yol != "/") return std::nullopt;
  // A browser never sends an empty host, nor a host with percent escapes (it decodes them).
  std::string_view const host = url->encoded_host();
  if (host.empty() || host.find('%') != std::string_view::npos) return std::nullopt;

  std::string sonuc = sema + "://" + asciiKucukHarfe(host);
  if (url->has_port() && !url->port().empty()) {
    // Browsers write the port as a number: without leading zeros, and never above 65535.
    auto const port = tamsayiCoz(url->port());
    if (!port || *port > 65535) return std::nullopt;
    long const varsayilan = sema == "https" ? 443 : 80;
    if (*port != varsayilan) sonuc += ":" + std::to_string(*port);
  }
  return sonuc;
}

}  // namespace

MetinliHata everythingAdresiDogrula(std::string& adres) {
  kirp(adres);
  // The host is compared as written: a percent-escaped spelling of "localhost" is not accepted.
  auto const url = urlCoz(adres);
  if (!url || asciiKucukHarfe(url->scheme()) != "http" || !loopbackAdiMi(url->encoded_host_address())) {
    return gecersiz(everythingHatasi);
  }
  return {};
}

MetinliHata dogrula(Config& cfg) {
  kirp(cfg.Dinle);
  kirp(cfg.Everything);
  kirp(cfg.IzinliKoken);

  auto const parcalar = adresBol(cfg.Dinle);
  if (!parcalar) return gecersiz(dinlemeBicimHatasi);
  if (!loopbackAdiMi(parcalar->Host)) return gecersiz(dinlemeHostHatasi);
  auto const port = tamsayiCoz(parcalar->Port);
  if (!port || *port < 1024 || *port > 65535) return gecersiz(portHatasi);
  portuSadelestir(cfg.Dinle);

  if (auto hata = everythingAdresiDogrula(cfg.Everything)) return hata;

  if (!cfg.IzinliKoken.empty()) {
    auto koken = kokenBicimi(cfg.IzinliKoken);
    if (!koken) return gecersiz(kokenHatasi);
    cfg.IzinliKoken = std::move(*koken);
  }

  std::vector<std::string> kokler;
  if (cfg.Kokler) {
    for (auto const& kok : *cfg.Kokler) {
      auto const kirpilmis = boslukKirp(kok);
      // A NUL would end the root at the system call: what is checked would not be what is opened.
      if (denetimKarakteriVarMi(kirpilmis)) return gecersiz(kokHatasi);
      if (!kirpilmis.empty()) kokler.emplace_back(kirpilmis);
    }
  }
  cfg.Kokler = std::move(kokler);
  return {};
}

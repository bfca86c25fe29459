#include "temel/adres.hpp"

#include "temel/unicode.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/system/errc.hpp>

std::optional<long> tamsayiCoz(std::string_view metin) {
  bool eksi = false;
  if (!metin.empty() && (metin.front() == '+' || metin.front() == '-')) {
    eksi = metin.front() == '-';
    metin.remove_prefix(1);
  }
  if (metin.empty()) return std::nullopt;
  long deger = 0;
  for (char c : metin) {
    if (c < '0' || c > '9') return std::nullopt;
    // The value saturates, so that an overlong run of digits cannot wrap into an allowed range.
    if (deger <= 1'000'000) deger = deger * 10 + (c - '0');
  }
  return eksi ? -deger : deger;
}

namespace {

// The two parts of "host:port" as views into the text; see `adresBol`.
struct HostPortGorunumu {
  std::string_view Host;
  std::string_view Port;
};

std::optional<HostPortGorunumu> bol(std::string_view adres) {
  auto son = adres.rfind(':');
  if (son == std::string_view::npos) return std::nullopt;
  std::string_view host;
  std::size_t j = 0, k = 0;
  if (!adres.empty() && adres.front() == '[') {
    auto kapanis = adres.find(']');
    if (kapanis == std::string_view::npos || kapanis + 1 != son) return std::nullopt;
    host = adres.substr(1, kapanis - 1);
    j = 1;
    k = kapanis + 1;
  } else {
    host = adres.substr(0, son);
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (adres.find('[', j) != std::string_view::npos) return std::nullopt;
  if (adres.find(']', k) != std::string_view::npos) return std::nullopt;
  return HostPortGorunumu{host, adres.substr(son + 1)};
}

}  // namespace

std::optional<HostPort> adresBol(std::string_view adres) {
  auto const parcalar = bol(adres);
  if (!parcalar) return std::nullopt;
  return HostPort{std::string(parcalar->Host), std::string(parcalar->Port)};
}

namespace {

boost::system::error_code gecersizArguman() {
  return boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
}

// A listen address's port: empty for 0, digits with an optional "+", at most 65535.
std::optional<unsigned short> portCoz(std::string_view port) {
  if (port.empty()) return 0;
  if (port.front() == '-') return std::nullopt;
  auto const deger = tamsayiCoz(port);
  if (!deger || *deger > 65535) return std::nullopt;
  return static_cast<unsigned short>(*deger);
}

// What a hand-edited settings file may hold that the settings page would refuse.
enum class DinlemeHatasi { yerelOlmayanHost = 1, sifirPort };

class DinlemeHataKategorisi : public boost::system::error_category {
 public:
  char const* name() const noexcept override { return "dinleme"; }
  std::string message(int kod) const override {
    if (kod == static_cast<int>(DinlemeHatasi::sifirPort)) {
      return "port 0 kullanılamaz (ayarlarda 1024-65535 aralığında bir port olmalı)";
    }
    return "yalnızca 127.0.0.1 ya da localhost dinlenir";
  }
};

boost::system::error_code dinlemeHatasi(DinlemeHatasi hata) {
  static DinlemeHataKategorisi const kategori;
  return boost::system::error_code(static_cast<int>(hata), kategori);
}

boost::system::error_code yerelOlmayanHost() { return dinlemeHatasi(DinlemeHatasi::yerelOlmayanHost); }

}  // namespace

boost::system::result<boost::asio::ip::tcp::endpoint> dinlemeNoktasi(std::string_view adres) {
  namespace ip = boost::asio::ip;
  auto parcalar = adresBol(adres);
  if (!parcalar) return gecersizArguman();
  auto port = portCoz(parcalar->Port);
  if (!port) return gecersizArguman();
  // A hand-edited settings file must not open the program to the network: the Host check of the
  // settings routes would let "localhost:PORT" through on any address.
  if (parcalar->Host != "127.0.0.1" && parcalar->Host != "localhost") return yerelOlmayanHost();
  // Port 0 would listen on a port the system picks, which no page, link or web application knows.
  if (*port == 0) return dinlemeHatasi(DinlemeHatasi::sifirPort);
  boost::system::error_code hata;
  auto sayisal = ip::make_address(parcalar->Host, hata);
  if (!hata) return ip::tcp::endpoint(sayisal, *port);

  boost::asio::io_context io;
  ip::tcp::resolver cozucu(io);
  auto sonuclar = cozucu.resolve(parcalar->Host, "", ip::resolver_base::passive, hata);
  if (hata) return hata;
  std::optional<ip::address> secilen;
  for (auto const& girdi : sonuclar) {
    auto a = girdi.endpoint().address();
    if (a.is_v4()) {
      secilen = a;
      break;
    }
    if (!secilen) secilen = a;
  }
  if (!secilen) return boost::system::errc::make_error_code(boost::system::errc::address_not_available);
  if (!secilen->is_loopback()) return yerelOlmayanHost();
  return ip::tcp::endpoint(*secilen, *port);
}

void portuSadelestir(std::string& dinle) {
  auto const parcalar = bol(dinle);
  if (!parcalar) return;
  auto const port = portCoz(parcalar->Port);
  if (!port || parcalar->Port.empty()) return;
  dinle.resize(dinle.size() - parcalar->Port.size());
  dinle += std::to_string(*port);
}

bool hostIzinliMi(std::string_view host, std::string_view dinle) {
  // Asked for every request of the web application: the parts are looked at, not copied.
  auto const parcalar = bol(dinle);
  if (!parcalar) return false;
  if (host == dinle) return true;
  constexpr std::string_view yerel = "localhost:";
  return host.size() == yerel.size() + parcalar->Port.size() && host.starts_with(yerel) &&
         host.substr(yerel.size()) == parcalar->Port;
}

bool kendiAdresiMi(boost::urls::url_view_base const& hedef, std::string_view dinle) {
  auto const parcalar = adresBol(dinle);
  if (!parcalar) return false;
  auto const dinlenenPort = tamsayiCoz(parcalar->Port);
  long const hedefPort = hedef.has_port() && !hedef.port().empty() ? hedef.port_number() : 80;
  if (!dinlenenPort || *dinlenenPort != hedefPort) return false;
  // Both names reach the same loopback address (the listener takes IPv4 first for a name).
  auto const yerelMi = [](std::string_view host) {
    std::string const kucuk = asciiKucukHarfe(host);
    return kucuk == "127.0.0.1" || kucuk == "localhost";
  };
  return yerelMi(hedef.encoded_host()) && yerelMi(parcalar->Host);
}

#include "http/baslik_okuma.hpp"

#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/rfc7230.hpp>

#include <algorithm>
#include <string_view>

Beklenen<std::pair<error_code, HamBaslik>> hamBaslikOku(TcpAkimi& akim, beast::flat_buffer& tampon,
                                                        SunucuSinirlari const& sinirlar, GovdeButcesi::Pay& pay,
                                                        BaglantiSiniri::Uye& uye) {
  std::size_t bakilan = 0;
  // Where the line being read begins; the request line (the first) may be longer than a field.
  std::size_t satirBasi = 0;
  bool istekSatiri = true;
  for (;;) {
    // RFC 9112 section 2.2: empty lines before the request line are not a request.
    // No line has ended yet while the request line is read, so the bytes looked at so far hold no
    // line feed and can be looked at again.
    while (istekSatiri && tampon.size() >= 2 && static_cast<char const*>(tampon.data().data())[0] == '\r' &&
           static_cast<char const*>(tampon.data().data())[1] == '\n') {
      tampon.consume(2);
      bakilan = 0;
    }
    std::string_view const veri(static_cast<char const*>(tampon.data().data()), tampon.size());
    for (;; ++bakilan) {
      bakilan = std::min(veri.find('\n', bakilan), veri.size());
      // A line feed seen before (the read ended right after it) comes round again: satirBasi is
      // past it then.
      if (!istekSatiri && bakilan >= satirBasi && bakilan - satirBasi > sinirlar.SatirBoyu + 1) {
        co_return std::pair{error_code{}, HamBaslik::buyuk};
      }
      if (bakilan == veri.size()) break;
      if (bakilan == 0 || veri[bakilan - 1] != '\r') co_return std::pair{error_code{}, HamBaslik::bozuk};
      if (bakilan >= 3 && veri[bakilan - 2] == '\n' && veri[bakilan - 3] == '\r') {
        co_return std::pair{error_code{}, HamBaslik::tamam};
      }
      satirBasi = bakilan + 1;
      istekSatiri = false;
      // Whether the next line continues this one shows only with its first byte.
      if (bakilan + 1 == veri.size()) break;
      if (veri[bakilan + 1] == ' ' || veri[bakilan + 1] == '\t') co_return std::pair{error_code{}, HamBaslik::bozuk};
    }
    if (veri.size() > sinirlar.BaslikBoyu) co_return std::pair{error_code{}, HamBaslik::buyuk};
    std::size_t const okunacak = beast::read_size(tampon, 64 * 1024);
    // A buffer past the usual size holds its room in the budget of every header still arriving.
    std::size_t const oda = tampon.size() + okunacak;
    if (oda > sinirlar.OlaganBaslik && !pay.buyut(std::max(oda, tampon.capacity()))) {
      co_return std::pair{error_code{}, HamBaslik::buyuk};
    }
    auto [hata, n] = co_await akim.async_read_some(tampon.prepare(okunacak), hatayla);
    uye.okundu(n);
    if (hata == asio::error::eof && tampon.size() > 0) hata = http::error::partial_message;
    if (hata) co_return std::pair{hata, HamBaslik::tamam};
    tampon.commit(n);
  }
}

bool aktarimKodlamasiGecerliMi(http::request_header<> const& baslik) {
  std::size_t adet = 0;
  bool tamam = false;
  for (auto const& alan : baslik) {
    if (alan.name() != http::field::transfer_encoding) continue;
    ++adet;
    http::token_list const kodlamalar{alan.value()};
    auto it = kodlamalar.begin();
    tamam = it != kodlamalar.end() && beast::iequals(*it, "chunked") && ++it == kodlamalar.end();
  }
  return adet == 0 || (adet == 1 && tamam && baslik.version() >= 11);
}

bool alanlarBelirsizMi(http::request_header<> const& baslik) {
  std::size_t host = 0;
  for (auto const& alan : baslik) {
    if (alan.name() == http::field::host && ++host > 1) return true;
  }
  return false;
}

#include "http/baslik_okuma.hpp"

#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/rfc7230.hpp>

#include <algorithm>
#include <string_view>

namespace {

// A header line longer than this cannot be held by the parser's fields (a name or value of at most
// 65,533 bytes); such a request gets the same 431 as a header block over the limit.
constexpr std::size_t azamiBaslikSatiri = 65535;

}  // namespace

Beklenen<std::pair<error_code, HamBaslik>> hamBaslikOku(TcpAkimi& akim, beast::flat_buffer& tampon) {
  std::size_t bakilan = 0;
  // Where the line being read begins; the request line (the first) may be longer than a field.
  std::size_t satirBasi = 0;
  bool istekSatiri = true;
  for (;;) {
    std::string_view const veri(static_cast<char const*>(tampon.data().data()), tampon.size());
    for (;; ++bakilan) {
      bakilan = std::min(veri.find('\n', bakilan), veri.size());
      // A line feed seen before (the read ended right after it) comes round again: satirBasi is
      // past it then.
      if (!istekSatiri && bakilan >= satirBasi && bakilan - satirBasi > azamiBaslikSatiri + 1) {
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
    if (veri.size() > baslikSiniri) co_return std::pair{error_code{}, HamBaslik::buyuk};
    auto [hata, n] = co_await akim.async_read_some(tampon.prepare(beast::read_size(tampon, 64 * 1024)), hatayla);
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

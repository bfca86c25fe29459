#pragma once

// The request's line and headers as they come off the wire: read until they are whole, with the
// checks on their raw bytes and on their framing that the parser itself does not make.

#include "http/baglanti_siniri.hpp"
#include "http/govde_butcesi.hpp"
#include "http/sunucu_sinirlari.hpp"
#include "http/tamamlama.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>

#include <cstddef>
#include <utility>

/// What the raw bytes of a request's line and headers showed.
enum class HamBaslik { tamam, bozuk, buyuk };

/// Reads until the request's line and headers are wholly in `tampon`, checking on the raw bytes
/// what the parser would let through: a line ended by LF alone, and a header line folded onto the
/// next (obs-fold), which the parser joins silently while a proxy in front may read it otherwise.
/// Empty lines before the request line are dropped. A line or the whole over the bounds'
/// `SatirBoyu` or `BaslikBoyu` is `buyuk`, and so is a header past `OlaganBaslik` for which
/// `pay` (a share of the server's header budget, held as long as the buffer) cannot grow. A read
/// failure comes back as it is, the end of the stream after some bytes as partial_message. `uye`
/// counts the bytes read.
Beklenen<std::pair<error_code, HamBaslik>> hamBaslikOku(TcpAkimi& akim, beast::flat_buffer& tampon,
                                                        SunucuSinirlari const& sinirlar, GovdeButcesi::Pay& pay,
                                                        BaglantiSiniri::Uye& uye);

/// A request whose fields would be read differently by different readers: more than one "Host".
bool alanlarBelirsizMi(http::request_header<> const& baslik);

/// Only a body framed by "Content-Length" or by chunked coding alone is read. Any other transfer
/// coding, "chunked" named twice or not last, or a coding in an HTTP/1.0 request leaves the body's
/// end to guesswork (the parser would take such a request as bodiless and read its body as the
/// next request): false then, and the request is refused.
bool aktarimKodlamasiGecerliMi(http::request_header<> const& baslik);

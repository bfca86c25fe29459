#pragma once

// The request's line and headers as they come off the wire: read until they are whole, with the
// checks on their raw bytes and on their framing that the parser itself does not make.

#include "http/tamamlama.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>

#include <cstddef>
#include <utility>

/// The most a request's line and headers may take together.
inline constexpr std::size_t baslikSiniri = 1024 * 1024;

/// What the raw bytes of a request's line and headers showed.
enum class HamBaslik { tamam, bozuk, buyuk };

/// Reads until the request's line and headers are wholly in `tampon`, checking on the raw bytes
/// what the parser would let through: a line ended by LF alone, and a header line folded onto the
/// next (obs-fold), which the parser joins silently while a proxy in front may read it otherwise.
/// A line or the whole over its limit is `buyuk`. A read failure comes back as it is, the end of
/// the stream after some bytes as partial_message.
Beklenen<std::pair<error_code, HamBaslik>> hamBaslikOku(TcpAkimi& akim, beast::flat_buffer& tampon);

/// Only a body framed by "Content-Length" or by chunked coding alone is read. Any other transfer
/// coding, "chunked" named twice or not last, or a coding in an HTTP/1.0 request leaves the body's
/// end to guesswork (the parser would take such a request as bodiless and read its body as the
/// next request): false then, and the request is refused.
bool aktarimKodlamasiGecerliMi(http::request_header<> const& baslik);

#pragma once

// Reading a reply on one of the client's connections: the parse of what came, the one
// read-and-parse loop, and the reply a caller reads the body from.

#include "http/baglanti_havuzu.hpp"
#include "http/gelen_yanit.hpp"
#include "http/tamamlama.hpp"

#include <boost/asio/buffer.hpp>

#include <cstddef>
#include <memory>

namespace istemci {

// The reply is read as Beast's http::async_read_some reads it, without its composed operations
// (some 1,300 instructions of a search's 25,000): what the buffer holds is parsed; when that is not
// enough, one read from the socket and the parser again, until it has taken a whole element (the
// header, a piece of the body) or fails. The reads go to the socket itself: the exchange's deadline
// is the watcher's (`Bekci`).

/// Parses what the connection's buffer holds; need_more when the element is not whole yet (or the
/// buffer is empty), need_buffer when the body's target is full.
error_code ayristir(Baglanti& b);

/// Where the next read from the socket goes.
asio::mutable_buffer okumaYeri(Baglanti& b);

/// Takes in what one read into `okumaYeri` brought, or how it failed, and parses it; a deadline
/// that passed is `IstemciHatasi::zamanAsimi`.
error_code okunaniAyristir(Baglanti& b, error_code okec, std::size_t n);

/// Reads and parses until the parser has taken a whole element, for when `ayristir` said
/// need_more: a caller whose buffer held enough needs no coroutine.
Beklenen<error_code> okuVeAyristir(Baglanti& b);

/// Reads off the body of the reply in `b` (a redirect's) and gives the connection back to the
/// pool, when the body is small enough to be worth it; else the connection is closed.
Beklenen<void> bosalt(std::shared_ptr<BaglantiHavuzu> havuz, std::unique_ptr<Baglanti> b);

/// The reply whose header has been read on `b`, handed to the caller.
std::unique_ptr<GelenYanit> gelenYanit(std::shared_ptr<BaglantiHavuzu> havuz, std::unique_ptr<Baglanti> b);

}  // namespace istemci

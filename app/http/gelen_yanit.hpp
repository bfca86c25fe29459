#pragma once

// A reply of the outgoing HTTP client as its caller reads it (`Istemci::GelenYanit`).

#include "http/tamamlama.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/system/result.hpp>

#include <cstddef>

/// An exchange whose reply header has arrived; the body is read piece by piece. Destroying it
/// ends the exchange: the connection goes back to the pool only when the body was read to its end
/// and the server keeps the connection open; otherwise it is closed.
class GelenYanit {
 public:
  virtual ~GelenYanit() = default;
  /// Status code of the reply.
  virtual unsigned durum() const = 0;
  /// Reads the next piece of the body into `tampon`; 0 at the end of the body. Fails when the
  /// connection breaks or the exchange's deadline passes (`IstemciHatasi::zamanAsimi`).
  virtual Beklenen<boost::system::result<std::size_t>> oku(boost::asio::mutable_buffer tampon) = 0;
  /// True once the body has been read to its end.
  virtual bool bittiMi() const = 0;
  /// A buffer of 16 KiB for the body's pieces, the connection's own (kept from exchange to
  /// exchange), so that a caller needs none of its own; valid while the reply lives.
  virtual boost::asio::mutable_buffer tampon() = 0;
};

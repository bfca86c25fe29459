#pragma once

// Every bound that one server sets on its clients, in one record handed to the server, so that a
// test can run with short times and small sizes.

#include "http/is_havuzu.hpp"
#include "platform/es_sahibi.hpp"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

/// The bounds of one server. A connection holds its slot by progress: each phase of a request has
/// a deadline or a minimum rate, and at the cap the idle, then the slowest, make room.
struct SunucuSinirlari {
  using Sure = std::chrono::steady_clock::duration;

  // The request's line and headers.
  /// The most a request's line and headers may take together (431 past it).
  std::size_t BaslikBoyu = 1024 * 1024;
  /// The most one header line may take (431 past it): the parser holds a field's name or value of
  /// at most 65,533 bytes.
  std::size_t SatirBoyu = 65535;
  /// The line and headers must have arrived this long after the accept (the first request) or
  /// after the request's first byte (the others).
  Sure BaslikSuresi = std::chrono::seconds(10);
  /// A header that grows past this takes its room from `BaslikButcesi`; one that finds no room
  /// there is answered 431.
  std::size_t OlaganBaslik = 16 * 1024;
  /// Bytes that the headers still arriving may hold beyond `OlaganBaslik` each, all together.
  std::size_t BaslikButcesi = 32 * 1024 * 1024;

  // Request bodies.
  /// Bytes that the bodies still arriving may hold in memory, all connections together.
  std::size_t GovdeButcesi = 64 * 1024 * 1024;
  /// A budget of its own for the settings routes' small bodies (behind the token), so that a
  /// save never waits on the others.
  std::size_t AyarButcesi = 1024 * 1024;
  /// A body that brings no byte for this long ends its request and its connection.
  Sure GovdeSuresi = std::chrono::seconds(60);
  /// A body whose bytes average under this rate (bytes a second, counting only the time spent
  /// waiting for them) over `HizPenceresi` ends its request and its connection.
  std::size_t AsgariHiz = 1024;
  Sure HizPenceresi = std::chrono::seconds(10);
  /// What a handler left of a body is read off up to this size, so that the connection is kept.
  std::uint64_t AtilanGovde = 256 * 1024;

  // Replies and the close.
  /// A reply whose client takes no byte of it for this long ends, and so does its connection.
  Sure GondermeSuresi = std::chrono::seconds(60);
  /// After a reply that ends the connection the client is given this long, once it has every
  /// byte, to close first.
  Sure KapanisBeklemesi = std::chrono::seconds(2);
  /// A closing connection whose client acknowledges no byte for this long is reset. One that
  /// goes on taking bytes is given every byte however slowly it reads: a bound on the whole would
  /// cut the file of a slow reader short (at the cap, the slowest reader makes room all the same).
  Sure KapanisIlerlemesi = std::chrono::seconds(10);

  // Connections.
  /// Connections at once. At the cap the longest-idle connection is closed to make room, then the
  /// slowest still sending its header, then the slowest body or reader; a connection that moves at
  /// `AsgariHiz` or faster is never closed for room, and when all do the new one is closed.
  std::size_t AzamiBaglanti = 512;
  /// Tells who owns the client's end of an accepted connection (client, our end); empty serves
  /// every client.
  std::function<platform::SahipSonucu(boost::asio::ip::tcp::endpoint, boost::asio::ip::tcp::endpoint)> SahipDenetimi;
  /// Where `SahipDenetimi` runs; on the network thread itself when none.
  IsHavuzu* Havuz = nullptr;

  /// How often the server looks at its connections' progress: often enough for its shortest
  /// deadline, at most once a second.
  [[nodiscard]] Sure nobetAraligi() const;
};

/// The connection cap for a descriptor limit: 512, and where the system limits descriptors, low
/// enough that every connection can hold one more descriptor (its search's outgoing connection, the
/// file or the drive it serves) with 64 left for the program's own: (limit - 64) / 2, at least 8.
std::size_t baglantiTavani(std::optional<std::uint64_t> tanimlayiciSiniri);

/// The program's bounds: the cap for this process's descriptor limit, the system's owner check on
/// the process's pool. Builds with the tests read the times from SENVAR_DENEME_*_MS environment
/// variables (see the source), so that the black-box tests need not wait a minute.
SunucuSinirlari sunucuSinirlari();

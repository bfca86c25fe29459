#pragma once

// The options of the outgoing HTTP client: limits of an exchange and of its pool.

#include <chrono>
#include <cstddef>

/// What an `Istemci` is built with (`Istemci::Secenekler`).
struct IstemciSecenekleri {
  /// Limit of each whole exchange: connecting, sending, redirects, reply header and body.
  std::chrono::steady_clock::duration Sure = std::chrono::seconds(10);
  /// Redirects followed in a row; one more is a failure.
  int AzamiYonlendirme = 9;
  /// Idle connections kept per target.
  std::size_t AzamiBosBaglanti = 32;
};

#pragma once

// When a read on the network thread first lets the thread's other ready work run: one rule for the
// server and the client.
//
// Asio's reactor (epoll) tries every read at once and waits for readiness only after finding
// nothing: a read started right after a request or a reply went out costs a system call for
// nothing, while one started after the other ready work has run usually finds its bytes. On a
// thread with nothing else to do the turn costs a poll of its own, so a reader takes it only while
// an exchange other than its own is under way. Where a read goes to the system whole (the completion
// port of Windows, `platform::okumaHemenDenenir`) the turn gains nothing and is not taken.
//
// Each side counts its exchanges under way in a `SurenTakaslar`:
//  - the server counts requests whose header has been read and whose reply is not yet done; a
//    connection that waits for its next request has none of its own counted, so any count at all
//    means others (more than 0);
//  - the client counts exchanges whose request has gone out and whose reply's header has not yet
//    come, its own included by the time it reads, so others means more than 1.
// `digeriVar` says which: without the reader's own entry, or with it.

#include "http/tamamlama.hpp"

#include "platform/platform.hpp"

#include <boost/asio/post.hpp>

#include <cassert>
#include <cstddef>

/// A network thread's tally of exchanges under way, by which a reader knows whether others wait.
class SurenTakaslar {
 public:
  /// Counts one exchange as under way while it lives.
  class Kayit {
   public:
    explicit Kayit(SurenTakaslar& takaslar) : takaslar_(takaslar) { ++takaslar_.sayi_; }
    ~Kayit() { --takaslar_.sayi_; }
    Kayit(Kayit const&) = delete;
    Kayit& operator=(Kayit const&) = delete;

   private:
    friend class SurenTakaslar;
    SurenTakaslar& takaslar_;
  };

  /// Whether any exchange is under way, for a reader whose own exchange is not counted.
  [[nodiscard]] bool digeriVar() const { return sayi_ > 0; }
  /// Whether an exchange other than the reader's own, counted by `kendi`, is under way.
  [[nodiscard]] bool digeriVar([[maybe_unused]] Kayit const& kendi) const {
    assert(&kendi.takaslar_ == this);
    return sayi_ > 1;
  }

 private:
  std::size_t sayi_ = 0;
};

/// Lets the network thread's other ready work run; a reader awaits it only when `digeriVar` says
/// others are under way, so that a lone exchange makes no coroutine for it.
inline Beklenen<void> siraVer([[maybe_unused]] AgYurutucu ex) {
  if constexpr (platform::okumaHemenDenenir) co_await asio::post(ex, beklenerek);
  co_return;
}

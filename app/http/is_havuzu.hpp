#pragma once

// The pool of threads for blocking work (files, drives, the registry, the settings file), awaited
// from a connection's coroutine so that the network thread never waits for a disk.

#include "http/tamamlama.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

/// A pool of threads for blocking jobs. Its owner destroys it only after the io_contexts that await
/// its jobs have stopped: the destructor waits until every job has handed its result over.
class IsHavuzu {
 public:
  explicit IsHavuzu(std::size_t isParcacigi = 4) : havuz_(isParcacigi) {}
  ~IsHavuzu();

  /// The process's pool (four threads), made on first use and kept to the end: every server
  /// instance of the process, each restart's included, hands its blocking work to it.
  static IsHavuzu& surec();
  IsHavuzu(IsHavuzu const&) = delete;
  IsHavuzu& operator=(IsHavuzu const&) = delete;

  /// Waits until every job started by `havuzda` has handed its result to its executor. An owner of
  /// an io_context calls it after stopping it and before destroying it.
  void isleriBekle() const;

 private:
  template <class Is>
  friend asio::awaitable<std::invoke_result_t<Is&>> havuzda(IsHavuzu& havuz, Is is);

  asio::thread_pool havuz_;
  std::atomic<unsigned> suren_{0};
};

/// Runs `is` on the pool and resumes the awaiting coroutine on its own executor with the result.
/// Its result type must be movable. An exception thrown by `is` is thrown again in the awaiting
/// coroutine, never on the pool's thread, where it would end the process.
template <class Is>
asio::awaitable<std::invoke_result_t<Is&>> havuzda(IsHavuzu& havuz, Is is) {
  using Sonuc = std::invoke_result_t<Is&>;
  std::optional<Sonuc> sonuc;
  std::exception_ptr istisna;
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&havuz, &is, &sonuc, &istisna](auto bitince) {
        auto ex = asio::get_associated_executor(bitince);
        // The executor's io_context keeps running (and alive) until the result was posted to it.
        auto calisma = asio::make_work_guard(ex);
        ++havuz.suren_;
        asio::post(havuz.havuz_, [&havuz, &is, &sonuc, &istisna, bitince = std::move(bitince), ex,
                                  calisma = std::move(calisma)]() mutable {
          try {
            sonuc.emplace(is());
          } catch (...) {
            istisna = std::current_exception();
          }
          asio::post(ex, std::move(bitince));
          calisma.reset();
          --havuz.suren_;
        });
      },
      asio::use_awaitable);
  if (istisna) std::rethrow_exception(istisna);
  co_return std::move(*sonuc);
}

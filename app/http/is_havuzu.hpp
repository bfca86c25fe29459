#pragma once

// The pool of threads for blocking work (files, drives, the registry), awaited from a
// connection's coroutine so that the network thread never waits for a disk.

#include <boost/asio/async_result.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <type_traits>
#include <utility>

/// The process's blocking-work pool (four threads), made on first use.
boost::asio::thread_pool& blokluHavuz();

namespace havuz_detay {
/// Jobs started by `havuzda` that have not yet handed their result over.
inline std::atomic<unsigned> suren{0};
}  // namespace havuz_detay

/// Waits until every job started by `havuzda` has handed its result to its executor. An owner of
/// an io_context calls it after stopping it and before destroying it.
void havuzIsleriniBekle();

/// Runs `is` on the blocking-work pool and resumes the awaiting coroutine on its own executor
/// with the result. `is` must not throw; its result type must be movable.
template <class Is>
auto havuzda(Is is) {
  using Sonuc = std::invoke_result_t<Is&>;
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(Sonuc)>(
      [](auto bitince, Is is) {
        auto ex = boost::asio::get_associated_executor(bitince);
        // The executor's io_context keeps running (and alive) until the result was posted to it.
        auto calisma = boost::asio::make_work_guard(ex);
        ++havuz_detay::suren;
        boost::asio::post(blokluHavuz(), [is = std::move(is), bitince = std::move(bitince), ex,
                                          calisma = std::move(calisma)]() mutable {
          Sonuc sonuc = is();
          boost::asio::post(ex, [bitince = std::move(bitince), sonuc = std::move(sonuc)]() mutable {
            std::move(bitince)(std::move(sonuc));
          });
          calisma.reset();
          --havuz_detay::suren;
        });
      },
      boost::asio::use_awaitable, std::move(is));
}

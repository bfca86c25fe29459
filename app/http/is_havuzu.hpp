#pragma once

// The pool of threads for blocking work (files, drives, the registry, the settings file), awaited
// from a connection's coroutine so that the network thread never waits for a disk.
//
// Written here rather than taken from asio::thread_pool for the way it wakes its threads. Most jobs
// take a few microseconds (open, read 4 KiB, close); asio's pool wakes an idle thread for every
// job, and four threads then take turns at one queue, each wake a system call and a context switch.
// Here one thread takes the queue's jobs one after another while the others sleep, and another is
// woken only when no thread is running a job, or when every running job has taken longer than
// `uzunIs`: a job on a drive that hangs (a medium removed) holds only its own thread. A thread of
// its own keeps the watch (`nobetTut`), so that jobs queued behind a job that turned long are
// taken by another thread even when no further job arrives: it looks every `uzunIs` while jobs
// run, and once it has seen none for a while it sleeps until a job starts.

#include "http/tamamlama.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

/// A pool of threads for blocking jobs. Its owner destroys it only after the io_contexts that await
/// its jobs have stopped: the destructor waits until every job has handed its result over.
class IsHavuzu {
 public:
  using Saat = std::chrono::steady_clock;

  /// A job running this long no longer holds up the jobs queued behind it: another thread takes them.
  static constexpr Saat::duration uzunIs = std::chrono::milliseconds(2);

  /// Runs up to `isParcacigi` jobs at once; the watcher has a thread of its own besides.
  explicit IsHavuzu(std::size_t isParcacigi = 4);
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
  friend Beklenen<std::invoke_result_t<Is&>> havuzda(IsHavuzu& havuz, Is is);

  // One queued job; the queue links them.
  struct Gorev {
    virtual ~Gorev() = default;
    virtual void calistir() noexcept = 0;
    Gorev* Sonraki = nullptr;
  };
  template <class F>
  struct SariliGorev final : Gorev {
    explicit SariliGorev(F f) : Islev(std::move(f)) {}
    void calistir() noexcept override { Islev(); }
    F Islev;
  };

  template <class F>
  void calistir(F f) {
    ekle(new SariliGorev<F>(std::move(f)));
  }
  void ekle(Gorev* gorev);
  /// A thread of the pool: takes the queue's jobs, then sleeps until it is handed a token.
  void calis(std::size_t sira);
  void isleriAl(std::unique_lock<std::mutex>& kilit, std::size_t sira);
  /// The watcher's thread: wakes an idle thread for the queue once every running job turned long.
  void nobetTut();
  /// Hands a token to an idle thread, which then takes the queue; with `m_` held.
  void biriniUyandir();
  [[nodiscard]] bool bostaKalanVar() const;
  [[nodiscard]] bool hepsiUzun(Saat::time_point simdi) const;

  [[nodiscard]] bool tutarliMi() const;

  // Everything below is guarded by `m_`. A thread of the pool lets go of `m_` only while it runs a
  // job or waits on `uyan_`, and in each it is counted: `calisan_`, `bosta_`. So that no job is
  // ever left in the queue with no thread on its way to it, these hold whenever `m_` is free
  // (checked by `tutarliMi` in debug builds):
  //  - calisan_ + bosta_ <= baslama_.size(): a thread is in one state at a time, and one counted
  //    in neither has not started yet (it takes the queue first);
  //  - uyanacak_ <= bosta_ until `durdu_`: every token has a sleeping thread to take it, so a
  //    token handed out is never lost;
  //  - calisan_ == the number of `baslama_` entries other than max();
  //  - suren_ >= calisan_, and suren_ > 0 while the queue holds a job;
  //  - a queued job has a thread on its way to it: one running a job (it takes the queue when its
  //    job ends), one woken with a token, or one not started yet;
  //  - the watcher sleeps without a deadline only while no job runs (`nobetciUyuyor_` then
  //    `calisan_` == 0): the job that starts wakes it.
  mutable std::mutex m_;
  std::condition_variable uyan_;           // idle threads wait here for a token
  std::condition_variable nobet_;          // the watcher waits here
  mutable std::condition_variable bitti_;  // `isleriBekle` waits here for `suren_` to reach 0
  Gorev* bas_ = nullptr;
  Gorev* son_ = nullptr;
  std::vector<Saat::time_point> baslama_;  // per thread: when its running job began, max() if none
  unsigned calisan_ = 0;                   // threads running a job
  unsigned bosta_ = 0;                     // threads waiting for a token
  unsigned uyanacak_ = 0;                  // tokens to take jobs not yet taken by a woken thread
  bool isBasladi_ = false;                 // a job started since the watcher's last look
  bool nobetciUyuyor_ = false;             // the watcher sleeps until a job starts
  bool durdu_ = false;
  unsigned suren_ = 0;  // jobs queued or running: a job leaves the count once it has handed over its result
  mutable unsigned bitisBekleyen_ = 0;  // threads in `isleriBekle`
  std::vector<std::thread> ipler_;
  std::thread nobetci_;
};

/// Runs `is` on the pool and resumes the awaiting coroutine on its own executor with the result.
/// Its result type must be movable. An exception thrown by `is` is thrown again in the awaiting
/// coroutine, never on the pool's thread, where it would end the process.
template <class Is>
Beklenen<std::invoke_result_t<Is&>> havuzda(IsHavuzu& havuz, Is is) {
  using Sonuc = std::invoke_result_t<Is&>;
  std::optional<Sonuc> sonuc;
  std::exception_ptr istisna;
  co_await asio::async_initiate<decltype(beklenerek), void()>(
      [&havuz, &is, &sonuc, &istisna](auto bitince) {
        auto ex = asio::get_associated_executor(bitince);
        // The executor's io_context keeps running (and alive) until the result was posted to it.
        auto calisma = asio::make_work_guard(ex);
        havuz.calistir([&is, &sonuc, &istisna, bitince = std::move(bitince), ex,
                        calisma = std::move(calisma)]() mutable {
          try {
            sonuc.emplace(is());
          } catch (...) {
            istisna = std::current_exception();
          }
          asio::post(ex, std::move(bitince));
          calisma.reset();
        });
      },
      beklenerek);
  if (istisna) std::rethrow_exception(istisna);
  co_return std::move(*sonuc);
}

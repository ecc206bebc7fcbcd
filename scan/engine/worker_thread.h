// What every worker thread of scanlib shares (the LMC and point-spectroscopy
// objects, the autotune procedures): a thread with a stop request in place
// of a polled abort mutex, a locked queue of error numbers that the
// user-interface side drains, and a queue of the reports and trace lines a
// worker makes, shown and logged by the user-interface thread. A worker
// never calls the host, draws or touches the data-item list.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "base/thread_posts.h"
#include "base/types.h"

struct ImageHeaderType;

// The errors a worker queues for the user-interface side: 256 entries,
// oldest first, under a lock. A full queue drops the error and traces
// "CSPS:: Error queue full\n" (through the worker's post queue when a
// worker posts it).
class WorkerErrorQueue {
 public:
  static constexpr int kCapacity = 256;
  void Post(i32 error);
  // Removes the oldest error into *error; false when none is queued.
  [[nodiscard]] bool Take(i32* error);
  int Count() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  i32 errors_[kCapacity] = {};
  int count_ = 0;
};

// The reports and trace lines a worker made, kept for the user-interface
// thread (at most kCapacity; the worker never waits, a post beyond that is
// dropped and counted).
class WorkerPostQueue final : public ThreadPostSink {
 public:
  static constexpr std::size_t kCapacity = 256;
  void PostError(unsigned code, const char* text) override;
  void PostTrace(const char* text) override;
  // User-interface thread: shows and logs everything posted so far, in
  // order, then traces the number of posts dropped, if any.
  void Drain();
  std::size_t Pending() const;

 private:
  struct Post {
    bool error;
    unsigned code;
    std::string text;
  };
  mutable std::mutex mutex_;
  std::deque<Post> posts_;
  u32 dropped_ = 0;
};

// How much the scheduler should favour a worker. Best effort: a system
// that refuses (an unprivileged process) leaves the default, unreported.
enum class WorkerPriority { kHighest, kTimeCritical };

// One worker thread. The body runs with the stop token of the thread and
// with the post queue installed as its thread's sink; what the body uses
// must be kept alive by the body itself (a shared pointer it holds), since
// a thread that does not end is let go rather than waited for forever.
class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Joins an ended thread; lets a running one go on alone.
  ~WorkerThread();

  // Starts the body; false when the system refuses the thread. A second
  // start while a thread exists is refused too.
  [[nodiscard]] bool Start(std::function<void(std::stop_token)> body, WorkerPostQueue* posts,
                           WorkerPriority priority);
  // A thread exists (started and not yet released).
  bool Exists() const { return thread_.joinable(); }
  // The body has not returned yet.
  bool Active() const { return state_ && state_->running.load(std::memory_order_acquire); }
  void RequestStop() {
    if (thread_.joinable()) thread_.request_stop();
  }
  // Waits while the body runs, at most `timeout_ms` in sleeps of `step_ms`
  // on the clock service (counted, not read back, so that the worker's own
  // sleeps cannot shorten the wait); before each sleep the worker gets up to
  // a millisecond of real time to end, so that on a test's manual clock,
  // where sleeps take no time, a worker that stops at once is still seen
  // to end. True when it has ended.
  [[nodiscard]] bool WaitForEnd(u32 timeout_ms, u32 step_ms) const;
  // Joins the thread of an ended body and forgets it; false (nothing done)
  // while the body runs.
  bool Release();

 private:
  struct State {
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::condition_variable ended;
  };
  std::jthread thread_;
  std::shared_ptr<State> state_;
};

// The user-interface side that the worker objects (LMC, point spectroscopy)
// share. `object` names the object in the texts ("CLMC", "CPSPS").

// Shows (or clears) the status "Tip returning to origin ...." and notes it
// in *shown.
void ShowTipReturning(bool show, bool* shown);
// Reports the oldest queued error of the object's worker as an internal
// error and removes it: 1 the spectrum time-out, 2 a spectrum end signalled
// twice, 3 the abort time-out, 4 a force curve skipped for want of its zero
// deflection, 0 nothing, others by number.
void ReportOldestWorkerError(const char* object, WorkerErrorQueue& errors);
// The abort: the stop request, the status while the worker ends, and up to
// 30 s of waiting (25 ms sleeps), else error 3 queued.
void AbortWorker(WorkerThread& thread, WorkerErrorQueue& errors, bool* tip_shown);
// After the worker's end: `settle_ms` of sleep, the thread joined, its
// posts shown and, under the debug option, the scan's duration traced.
// False (nothing done) while it runs. The worker writes the duration and the
// conversion count until it ends, so they are read only after the join.
bool ReleaseEndedWorker(const char* object, WorkerThread& thread, WorkerPostQueue& posts,
                        u32 settle_ms, const u32& duration_ms, const f64& conversions_per_pixel);

// The finished image of a worker becomes the newest data item: current,
// announced, shown in window 0 and saved with the acquisition mode. The
// image pointer is cleared; null (the image freed) when no item could be
// made.
ImageHeaderType* HandOverWorkerImage(ImageHeaderType** image, i32 mode);

// The internal error of a worker that could not start.
void ReportStartFailure(const char* failure);
// Starts the worker of the one object in `slot` (its body a member of it,
// run with the object held); false after reporting `failure` when the
// system refuses the thread. The object is dropped then: one without a
// worker would refuse every later start.
template <typename T>
bool StartObjectWorker(WorkerThread& thread, std::shared_ptr<T>& slot,
                       void (T::*body)(std::stop_token), WorkerPriority priority,
                       const char* failure) {
  std::shared_ptr<T> object = slot;
  if (thread.Start([object, body](std::stop_token stop) { (object.get()->*body)(stop); },
                   &object->posts, priority))
    return true;
  ReportStartFailure(failure);
  slot.reset();
  return false;
}

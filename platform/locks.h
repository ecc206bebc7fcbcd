// Locks with time-outs. A TimedLock is taken with a wait in milliseconds and
// released only by the holder that took it (TimedHold tells whether it did).
//
// Built on a mutex and a condition variable rather than std::timed_mutex, so
// the thread checker follows every timed wait.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vorlan::platform {

class TimedLock {
 public:
  // True when taken within `ms` milliseconds.
  bool Lock(std::uint32_t ms) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (!free_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return !held_; }))
      return false;
    held_ = true;
    return true;
  }
  void Unlock() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      held_ = false;
    }
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool held_ = false;
};

// Scoped hold of a TimedLock that releases only what it took.
class TimedHold {
 public:
  TimedHold(TimedLock& lock, std::uint32_t ms) : lock_(lock), held_(lock.Lock(ms)) {}
  ~TimedHold() {
    if (held_) lock_.Unlock();
  }
  TimedHold(const TimedHold&) = delete;
  TimedHold& operator=(const TimedHold&) = delete;
  bool Held() const { return held_; }

 private:
  TimedLock& lock_;
  bool held_;
};

}  // namespace vorlan::platform

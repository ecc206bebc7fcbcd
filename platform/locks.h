// Locks with time-outs. A TimedLock is taken with a wait in milliseconds and
// released only by the holder that took it (Held() tells).
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>

namespace vorlan::platform {

class TimedLock {
 public:
  // True when taken within `ms` milliseconds.
  bool Lock(std::uint32_t ms) {
    return mutex_.try_lock_for(std::chrono::milliseconds(ms));
  }
  void Unlock() { mutex_.unlock(); }

 private:
  std::timed_mutex mutex_;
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

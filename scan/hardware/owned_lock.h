// A lock with a time-out that knows its holder, so that a release by a
// thread that does not hold it fails instead of corrupting the lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/locks.h"

class OwnedLock {
 public:
  bool Lock(std::uint32_t ms) {
    if (!lock_.Lock(ms)) return false;
    owner_.store(std::this_thread::get_id());
    return true;
  }
  // False when the calling thread does not hold the lock.
  bool Unlock() {
    if (owner_.load() != std::this_thread::get_id()) return false;
    owner_.store(std::thread::id());
    lock_.Unlock();
    return true;
  }

 private:
  vorlan::platform::TimedLock lock_;
  std::atomic<std::thread::id> owner_{};
};

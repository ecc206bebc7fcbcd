#include "scan/hardware/sim_coarse_stage.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "base/messages.h"
#include "base/timers.h"
#include "scan/hardware/coarse_stage.h"

namespace {

// A lock with a time-out built on a condition variable, so that the thread
// checker follows the timed waits.
class DataLock {
 public:
  bool Lock(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(state_);
    if (!released_.wait_for(lock, wait, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }
  void Lock() {
    std::unique_lock<std::mutex> lock(state_);
    released_.wait(lock, [this] { return !held_; });
    held_ = true;
  }
  void Unlock() {
    {
      std::lock_guard<std::mutex> lock(state_);
      held_ = false;
    }
    released_.notify_one();
  }

 private:
  std::mutex state_;
  std::condition_variable released_;
  bool held_ = false;
};

constexpr auto kUiWait = std::chrono::milliseconds(50);

// Guarded by `lock`: everything the thread and the user-interface thread
// share besides the register shadow.
struct StageData {
  DataLock lock;
  f64 position[3] = {};
  f64 start[3] = {};
  u32 startMs = 0;
  f64 limit[3][2] = {};
  f64 lastTrace = 0.0;  // seconds
};
StageData g_stage;

// Owned by the user-interface thread.
std::jthread g_thread;

void SOFT_ScanThread(std::stop_token stop) {
  std::mutex wait_mutex;
  std::condition_variable_any wake;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(wait_mutex);
      wake.wait_for(lock, stop, std::chrono::milliseconds(kSoftStagePeriodMs),
                    [] { return false; });
    }
    if (stop.stop_requested()) break;
    i16 drive[3];
    stm_getCoarseDriveSigned(drive);
    // An invalid speed field counts as the fastest speed, as the speed
    // getter has it; the thread reports nothing.
    i16 speed = DriveSpeedOfRegister();
    if (speed == 0) speed = 4;

    bool trace = false;
    f64 traced[3];
    g_stage.lock.Lock();
    // The time is taken under the lock, so a snapshot in between cannot pair
    // new start positions with an old start time.
    const f64 t = ElapsedTime(g_stage.startMs) / 1000.0;
    for (int axis = 0; axis < 3; ++axis) {
      f64 lo = g_stage.limit[axis][0], hi = g_stage.limit[axis][1];
      if (lo > hi) std::swap(lo, hi);
      f64 p = g_stage.start[axis] + drive[axis] * 0.2 * t * speed * speed;
      if (p <= lo) p = lo;
      if (p >= hi) p = hi;
      g_stage.position[axis] = p;
    }
    if (DebugFlag.load()) {
      if (g_stage.lastTrace > t) g_stage.lastTrace = t;
      if (t - g_stage.lastTrace > 2.0) {
        trace = true;
        std::copy(std::begin(g_stage.position), std::end(g_stage.position), traced);
        g_stage.lastTrace = t;
      }
    }
    g_stage.lock.Unlock();
    if (trace)
      TracePrintf("SOFT_ScanThread: (%.3f, %.3f, %.3f)\n", traced[0], traced[1], traced[2]);
  }
  TracePrintf("End SOFT_ScanThread\n");
}

}  // namespace

void StartSoftScanThread() {
  if (g_thread.joinable()) return;
  // The integration starts now, from where the stage stands.
  SoftStageSnapshot();
  g_thread = std::jthread(SOFT_ScanThread);
}

void StopSoftScanThread() {
  if (!g_thread.joinable()) return;
  g_thread.request_stop();
  g_thread.join();
}

bool SoftStageRunning() { return g_thread.joinable(); }

void SoftStageSnapshot() {
  if (!g_stage.lock.Lock(kUiWait)) return;
  std::copy(std::begin(g_stage.position), std::end(g_stage.position), g_stage.start);
  StartTimer(&g_stage.startMs);
  g_stage.lock.Unlock();
}

void SoftStageGetPositions(f64* positions) {
  if (!positions || !g_stage.lock.Lock(kUiWait)) return;
  std::copy(std::begin(g_stage.position), std::end(g_stage.position), positions);
  g_stage.lock.Unlock();
}

void SoftStageSetLimits(const wint_CoarseStageAdvParamType& settings) {
  g_stage.lock.Lock();
  for (int axis = 0; axis < 3; ++axis) {
    g_stage.limit[axis][0] = settings.limit[axis][0];
    g_stage.limit[axis][1] = settings.limit[axis][1];
  }
  g_stage.lock.Unlock();
}

void SoftStageReset() {
  g_stage.lock.Lock();
  std::fill(std::begin(g_stage.position), std::end(g_stage.position), 0.0);
  std::fill(std::begin(g_stage.start), std::end(g_stage.start), 0.0);
  StartTimer(&g_stage.startMs);
  g_stage.lastTrace = 0.0;
  g_stage.lock.Unlock();
}

i16 IsTargetReached(i32 axis, i32* state, f64 min, f64 max, f64 position) {
  // X runs toward its upper end with state 2, Y and Z with state 3.
  const i32 up = axis == 0 ? 2 : 3;
  const i32 down = axis == 0 ? 3 : 2;
  if ((min >= position && *state == down) || (position >= max && *state == up)) {
    *state = 1;
    return 1;
  }
  return 0;
}

i32 GetMoveDirection(i32 axis, f64 target, f64 current) {
  if (target == current) return 1;
  const bool up = target > current;
  if (axis == 0) return up ? 2 : 3;
  return up ? 3 : 2;
}

/*
 * Runs a measurement body on its own thread and brings its messages, errors and image back to the
 * owner. The worker's output goes into two locked queues of limited size, which the owner empties
 * with Drain and ReportOldestWorkerError. The order is Start, then a natural end or AbortWorker,
 * then ReleaseEndedWorker, which joins the thread and prints the remaining posts.
 * HandOverWorkerImage puts a finished image into the data-item list. A State shared by owner and
 * thread carries the end signal.
 */
#include "scan/engine/worker_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/messages.h"
#include "platform/clock.h"
#include "scan/engine/scan_save.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/ap_wrappers.h"

void WorkerErrorQueue::Post(i32 error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ < kCapacity) {
      errors_[count_++] = error;
      return;
    }
  }
  // Traced after the lock is released, so the output does not hold up other users of the queue.
  // The new error is the one lost.
  TracePrintf("%s", "CSPS:: Error queue full\n");
}

bool WorkerErrorQueue::Take(i32* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) return false;
  if (error) *error = errors_[0];
  // Keeps the oldest at index 0: with three queued, entries 1 and 2 move to 0 and 1.
  std::move(errors_ + 1, errors_ + count_, errors_);
  --count_;
  return true;
}

int WorkerErrorQueue::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

void WorkerErrorQueue::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  count_ = 0;
}

void WorkerPostQueue::PostError(unsigned code, const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (posts_.size() >= kCapacity) {
    ++dropped_;
    return;
  }
  posts_.push_back({true, code, text ? text : ""});
}

void WorkerPostQueue::PostTrace(const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (posts_.size() >= kCapacity) {
    ++dropped_;
    return;
  }
  posts_.push_back({false, 0, text ? text : ""});
}

void WorkerPostQueue::Drain() {
  std::deque<Post> posts;
  u32 dropped = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping under the lock and printing without it lets a worker post meanwhile; such posts
    // wait for the next Drain.
    posts.swap(posts_);
    std::swap(dropped, dropped_);
  }
  for (const Post& p : posts) {
    if (p.error)
      DisplayErrorText(p.code, "%s", p.text.c_str());
    else
      TracePrintf("%s", p.text.c_str());
  }
  if (dropped) TracePrintf("Worker thread: %u messages dropped\n", static_cast<unsigned>(dropped));
}

std::size_t WorkerPostQueue::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return posts_.size();
}

namespace {

// Niceness of the worker's own thread: the platform's time-critical and
// highest priorities become the most and a high favour of the ordinary
// scheduler, which never starves the user-interface thread.
void FavourThread(WorkerPriority priority) {
  const int nice = priority == WorkerPriority::kTimeCritical ? -20 : -10;
  // On Linux niceness belongs to the single thread, hence the thread id. A refusal, as without the
  // privilege, is ignored and the thread runs at its old niceness.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  (void)setpriority(PRIO_PROCESS, tid, nice);
}

}  // namespace

WorkerThread::~WorkerThread() {
  // The destructor of a jthread would join; detaching an active thread avoids blocking here. Its
  // body runs on, so whatever it uses must outlive this object.
  if (!thread_.joinable()) return;
  if (Active())
    thread_.detach();
  else
    thread_.join();
}

bool WorkerThread::Start(std::function<void(std::stop_token)> body, WorkerPostQueue* posts,
                         WorkerPriority priority) {
  // An ended thread stays joinable until Release, which must therefore come before the next Start.
  if (thread_.joinable() || !body) return false;
  auto state = std::make_shared<State>();
  try {
    thread_ = std::jthread([state, posts, priority, body = std::move(body)](std::stop_token stop) {
      FavourThread(priority);
      SetCurrentThreadPostSink(posts);
      body(stop);
      SetCurrentThreadPostSink(nullptr);
      {
        // Cleared under the mutex, so that a waiter which has just tested the flag cannot miss the
        // notification.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->running.store(false, std::memory_order_release);
      }
      state->ended.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  state_ = std::move(state);
  return true;
}

bool WorkerThread::WaitForEnd(u32 timeout_ms, u32 step_ms) const {
  if (!state_) return true;
  State& state = *state_;
  const auto ended = [&state] { return !state.running.load(std::memory_order_acquire); };
  // A step of 0 would keep waited from growing, and a nonzero timeout would not be reached.
  const u32 step = std::max<u32>(step_ms, 1);
  for (u32 waited = 0;; waited += step) {
    {
      std::unique_lock<std::mutex> lock(state.mutex);
      if (state.ended.wait_for(lock, std::chrono::milliseconds(1), ended)) return true;
    }
    // Only the sleeps count; the 1 ms waits come on top. A timeout of 30000 with step 25 allows
    // 1201 tests and 1200 sleeps, and a timeout of 0 tests once.
    if (waited >= timeout_ms) return false;
    vorlan::platform::GetClock().SleepMs(step);
  }
}

bool WorkerThread::Release() {
  if (!thread_.joinable()) return true;
  if (Active()) return false;
  thread_.join();
  state_.reset();
  return true;
}

void ShowTipReturning(bool show, bool* shown) {
  if (show)
    StatusPrintf("%s", "Tip returning to origin ....");
  else
    StatusClear();
  if (shown) *shown = show;
}

void ReportOldestWorkerError(const char* object, WorkerErrorQueue& errors) {
  i32 error = 0;
  if (!errors.Take(&error)) return;
  switch (error) {
    case 0: break;
    case 1: ReportError(kInternalError, "%s::MainProcessing.  TEC_SPS_TIMEOUT", object); break;
    case 2: ReportError(kInternalError, "%s:: Finish SPS Scan flag is already set", object); break;
    case 3: ReportError(kInternalError, "%s:: timeout occured during abort", object); break;
    case 4:
      ReportError(kInternalError, "%s::DoSPSScan  zero deflection not found, force curve skipped",
                  object);
      break;
    default:
      ReportError(kInternalError, "%s::MainProcessing.  ErrorCode=%d", object,
                  static_cast<int>(error));
  }
}

void AbortWorker(WorkerThread& thread, WorkerErrorQueue& errors, bool* tip_shown) {
  constexpr u32 kAbortWaitMs = 30000, kAbortStepMs = 25;
  thread.RequestStop();
  ShowTipReturning(true, tip_shown);
  // A timeout is queued as code 3 for ReportOldestWorkerError. The thread is not joined here in
  // either case.
  if (!thread.WaitForEnd(kAbortWaitMs, kAbortStepMs)) errors.Post(3);
  ShowTipReturning(false, tip_shown);
}

bool ReleaseEndedWorker(const char* object, WorkerThread& thread, WorkerPostQueue& posts,
                        u32 settle_ms, const u32& duration_ms, const f64& conversions_per_pixel) {
  if (thread.Active()) return false;
  vorlan::platform::GetClock().SleepMs(settle_ms);
  // Joining before Drain gets the worker's last posts printed. The two figures traced below are
  // references, so they are read after the join.
  thread.Release();
  posts.Drain();
  if (DebugFlag.load())
    TracePrintf("%s: Scan took %.1fs. Average ADC conversions per pixel = %.1lf\n", object,
                duration_ms / 1000.0, conversions_per_pixel);
  return true;
}

void ReportStartFailure(const char* failure) { ReportError(kInternalError, "%s", failure); }

ImageHeaderType* HandOverWorkerImage(ImageHeaderType** image, i32 mode) {
  SetCurrentData(GetLastDataItem());
  ImageHeaderType* item = CopyDataItem(*image, GetLastDataItem());
  if (!item) {
    FreeScanImage(image);
    return nullptr;
  }
  // The copy replaces the original, and *image is null on both paths, so the caller must go on
  // with the returned item.
  FreeHeader(*image);
  *image = nullptr;
  SetCurrentData(item);
  ap_AnnounceDataItem(item, 0);
  ap_ShowDisplayWindow(0, 1);
  DisplayCurrentData();
  DumpImageToTempDirectory(item, mode, -1);
  return item;
}

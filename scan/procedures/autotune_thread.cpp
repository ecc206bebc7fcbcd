/*
 * Lets a worker thread hand calls to the host's thread through one queue guarded by a mutex. A
 * thread-local flag decides whether a call runs at once or is queued, and DrainPostedCalls runs
 * the queued ones in posting order. The host must keep draining while a worker runs: a worker
 * inside OnHostThread waits until its call is done.
 */
#include "scan/procedures/autotune_thread.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "base/errors.h"
#include "base/messages.h"
#include "base/thread_posts.h"
#include "scan/hardware/ap_wrappers.h"

namespace {

// Set only by StartAutotuneWorker; on other threads calls run directly.
thread_local bool t_worker = false;

// Shared by the queue and the waiting worker, so it lives until both have let go.
struct Posted {
  std::function<void()> call;
  std::atomic<bool> done{false};
};

std::mutex g_mutex;
std::deque<std::shared_ptr<Posted>> g_queue;

void Push(const std::shared_ptr<Posted>& posted) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_queue.push_back(posted);
}

// A worker's error reports and trace lines (the board's statuses among
// them) are shown and logged by the host's thread, in order with the
// worker's other posts.
class HostThreadPosts final : public ThreadPostSink {
 public:
  void PostError(unsigned code, const char* text) override {
    // The text is copied because the caller's buffer may be gone when the call runs.
    PostToHostThread(
        [code, t = std::string(text ? text : "")] { DisplayErrorText(code, "%s", t.c_str()); });
  }
  void PostTrace(const char* text) override {
    PostToHostThread([t = std::string(text ? text : "")] { TracePrintf("%s", t.c_str()); });
  }
};

HostThreadPosts g_host_posts;

}  // namespace

bool OnAutotuneWorker() { return t_worker; }

// Returns only after the call has run, so it may capture the caller's locals by reference;
// PostToHostThread gives no such guarantee.
void OnHostThread(const std::function<void()>& call) {
  if (!t_worker) {
    call();
    return;
  }
  auto posted = std::make_shared<Posted>();
  posted->call = call;
  Push(posted);
  while (!posted->done.load(std::memory_order_acquire)) std::this_thread::yield();
}

void PostToHostThread(std::function<void()> call) {
  if (!t_worker) {
    call();
    return;
  }
  auto posted = std::make_shared<Posted>();
  posted->call = std::move(call);
  Push(posted);
}

void DrainPostedCalls() {
  for (;;) {
    std::shared_ptr<Posted> next;
    {
      // The lock is released before the call runs, so workers can go on posting and a call that
      // drains the queue itself does not deadlock.
      std::lock_guard<std::mutex> hold(g_mutex);
      if (g_queue.empty()) return;
      next = g_queue.front();
      g_queue.pop_front();
    }
    next->call();
    // Pairs with the acquire in OnHostThread, making the call's results visible to the waiting
    // worker.
    next->done.store(true, std::memory_order_release);
  }
}

// `thread` must not be joinable on entry, since assigning over a running thread ends the program.
bool StartAutotuneWorker(std::thread& thread, std::function<void()> body) {
  try {
    thread = std::thread([body = std::move(body)] {
      t_worker = true;
      SetCurrentThreadPostSink(&g_host_posts);
      body();
      SetCurrentThreadPostSink(nullptr);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void KoltDebugUpdate() {
  PostToHostThread([] { ap_KOLTDebugUpdate(); });
}

void AutotuneTrace(const char* format, ...) {
  // Formatted on the calling thread while the arguments are valid; longer lines are cut at 511
  // characters.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  PostToHostThread([line = std::string(text)] { TracePrintf("%s", line.c_str()); });
}

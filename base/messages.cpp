#include "base/messages.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "base/flavour.h"
#include "base/host_services.h"
#include "base/thread_posts.h"
#include "platform/ui.h"

std::atomic<std::int16_t> DebugFlag{0};
std::atomic<std::int16_t> VerboseFlag{0};
std::int16_t MessageBoxShown = 0;
std::int32_t StatusMessageShown = 0;

namespace {

int FormatText(char (&out)[512], const char* format, std::va_list args)
    __attribute__((format(printf, 2, 0)));

// Formats into `out`, cut at 511 characters; returns the length of the text.
int FormatText(char (&out)[512], const char* format, std::va_list args) {
  out[0] = '\0';
  if (format == nullptr || std::vsnprintf(out, sizeof out, format, args) < 0) out[0] = '\0';
  return static_cast<int>(std::strlen(out));
}

constexpr auto kTraceWait = std::chrono::milliseconds(vorlan::flavour::kTraceWaitMs);

// The log mutex. Like the platform mutex it replaces, it may be taken again
// by the thread that holds it (a trace written while a trace is written).
// It lives as long as the process, so traces written before start-up or
// during unloading still find it; `created_` tells whether the log mutex
// exists in the library's sense (between CreateLogMutex and CloseLogMutex).
class LogMutex {
 public:
  // With the log mutex created, waits at most kTraceWait and answers false
  // on time-out; without it the line is written anyway, but only after a
  // line in progress, so that lines stay whole.
  bool Acquire() {
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(state_);
    if (owner_ == self) {
      ++depth_;
      return true;
    }
    const auto free = [this] { return owner_ == std::thread::id(); };
    if (created_ && !released_.wait_for(lock, kTraceWait, free)) return false;
    released_.wait(lock, free);  // at once after a successful timed wait
    owner_ = self;
    depth_ = 1;
    return true;
  }

  // Called only after a successful Acquire by the same thread.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(state_);
      if (--depth_ > 0) return;
      owner_ = std::thread::id();
    }
    released_.notify_one();
  }

  void SetCreated(bool created) {
    std::lock_guard<std::mutex> lock(state_);
    created_ = created;
  }

 private:
  std::mutex state_;
  std::condition_variable released_;
  std::thread::id owner_;
  int depth_ = 0;
  bool created_ = false;
};

// Never destroyed, so that traces written while the library's other statics
// go away still find it; it lives in the library's own storage, not on the
// heap, so unloading the library takes it along.
LogMutex& GetLogMutex() {
  alignas(LogMutex) static unsigned char storage[sizeof(LogMutex)];
  static LogMutex* const log_mutex = new (storage) LogMutex;
  return *log_mutex;
}

// One hold of the log mutex; releases only what it took.
class LogMutexHold {
 public:
  explicit LogMutexHold(LogMutex& m) : m_(m), held_(m.Acquire()) {}
  ~LogMutexHold() {
    if (held_) m_.Release();
  }
  LogMutexHold(const LogMutexHold&) = delete;
  LogMutexHold& operator=(const LogMutexHold&) = delete;
  bool Held() const { return held_; }

 private:
  LogMutex& m_;
  bool held_;
};

}  // namespace

void CreateLogMutex() { GetLogMutex().SetCreated(true); }

// A trace releases the mutex before it returns, so nothing is held here that
// could be released; closing only ends the time-out rule.
void CloseLogMutex() { GetLogMutex().SetCreated(false); }

int TracePrintf(const char* format, ...) {
  char text[512];
  std::va_list args;
  va_start(args, format);
  FormatText(text, format, args);
  va_end(args);
  // A worker thread's line is written by the user-interface thread.
  if (ThreadPostSink* sink = CurrentThreadPostSink()) {
    sink->PostTrace(text);
    return 0;
  }

  const LogMutexHold hold(GetLogMutex());
  if (!hold.Held()) return -1;  // busy for the whole wait: the line is dropped
  dl_Log2Disk("%s", text);
  if constexpr (vorlan::flavour::kTracesToMessageWindow) vorlan::MessageWindowLine(text);
  return 0;
}

std::int32_t ShowMessageOrTrace(std::int16_t level, void* /*parent*/, const char* text,
                                const char* caption, std::uint32_t style) {
  if (DebugFlag.load() && (level == 1 || level == 2)) TracePrintf("%s\n", text ? text : "");
  if (level != 1) {
    MessageBoxShown = 0;
    return 0;
  }
  MessageBoxShown = 1;
  const int answer =
      vorlan::platform::GetUi().MessageBox(text ? text : "", caption ? caption : "", style);
  MessageBoxShown = 0;
  return answer;
}

void DrawTextPrintf(u16 x, i16 y, const char* format, ...) {
  char text[512];
  std::va_list args;
  va_start(args, format);
  FormatText(text, format, args);
  va_end(args);
  HostDrawText(x, static_cast<u16>(y * 2 / 3), text);
}

int InfoWindowPrintf(u32 handle, u16 row, u16 column, const char* format, ...) {
  char text[512];
  std::va_list args;
  va_start(args, format);
  const int length = FormatText(text, format, args);
  va_end(args);
  HostInfoWindowText(handle, row, column, text);
  return length;
}

void StatusPrintf(const char* format, ...) {
  char text[512];
  std::va_list args;
  va_start(args, format);
  FormatText(text, format, args);
  va_end(args);
  if (StatusMessageShown) HostCloseStatusMessage();
  HostShowStatusMessage(text);
  StatusMessageShown = 1;
}

void StatusClear() {
  HostCloseStatusMessage();
  StatusMessageShown = 0;
}

// scanlib's trace, message-window and log output through the host's
// callbacks: the echo of every trace line, the notices of a log that cannot
// be written, the register-dump writes, the status line and the trace lock.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log_test_support.h"
#include "base/messages.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/interface/scan_log.h"

namespace ap = vorlan::scan::ap;

namespace {

constexpr const char* kLog = "VorlanScan700.log";

// Guards g_calls, since the lock test has callbacks arriving from a second thread while the test
// thread may be tracing too.
std::mutex g_calls_mutex;
std::vector<std::string> g_calls;
// Run by the message callback after the text is recorded and after Record has let go of
// g_calls_mutex, so a hook may block or trace again without stalling the recorder.
std::function<void(const char*)> g_on_message;

void Record(std::string call) {
  std::lock_guard<std::mutex> lock(g_calls_mutex);
  g_calls.push_back(std::move(call));
}

void Unused() {}

class ScanLog : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    g_calls.clear();
    // A hook left by an earlier test would still refer to that test's local variables.
    g_on_message = nullptr;
    ApCallbackFunctionTableType table{};
    // Every slot gets a do-nothing function first, so a callback that no test watches has
    // something to call; the Set calls below then replace the watched ones.
    for (auto& slot : table.slot) slot = &Unused;
    Set(
        table, ap::kMessageText, +[](const char* text) {
          Record(std::string("message ") + text);
          if (g_on_message) g_on_message(text);
        });
    Set(
        table, ap::kDrawText, +[](u16 x, u16 y, const char* text) {
          Record("draw " + std::to_string(x) + " " + std::to_string(y) + " " + text);
        });
    Set(
        table, ap::kInfoWindowText, +[](u32 h, u16 row, u16 column, const char* text) {
          Record("info " + std::to_string(h) + " " + std::to_string(row) + " " +
                 std::to_string(column) + " " + text);
        });
    Set(
        table, ap::kShowStatusMessage,
        +[](const char* text) { Record(std::string("status ") + text); });
    Set(
        table, ap::kCloseStatusMessage, +[] { Record("close status"); });
    ASSERT_TRUE(ApCopyCallbackTable(&table));
    dl_InitLogFileName();
  }
  void TearDown() override {
    ApCopyCallbackTable(nullptr);
    LogTest::TearDown();
  }
  template <typename Fn>
  static void Set(ApCallbackFunctionTableType& table, int offset, Fn fn) {
    // The cast drops the function's type, so nothing checks that a lambda's parameters fit its
    // slot. The unary plus at each call turns the lambda into the plain function pointer this cast
    // needs.
    table.slot[ApSlot(offset)] = reinterpret_cast<ApCallbackSlot>(fn);
  }
  static std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    return g_calls;
  }
};

TEST_F(ScanLog, TraceLinesReachTheLogAndTheMessageWindow) {
  TracePrintf("abc\n");
  TracePrintf("%s", "no line end");
  // The file gets the time stamp and CR LF, while the window gets no stamp and has the line end
  // moved to the front, so "abc\n" shows as "\nabc".
  EXPECT_EQ(ReadFile(kLog), "09:05:03.007>  abc\r\n09:05:03.007>  no line end");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"message \nabc", "message no line end"}));
}

TEST_F(ScanLog, UnwritableLogIsToldToTheMessageWindow) {
  vorlan::InitLogFile("");  // as if the host never named the log
  LogAppend("lost\n");
  TracePrintf("lost too\n");
  // The text given to LogAppend is lost apart from the notices; the traced line is still echoed
  // after them.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "message Log file not open!\n", "message Log file not open!\n",
                         "message Log file not open!\n", "message \nlost too"}));
}

TEST_F(ScanLog, LogPrintfAndTheRegisterDumpHandle) {
  LogPrintf("reg %d\n", 7);
  const int handle = LogOpen();
  ASSERT_NE(handle, -1);
  LogWrite(handle, "%s", "a\rb\n");
  LogWrite(handle, "%s", "c\n");
  LogClose(handle);
  LogWrite(-1, "x");
  EXPECT_EQ(ReadFile(kLog), "reg 7\r\na\rb\r\nc\r\n");
  // A carriage return inside the text stays in the file but shows as a dot in the window. Handle
  // -1 gives the notice and the echo, and adds nothing to the file.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"message \nreg 7", "message \na.b", "message \nc",
                                               "message Log file not open!\n", "message x"}));
}

TEST_F(ScanLog, WindowTextsAndStatusLine) {
  MessagePrintf("%d%%", 50);
  DrawTextPrintf(10, 30, "t%d", 1);
  EXPECT_EQ(InfoWindowPrintf(3, 2, 1, "%s", "info"), 4);
  StatusClear();
  StatusPrintf("s%d", 1);
  StatusPrintf("s%d", 2);
  StatusClear();
  EXPECT_EQ(StatusMessageShown, 0);
  // The y of 30 arrives as 20. The second StatusPrintf closes s1 before showing s2, whereas the
  // first, coming after a StatusClear, closes nothing.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"message 50%", "draw 10 20 t1", "info 3 2 1 info",
                                               "close status", "status s1", "close status",
                                               "status s2", "close status"}));
}

TEST_F(ScanLog, BusyTraceLockDropsTheLineAfterItsWait) {
  CreateLogMutex();
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, release = false;
  g_on_message = [&](const char* text) {
    // Only the first line's echo blocks; the nested line's echo passes through this same hook and
    // must return at once.
    if (std::string(text) != "\nfirst") return;
    TracePrintf("nested\n");  // the holder may trace again
    std::unique_lock<std::mutex> lock(m);
    holding = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  std::thread holder([] { TracePrintf("first\n"); });
  {
    std::unique_lock<std::mutex> lock(m);
    // Waits until the holder is inside its echo, so the next trace is certain to meet a taken
    // lock.
    cv.wait(lock, [&] { return holding; });
  }
  EXPECT_EQ(TracePrintf("dropped\n"), -1);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  // The holder must be out of its trace before the lock is closed.
  holder.join();
  CloseLogMutex();
  EXPECT_EQ(TracePrintf("after shut-down\n"), 0);
  EXPECT_EQ(ReadFile(kLog),
            "09:05:03.007>  first\r\n09:05:03.007>  nested\r\n09:05:03.007>  after shut-down\r\n");
}

}  // namespace

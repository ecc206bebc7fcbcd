// proclib's formatted window texts and status line through the host's
// callbacks; its trace has no message window.
#include <string>
#include <vector>

#include "base/log_test_support.h"
#include "base/messages.h"
#include "proc/interface/ap_slots.h"
#include "proc/interface/ap_wrappers.h"

namespace ap = vorlan::proc::ap;

namespace {

// Fills a callback table with recording functions, hands it to the library and compares the order
// and arguments of the calls that the formatted text functions make. The record is a global
// because lambdas used as plain function pointers can't capture the fixture.
std::vector<std::string> g_calls;

void Unused() {}

template <typename Fn>
void Set(ApCallbackFunctionTableType& table, int offset, Fn fn) {
  // The cast drops the signature, so the lambda's parameters must be exactly those with which the
  // library calls this slot.
  table.slot[ApSlot(offset)] = reinterpret_cast<ApCallbackSlot>(fn);
}

class ProcWindowTexts : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    g_calls.clear();
    ApCallbackFunctionTableType table{};
    // Gives the slots without a recorder a function, so none holds a null pointer.
    for (auto& slot : table.slot) slot = &Unused;
    Set(
        table, ap::kDrawText, +[](u16 x, u16 y, const char* text) {
          g_calls.push_back("draw " + std::to_string(x) + " " + std::to_string(y) + " " + text);
        });
    Set(
        table, ap::kInfoWindowText, +[](u32 h, u16 row, u16 column, const char* text) {
          g_calls.push_back("info " + std::to_string(h) + " " + std::to_string(row) + " " +
                            std::to_string(column) + " " + text);
        });
    Set(
        table, ap::kShowStatusMessage,
        +[](const char* text) { g_calls.push_back(std::string("status ") + text); });
    Set(
        table, ap::kCloseStatusMessage, +[] { g_calls.push_back("close status"); });
    // The table is local to SetUp and gone before a test body runs, so the library has to keep its
    // own copy.
    ApCopyCallbackTable(&table);
    dl_InitLogFileName();
  }
  void TearDown() override {
    ApCopyCallbackTable(nullptr);
    LogTest::TearDown();
  }
};

TEST_F(ProcWindowTexts, FormattedTextsReachTheirWindows) {
  DrawTextPrintf(4, 100, "%s", "50%");
  // The return value is the length of the formatted text: "x=12" has 4 characters.
  EXPECT_EQ(InfoWindowPrintf(9, 1, 2, "x=%d", 12), 4);
  StatusClear();
  StatusPrintf("%s", "Storing configuration in file");
  // A new status message closes the one still shown, hence "close status" before "status done".
  // After StatusClear there is nothing to close, so the first message has no such call of its own.
  StatusPrintf("done");
  StatusClear();
  // The trace makes no host call, and its line feed is written as carriage return and line feed.
  TracePrintf("only in the log\n");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"draw 4 66 50%", "info 9 1 2 x=12", "close status",
                                               "status Storing configuration in file",
                                               "close status", "status done", "close status"}));
  EXPECT_EQ(ReadFile("VorlanProc310.log"), "09:05:03.007>  only in the log\r\n");
}

}  // namespace

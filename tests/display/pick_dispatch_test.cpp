/*
 * Drives pointer events through the pick dispatcher and checks what the handler receives and what
 * the call returns. A type is given a handler, then a pick area and repeat setting; an event is
 * then pinned to the area, filtered and passed on, and the handler's result comes back to the
 * caller. Handlers and key states outlive a call, so the fixture resets them around a test.
 */
#include "display/pick_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/flavour.h"
#include "display/display_test_support.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "platform/keys.h"

namespace {

namespace keys = vorlan::platform;

std::vector<std::string> g_seen;

// Logs the event as "buttons x y extra" and returns 1 for an abort, else 0, so a test can see the
// handler's result reach the caller.
i16 Record(i16 buttons, i16 x, i16 y, i32 extra) {
  g_seen.push_back(std::to_string(buttons) + " " + std::to_string(x) + " " + std::to_string(y) +
                   " " + std::to_string(extra));
  return buttons == kPickAbort ? 1 : 0;
}

// Sends an event from inside a handler. The outer result is 10 when the inner event is dropped
// with 0; were it dispatched, the handler would call itself without end.
i16 Reenter(i16, i16, i16, i32) {
  return static_cast<i16>(10 + SelectPointInVFS_Callback(kPickDefineLUT, 1, 1, 1, 0));
}

class PickDispatch : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ResetPickDispatch();
    g_seen.clear();
    keys::ReleaseAllKeys();
  }
  void TearDown() override {
    ResetPickDispatch();
    keys::ReleaseAllKeys();
    DisplayTest::TearDown();
  }
};

// The colour-table editor's type is tracked directly in both libraries.
TEST_F(PickDispatch, EventsReachTheHandlerPinnedToThePickArea) {
  ASSERT_TRUE(RegisterPickHandler(kPickDefineLUT, Record));
  // The area is 200 x 50 and positions count from its corner, so x 500 is held at 199, y -3 at 0
  // and y 60 at 49.
  EXPECT_EQ(SetSelectionParams(kPickDefineLUT, 1, 100, 100, 299, 149, 2), 0);
  EXPECT_EQ(SelectPointInVFS_Callback(kPickDefineLUT, 50, 20, 0, 3), 0);
  EXPECT_EQ(SelectPointInVFS_Callback(kPickDefineLUT, 500, -3, 1, -1), 0);
  // Shift turns button value 1 into 2 but leaves the abort value 4 as it is.
  keys::SetKeyDown(keys::kKeyShift, true);
  EXPECT_EQ(SelectPointInVFS_Callback(kPickDefineLUT, 10, 60, 1, 0), 0);
  EXPECT_EQ(SelectPointInVFS_Callback(kPickDefineLUT, 10, 10, 4, 0), 1);
  EXPECT_EQ(g_seen,
            (std::vector<std::string>{"0 50 20 3", "1 199 0 -1", "2 10 49 0", "4 10 10 0"}));
  // Never beyond the frame, whatever the area.
  EXPECT_EQ(SetSelectionParams(kPickDefineLUT, 1, 0, 0, 900, 900, 2), 0);
  SelectPointInVFS_Callback(kPickDefineLUT, 800, 700, 0, 0);
  EXPECT_EQ(g_seen.back(), "0 511 511 0");
}

TEST_F(PickDispatch, HeldButtonsReportOnceWithoutRepeatAndBusyEventsAreDropped) {
  ASSERT_TRUE(RegisterPickHandler(kPickDefineLUT, Record));
  // With repeat 0 the press at 6,6 is swallowed because the button is still down; the release at
  // 7,7 lets the press at 8,8 through.
  SetSelectionParams(kPickDefineLUT, 0, 0, 0, 511, 511, 2);
  SelectPointInVFS_Callback(kPickDefineLUT, 5, 5, 1, 0);
  SelectPointInVFS_Callback(kPickDefineLUT, 6, 6, 1, 0);
  SelectPointInVFS_Callback(kPickDefineLUT, 7, 7, 0, 0);
  SelectPointInVFS_Callback(kPickDefineLUT, 8, 8, 1, 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"1 5 5 0", "0 7 7 0", "1 8 8 0"}));

  // An event that arrives while one is being handled is dropped.
  ASSERT_TRUE(RegisterPickHandler(kPickDefineLUT, Reenter));
  SetSelectionParams(kPickDefineLUT, 1, 0, 0, 511, 511, 2);
  EXPECT_EQ(SelectPointInVFS_Callback(kPickDefineLUT, 1, 1, 0, 0), 10);
}

// A direct-tracking pick whose handler is not registered, and a type no
// module answers, are program errors by number.
TEST_F(PickDispatch, TypesWithoutTheirHandlerAreProgramErrors) {
  // The flavours track different types directly, so the test picks one that has no handler
  // registered in the library being built.
  const bool proc = vorlan::flavour::kCollectsPickPoints;
  const i16 type = proc ? kPickCITSDisplayXxY : kPickDriftPoint;
  SetSelectionParams(type, 1, 0, 0, 511, 511, 2);
  EXPECT_EQ(SelectPointInVFS_Callback(type, 1, 1, 1, 0), 1);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"Program error - SelectPointInVFS_Callback (" +
                                                std::to_string(type) + ")"}));
  RefusePickType(99);
  EXPECT_EQ(Errors().back(), "Program error - SelectPointInVFS_Callback (99)");
}

TEST_F(PickDispatch, RegistrationsReplaceAndRemove) {
  ASSERT_TRUE(RegisterPickHandler(kPickDefineLUT, Reenter));
  ASSERT_TRUE(RegisterPickHandler(kPickDefineLUT, Record));
  SelectPointInVFS_Callback(kPickDefineLUT, 1, 2, 0, 0);
  // One logged event shows that Record took the place of Reenter, which logs nothing.
  EXPECT_EQ(g_seen.size(), 1u);
  ASSERT_TRUE(RegisterPickHandler(kPickDefineLUT, nullptr));
  EXPECT_EQ(SelectPointInVFS_Callback(kPickDefineLUT, 1, 2, 0, 0), 1);  // refused
  EXPECT_EQ(Errors().back(), "Program error - SelectPointInVFS_Callback (17)");
  EXPECT_EQ(g_seen.size(), 1u);
  // Registers new types until one is refused; a hundred acceptances in a row would mean the table
  // has no limit.
  for (i16 type = 100; type < 200; ++type)
    if (!RegisterPickHandler(type, Record)) return;  // the table is bounded
  ADD_FAILURE() << "no bound";
}

}  // namespace

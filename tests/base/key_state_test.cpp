/*
 * Drives the key queries through simulated presses: Escape also reports a press that ended before
 * the query, while Shift reports only its present state.
 */
#include <gtest/gtest.h>

#include "base/key_state.h"
#include "platform/keys.h"
#include "platform/ui.h"

namespace {

using namespace vorlan::platform;

TEST(KeyState, EscapeCountsWhileDownAndOnceAfterAPress) {
  // Key state outlives a test, so each one starts by clearing it.
  ReleaseAllKeys();
  EXPECT_EQ(IsEscPressed(), 0);
  SetKeyDown(kKeyEscape, true);
  EXPECT_EQ(IsEscPressed(), 1);
  EXPECT_EQ(IsEscPressed(), 1);
  SetKeyDown(kKeyEscape, false);
  EXPECT_EQ(IsEscPressed(), 0);  // the press was taken by the queries above

  SetKeyDown(kKeyEscape, true);
  SetKeyDown(kKeyEscape, false);  // pressed and released between two polls
  EXPECT_EQ(IsEscPressed(), 1);
  WaitEscReleased();
  EXPECT_EQ(IsEscPressed(), 0);
}

TEST(KeyState, ShiftIgnoresPastPresses) {
  ReleaseAllKeys();
  SetKeyDown(kKeyShift, true);
  EXPECT_EQ(GetKeyDown(), 1);
  SetKeyDown(kKeyShift, false);
  EXPECT_EQ(GetKeyDown(), 0);
}

}  // namespace

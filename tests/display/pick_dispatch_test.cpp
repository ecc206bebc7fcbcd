#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display_reset.h"
#include "display/pick_dispatch.h"
#include "platform/keys.h"

namespace {

std::vector<std::string> g_seen;

i16 Record(i16 buttons, i16 x, i16 y) {
  g_seen.push_back(std::to_string(buttons) + " " + std::to_string(x) + " " + std::to_string(y));
  return buttons == 4 ? 1 : 0;
}

i16 Reenter(i16, i16, i16) {
  return static_cast<i16>(10 + DispatchPick(kPickTipPosition, 1, 1, 1));
}

class PickDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplay();
    g_seen.clear();
    vorlan::platform::ReleaseAllKeys();
  }
  void TearDown() override {
    ResetDisplay();
    vorlan::platform::ReleaseAllKeys();
  }
};

TEST_F(PickDispatch, EventsReachTheRegisteredHandlerWithinThePickArea) {
  ASSERT_TRUE(RegisterPickHandler(kPickTipPosition, Record));
  SetPickArea(100, 100, 299, 149);
  EXPECT_EQ(DispatchPick(kPickTipPosition, 50, 20, 0), 0);
  EXPECT_EQ(DispatchPick(kPickTipPosition, 500, -3, 1), 0);
  vorlan::platform::SetKeyDown(vorlan::platform::kKeyShift, true);
  EXPECT_EQ(DispatchPick(kPickTipPosition, 10, 60, 1), 0);
  EXPECT_EQ(DispatchPick(kPickTipPosition, 10, 10, 4), 1);
  EXPECT_EQ(DispatchPick(kPickZoomScanArea, 10, 10, 4), 0);  // no handler
  EXPECT_EQ(g_seen, (std::vector<std::string>{"0 50 20", "1 199 0", "2 10 49", "4 10 10"}));
  ASSERT_TRUE(RegisterPickHandler(kPickTipPosition, nullptr));
  EXPECT_EQ(DispatchPick(kPickTipPosition, 10, 10, 4), 0);
}

TEST_F(PickDispatch, HeldButtonsReportOnceWithoutRepeatAndBusyEventsAreDropped) {
  ASSERT_TRUE(RegisterPickHandler(kPickTipPosition, Record));
  ASSERT_TRUE(RegisterPickHandler(kPickDriftPoint, Reenter));
  SetPickRepeat(false);
  DispatchPick(kPickTipPosition, 5, 5, 1);
  DispatchPick(kPickTipPosition, 6, 6, 1);
  DispatchPick(kPickTipPosition, 7, 7, 0);
  DispatchPick(kPickTipPosition, 8, 8, 1);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"1 5 5", "0 7 7", "1 8 8"}));
  SetPickRepeat(true);
  EXPECT_EQ(DispatchPick(kPickDriftPoint, 1, 1, 0), 10);  // the nested event is refused
}

}  // namespace

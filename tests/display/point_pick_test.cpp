// Point collection over the displayed image, as each library answers it.
#include "point_pick_support.h"

namespace {

using namespace point_pick_test;

// An event of a collection type with no pick open runs nothing: proclib
// reports the stray event and ends the pick, scanlib (which tracks its picks
// directly) drops it.
TEST_F(PointPick, AnEventOfNoOpenCollectionRunsNothing) {
  EXPECT_EQ(Event(kPickRotationPoints, 10, 10, 1), vorlan::flavour::kCollectsPickPoints ? 1 : 0);
  EXPECT_TRUE(g_ran.empty());
  if constexpr (vorlan::flavour::kCollectsPickPoints) {
    EXPECT_EQ(Errors().back(), "Program error - SelectPointInVFS_Callback (1)");
  }
}

}  // namespace

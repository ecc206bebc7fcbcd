// proclib's background subtraction as the host's "Subtract Background"
// dialog drives it: the dialog's record read and changed, the preview
// recomputed, the levelled item made, saved and opened again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_levelling.h"

namespace {

class ProclibLevellingExports : public ProclibExports {
 protected:
  ProclibLevellingExports() : ProclibExports("proclib-levelling-exports") {}
};

TEST_F(ProclibLevellingExports, DialogLevelsAPlaneAndTheResultIsSaved) {
  Run([&] {
    ImageHeaderType* tilted = OpenImage("tilted", 64, [](int x, int y) {
      return static_cast<std::uint16_t>(1000 + 10 * x + 20 * y);
    });
    // Without an open subtraction the record is refused.
    wint_SubtBckgrndParamType p{};
    EXPECT_EQ(CALL(dl_SetSubtBckgrndParam, &p), 0);

    CALL(dl_GetSubtBckgrndParam, &p, 0);
    EXPECT_EQ(p.Method, 8);
    EXPECT_EQ(p.RangeHigh, 65535);
    EXPECT_EQ(CALL(dl_SetSubtBckgrndParam, &p), 0) << "nothing changed";
    p.Method = 8;
    p.DegreeX = 25;  // clamped to 19
    p.DegreeY = 1;
    EXPECT_EQ(CALL(dl_SetSubtBckgrndParam, &p), 2);
    wint_SubtBckgrndParamType stored{};
    CALL(dl_GetSubtBckgrndParam, &stored, 0);
    EXPECT_EQ(stored.DegreeX, 19);
    EXPECT_EQ(stored.DegreeY, 1);
    p.DegreeX = 1;
    EXPECT_EQ(CALL(dl_SetSubtBckgrndParam, &p), 2);
    CALL(dl_SubtBackUpdateImageDisplay, 3);
    EXPECT_EQ(Current(), tilted) << "the preview makes no item";

    const int items = Items();
    CALL(dl_GetSubtBckgrndParam, nullptr, 3);
    ImageHeaderType* levelled = Current();
    ASSERT_NE(levelled, tilted);
    EXPECT_EQ(Items(), items + 1);
    EXPECT_EQ(Pixels(levelled), std::vector<std::uint16_t>(64 * 64, 0));
    EXPECT_EQ(Pixels(SaveAndReopen("levelled")), std::vector<std::uint16_t>(64 * 64, 0));

    // Cancel (action 1) puts everything back: no item.
    CALL(dl_SetCurrentImagePtr, tilted);
    CALL(dl_GetSubtBckgrndParam, &p, 0);
    const int before = Items();
    CALL(dl_GetSubtBckgrndParam, nullptr, 1);
    EXPECT_EQ(Items(), before);
    EXPECT_EQ(Current(), tilted);
    EXPECT_EQ(CALL(dl_SetSubtBckgrndParam, &p), 0) << "closed";
  });
}

// The image a subtraction was opened on is closed while the dialog is
// open: the preview and the apply then show and make nothing, and the
// other items stay as they were.
TEST_F(ProclibLevellingExports, ClosingTheSourceWhileTheDialogIsOpenMakesNothing) {
  Run([&] {
    ImageHeaderType* kept =
        OpenImage("kept", 16, [](int x, int) { return static_cast<std::uint16_t>(100 * x); });
    OpenImage("closed", 32, [](int x, int y) { return static_cast<std::uint16_t>(x * y); });
    wint_SubtBckgrndParamType p{};
    CALL(dl_GetSubtBckgrndParam, &p, 0);
    host_->Ui().QueueAnswer(vorlan::platform::kIdOk);
    CALL(dl_EraseDataNext);
    ASSERT_EQ(Items(), 1);
    p.DegreeX = 2;
    (void)CALL(dl_SetSubtBckgrndParam, &p);
    CALL(dl_SubtBackUpdateImageDisplay, 3);
    CALL(dl_GetSubtBckgrndParam, nullptr, 3);
    EXPECT_EQ(Items(), 1);
    EXPECT_EQ(Current(), kept);
    EXPECT_EQ(CALL(dl_SetSubtBckgrndParam, &p), 0) << "closed";
  });
}

}  // namespace

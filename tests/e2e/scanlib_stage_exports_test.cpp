// scanlib's tip-approach and coarse-stage dialogues through the loaded
// library: the tip record clamped and kept, the stage's limits kept in their
// order, and the simulated coarse stage driven, stopped and centred.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "support/started_scanlib_run.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_stage.h"

namespace {

// The 72-byte limits record: {lower, upper} of X, Y, Z, then the travels.
struct StageLimits {
  double limit[6];
  double travel[3];
};
static_assert(sizeof(StageLimits) == 72);

class ScanlibStageExports : public StartedScanlibTest {
 protected:
  ScanlibStageExports() : StartedScanlibTest("scanlib-stage") {}
  auto* Limits(StageLimits& l) { return reinterpret_cast<wint_CoarseStageAdvParamType*>(&l); }
  wint_CoarseStageParamType Poll(std::int16_t stop = 0) {
    wint_CoarseStageParamType r{};
    last_poll_ = CALL(dl_GetCoarseStageParam, &r, stop);
    return r;
  }
  std::int16_t last_poll_ = 0;
};

TEST_F(ScanlibStageExports, TipRecordIsClampedAndKept) {
  RunStarted([&] {
    wint_TipParamType tip{};
    CALL(dl_GetTipParam, &tip);
    EXPECT_EQ(tip.startApproach, 0);
    tip.tipBias = 25.0;  // beyond the output
    tip.step1Speed = 4;
    tip.step2Speed = 2;
    tip.approachZOffset = 1000.0;
    tip.approachKind = 0;
    tip.filterCode = 7;
    const auto before = Controller().Registers();
    tip.hold = 1;
    CALL(dl_SetTipParam, &tip);
    EXPECT_NE(Controller().Registers(), before) << "the hold reaches the controller";
    wint_TipParamType back{};
    CALL(dl_GetTipParam, &back);
    EXPECT_DOUBLE_EQ(back.tipBias, 10.0);
    EXPECT_EQ(back.step1Speed, 4u);
    EXPECT_EQ(back.step2Speed, 2u);
    EXPECT_EQ(back.approachKind, 0);
    EXPECT_EQ(back.filterCode, 7);
    EXPECT_EQ(back.hold, 1);
    EXPECT_GT(back.approachZOffset, 0.0);
    EXPECT_LT(back.approachZOffset, 1000.0) << "within the piezo voltage";
    EXPECT_DOUBLE_EQ(tip.approachZOffset, back.approachZOffset) << "written back";
  });
}

TEST_F(ScanlibStageExports, CoarseStageIsDrivenStoppedAndCentred) {
  RunStarted([&] {
    StageLimits limits{{-4, 4, -3, 3, -2, 2}, {5, 5, 5}};
    CALL(dl_SetCoarseStageAdvParam, Limits(limits));
    StageLimits shown{};
    CALL(dl_GetCoarseStageAdvParam, Limits(shown));
    EXPECT_EQ(shown.limit[0], 4.0) << "X's pair upper first, as the dialogue shows it";
    EXPECT_EQ(shown.limit[1], -4.0);
    EXPECT_EQ(shown.limit[2], -3.0);
    CALL(dl_SetCoarseStageAdvParam, Limits(shown));
    StageLimits again{};
    CALL(dl_GetCoarseStageAdvParam, Limits(again));
    EXPECT_EQ(again.limit[0], 4.0) << "the stored order restored";
    EXPECT_DOUBLE_EQ(CALL(dl_CoarseStage_V2mm, 4.0, 0), 2.5);

    // The scan module runs the simulated stage. This instrument drives Z
    // only: X and Y stay stopped whatever the record asks.
    wint_SPMParamInitType opened{};
    ASSERT_EQ(CALL(dl_SPMParamInitialise, &opened), 0);
    wint_CoarseStageParamType drive = Poll();
    ASSERT_EQ(drive.zOnly, 1);
    const double z0 = drive.position[2];
    drive.drive[0] = 3;
    drive.drive[1] = 3;
    drive.drive[2] = 3;
    drive.speed = 4;
    CALL(dl_SetCoarseStageParam, &drive);
    CALL(dl_CoarseStage, 1);
    for (int i = 0; i < 5; ++i) {
      clock_->AdvanceMs(100);
      Poll();
    }
    // The simulated stage integrates on its own thread: wait (bounded) for
    // its next pass to see the time that passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Poll().position[2] == z0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const wint_CoarseStageParamType moving = Poll();
    EXPECT_GT(moving.position[2], z0) << "Z moved up";
    EXPECT_EQ(moving.drive[0], 1);
    EXPECT_EQ(moving.drive[1], 1);
    EXPECT_EQ(moving.speed, 4);
    EXPECT_EQ(moving.drive[2], 3) << "Z kept driving up";
    CALL(dl_CoarseStage, 0);
    const double stopped = Poll().position[2];
    for (int i = 0; i < 5; ++i) {
      clock_->AdvanceMs(100);
      Poll();
    }
    EXPECT_EQ(Poll().position[2], stopped) << "stopped";
    EXPECT_EQ(Poll().drive[2], 1) << "every drive stopped";

    // Centring: X and Y have nothing to do here, so it ends at the next poll.
    CALL(dl_pb_CoarseStageCentre);
    clock_->AdvanceMs(100);
    Poll();
    EXPECT_EQ(last_poll_, 0) << "the centring ended";
    EXPECT_EQ(Poll().position[2], stopped) << "Z is not centred";
  });
}

}  // namespace

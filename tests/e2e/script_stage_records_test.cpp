// A host script sets the tip-approach and coarse-stage records as the
// host's dialogues do: the library clamps and keeps them, and the stage's
// limits are in the device settings once the administrator's device
// dialogue stores them.
#include <gtest/gtest.h>

#include <string>

#include "host/script_runner.h"
#include "platform/profile.h"
#include "support/host_run.h"
#include "vorlan/scanlib_stage.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::ScriptRunner;
namespace profile = vorlan::platform::profile;

// The device setting "Coarse Stage Advanced" as stored: pairs lower first.
struct StageLimits {
  // One row per axis, X then Y then Z. The script's record has the same six limits as a flat
  // array, so limit[2] and limit[3] are the pair of row 1.
  double limit[3][2];
  double travel[3];
};
// Nine doubles without padding, 9 * 8 = 72 bytes. ReadStruct is given this size, so a changed
// member would no longer fit the stored setting.
static_assert(sizeof(StageLimits) == 72);

class ScriptStageRecords : public HostRunTest<Flavour::kScan> {
 protected:
  ScriptStageRecords() : HostRunTest("script-stage") {}
};

TEST_F(ScriptStageRecords, TipAndCoarseStageRecordsAreClampedKeptAndSaved) {
  Run([&] {
    ScriptRunner runner(*host_, nullptr);
    // An ASSERT that fails in here returns from the lambda only, so the checks after Run are still
    // reached.
    ASSERT_TRUE(runner.RunText(
        "stage.vhs",
        "answer box ok when \"Exit program\"\n"
        "start scanlib options \"/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM \" user Admin\n"
        "set scanlib Tip tipBias=2.5 step1Speed=2 step2Speed=8 approachZOffset=1e9\n"
        "set scanlib CoarseStageAdv limit[0]=4 limit[1]=-4 limit[2]=3 limit[3]=-3 "
        "limit[4]=-2 limit[5]=2 travel[0]=5 travel[1]=6 travel[2]=7\n"
        "set scanlib CoarseStage speed=3\n"))
        << runner.Error();

    // The records are read back through the library's own exports, so the values seen are those it
    // kept, not those the script asked for. Only the bounds of approachZOffset are checked,
    // because 1e9 is there to be clamped.
    wint_TipParamType tip{};
    Export<decltype(&dl_GetTipParam)>("dl_GetTipParam")(&tip);
    EXPECT_DOUBLE_EQ(tip.tipBias, 2.5);
    EXPECT_EQ(tip.step1Speed, 2u);
    EXPECT_EQ(tip.step2Speed, 8u);
    EXPECT_GT(tip.approachZOffset, 0.0);
    EXPECT_LT(tip.approachZOffset, 1e9) << "kept within the piezo voltage";

    wint_CoarseStageParamType stage{};
    ASSERT_EQ(Export<decltype(&dl_GetCoarseStageParam)>("dl_GetCoarseStageParam")(&stage, 0), 0);
    EXPECT_EQ(stage.speed, 3u);
    // The limits -4 and 4 span 8 V and the travel is 5 mm, so 4 / 8 * 5 = 2.5. These numbers have
    // exact binary forms, which allows the plain comparison.
    EXPECT_EQ(Export<decltype(&dl_CoarseStage_V2mm)>("dl_CoarseStage_V2mm")(4.0, 0), 2.5)
        << "4 V of X's 8 V span over its 5 mm";

    // The device dialogue's OK stores the device settings.
    Export<void (*)()>("dl_StoreDeviceConfiguration2Disk")();
    ScriptRunner finisher(*host_, nullptr);
    ASSERT_TRUE(finisher.RunText("finish.vhs", "finish scanlib\n")) << finisher.Error();
  });

  StageLimits saved{};
  ASSERT_TRUE(profile::ReadStruct((home_ / "INIT" / "VorlanDeviceSetting700.ini").string(),
                                  "Calibration", "Coarse Stage Advanced", &saved, sizeof saved));
  // The script gives X and Y their upper limit first and Z its lower one first; all three are
  // expected lower first.
  const StageLimits expected{{{-4, 4}, {-3, 3}, {-2, 2}}, {5, 6, 7}};
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(saved.limit[axis][0], expected.limit[axis][0]) << axis;
    EXPECT_EQ(saved.limit[axis][1], expected.limit[axis][1]) << axis;
    EXPECT_EQ(saved.travel[axis], expected.travel[axis]) << axis;
  }
}

TEST_F(ScriptStageRecords, AFieldTheRecordsDoNotOfferIsRefused) {
  Run([&] {
    ScriptRunner runner(*host_, nullptr);
    EXPECT_FALSE(runner.RunText("bad.vhs", "set scanlib CoarseStage position[0]=1\n"));
    EXPECT_NE(runner.Error().find("CoarseStage has no field \"position\" a script may set"),
              std::string::npos)
        << runner.Error();
    // Three axes of two limits take the indices 0 to 5, so 6 is the first one past the end.
    EXPECT_FALSE(runner.RunText("bad.vhs", "set scanlib CoarseStageAdv limit[6]=1\n"));
    EXPECT_NE(runner.Error().find("limit needs an index 0 to 5"), std::string::npos)
        << runner.Error();
  });
}

}  // namespace

// The live parameter sliders as the host drives them: each button hands the
// host a slider record (range, value, texts, steps, id), and each movement
// the host reports changes the controller, the lock-in or the ADC set; the
// scan-area buttons; the bias clean pulse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/data_sources.h"
#include "geometry_test_support.h"
#include "scan/engine/live_sliders.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/lockin/lockin_commands.h"
#include "scan/lockin/lockin_params.h"
#include "vorlan/scanlib_live.h"

namespace {

namespace ap = vorlan::scan::ap;

// The tests stand in for the host at both ends of the slider interface. Callbacks placed in the ap
// table copy every slider record the engine opens into g_shown, and Last() reads the newest.
// Movements are then played back by calling the dl_..._Callback functions with a slider id, a
// final flag and the new values. The outcome is read from the stm_ and lia_ getters, qvSTM, the
// ADC channels and the error list. A button must have opened a slider before Last() is used.
struct Shown {
  u16 id = 0;
  std::vector<SliderBlock> blocks;
  f32 angle = 0.0f;
};
// It lives at namespace scope because the callbacks are plain function pointers and cannot capture
// the fixture.
std::vector<Shown> g_shown;

// The callback receives an untyped pointer, so the record is copied out by its bytes during the
// call and the tests need not rely on the engine's block staying unchanged.
SliderBlock Copy(void* block) {
  SliderBlock b;
  std::memcpy(&b, block, sizeof b);
  return b;
}

class LiveSlidersTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    ResetLiveSliders();
    g_shown.clear();
    // Value initialisation leaves every slot not filled below null.
    ApCallbackFunctionTableType t{};
    auto one = +[](void* b, u16 id) { g_shown.push_back({id, {Copy(b)}}); };
    // All slots share one pointer type, so the cast hides the real signature. A lambda's
    // parameters must match what the engine passes for that slot, since the compiler can no longer
    // check it.
    t.slot[ApSlot(ap::kCreateSlider)] = reinterpret_cast<ApCallbackSlot>(one);
    t.slot[ApSlot(ap::kCreateSlider2)] = reinterpret_cast<ApCallbackSlot>(one);
    t.slot[ApSlot(ap::kCreateSliderPair)] =
        reinterpret_cast<ApCallbackSlot>(+[](void* a, void* b, u16 id, u16) {
          g_shown.push_back({id, {Copy(a), Copy(b)}});
        });
    t.slot[ApSlot(ap::kCreateOffsetSliders)] = reinterpret_cast<ApCallbackSlot>(
        +[](void* a, void* b, void* c, void* d, i32, f32 angle, u16 id) {
          // The four blocks keep the order of the arguments, which the scan-area test relies on:
          // index 0 is the X offset and index 2 the Y offset.
          g_shown.push_back({id, {Copy(a), Copy(b), Copy(c), Copy(d)}, angle});
        });
    ApCopyCallbackTable(&t);
  }
  // Slider state is cleared before the base fixture is taken down, the reverse of the order in
  // SetUp.
  void TearDown() override {
    ResetLiveSliders();
    GeometryTest::TearDown();
  }
  // Calling this while g_shown is empty is undefined, so tests first check that the button call
  // succeeded.
  static const Shown& Last() { return g_shown.back(); }
};

TEST_F(LiveSlidersTest, BiasSliderInHighBiasModeRunsTo200VAndAReportAddsTheOffset) {
  stm_setHighBias(1);
  stm_setBiasOffset(100);
  ASSERT_EQ(dl_pb_BiasSample(), 0);
  const SliderBlock& b = Last().blocks[0];
  EXPECT_EQ(Last().id, 115);
  EXPECT_FLOAT_EQ(b.minimum, -200.0f);
  EXPECT_FLOAT_EQ(b.maximum, 200.0f);
  EXPECT_FLOAT_EQ(b.smallStep, 0.1f);
  EXPECT_FLOAT_EQ(b.largeStep, 2.0f);
  EXPECT_STREQ(b.caption, "Set Bias/V");
  EXPECT_STREQ(b.minimumText, "-200 V");
  EXPECT_EQ(b.enabled, 1);
  EXPECT_EQ(dl_Horz_Scroll_Bar1_Callback(115, 0, 50.0f), 0);
  // In high bias mode 50 V on the slider is a setting of 2500, a factor of 50 per volt instead of
  // 1000; the bias offset of 100 is then added.
  EXPECT_EQ(stm_getbias(), 2500 + 100);
}

TEST_F(LiveSlidersTest, MovingTheBiasOffsetMovesEveryBiasClampedAt10V) {
  stm_setbias_check(1000);
  SetBackBias(9950);
  stm_setBias2(-200);
  stm_setBiasOffset(0);
  // The report is in volts: 0.1 becomes an offset of 100, and each bias shifts by the change from
  // the old offset of 0. The back bias would reach 10050 and stops at 10000.
  EXPECT_EQ(dl_Horz_Scroll_Bar1_Callback(118, 0, 0.1f), 0);
  EXPECT_EQ(stm_getBiasOffset(), 100);
  EXPECT_EQ(stm_getbias(), 1100);
  EXPECT_EQ(stm_getBackBias(), 10000);
  EXPECT_EQ(stm_getBias2(), -100);
}

TEST_F(LiveSlidersTest, UnknownIdsAreReportedAndChangeNothing) {
  const i32 bias = stm_getbias();
  EXPECT_EQ(dl_Horz_Scroll_Bar1_Callback(112, 3, 1.5f), 0);
  EXPECT_EQ(dl_Horz_Scroll_Bar1_Callback(117, 0, 1.0f), 0);
  // For an unknown id the one-value callback returns 0 while the callbacks with more values return
  // 1.
  EXPECT_EQ(dl_Horz_Scroll_Bar2_Callback(205, 0, 1.0f, 2.0f), 1);
  EXPECT_EQ(dl_Horz_Vert_Scroll_Bar1_Callback(303, 0, 1, 2, 3, 4), 1);
  EXPECT_EQ(dl_Horz2_Vert_Scroll_Bar1_Callback(401, 0, 1, 2, 3, 4, 5), 1);
  EXPECT_EQ(stm_getbias(), bias);
  const std::vector<std::string> errors = Errors();
  // Each of the five calls adds one report, in call order, so index 0 is the first call and index
  // 4 the last.
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_NE(errors[0].find("dl_Horz_Scroll_Bar1_Callback (112,3,1.500000)"), std::string::npos);
  EXPECT_NE(errors[4].find("dl_Horz2_Vert_Scroll_Bar1_Callback (401,0,"), std::string::npos);
}

TEST_F(LiveSlidersTest, LockInButtonsCheckTheNumberAndOpenTheSliderOfThatLockIn) {
  LIAOptions.lockIn[1].offset1 = 0.25;
  LIAOptions.lockIn[1].offset2 = -0.5;
  ASSERT_EQ(dl_pb_LockInAmp_OffsetCh2(1), 0);
  EXPECT_EQ(Last().id, 105);
  EXPECT_FLOAT_EQ(Last().blocks[0].value, -50.0f) << "channel 2's offset, in percent";
  EXPECT_STREQ(Last().blocks[0].maximumText, "100%");
  ASSERT_EQ(dl_pb_LockInAmp_OscLevel(7), 0);
  // Number 7 names no lock-in. The call reports it, goes on with lock-in 0 and still returns 0, so
  // the slider opens all the same.
  EXPECT_EQ(Last().id, 110) << "lock-in 0 after the report";
  ASSERT_FALSE(Errors().empty());
  EXPECT_NE(Errors().back().find("dl_pb_LockInAmp_OscLevel LockInAmpN = 7"), std::string::npos);
}

TEST_F(LiveSlidersTest, RefPhase90WrapsPast180) {
  (void)lia_setRefPhase(0, 135.0);
  dl_pb_LockInAmp_RefPhase_90(0);
  // 135 + 90 = 225 lies past 180, so a full turn is taken off: 225 - 360 = -135.
  EXPECT_DOUBLE_EQ(lia_getRefPhase(0, 0), -135.0);
}

TEST_F(LiveSlidersTest, TwoAndFiveValueReportsSetAndKeepTheirValues) {
  EXPECT_EQ(dl_Horz_Scroll_Bar2_Callback(203, 0, 1.5f, -2.5f), 0);
  EXPECT_DOUBLE_EQ(stm_getTiltX(), 1.5);
  EXPECT_DOUBLE_EQ(qvSTM.tiltY, -2.5);
  stm_setScanSize(1000.0);
  EXPECT_EQ(dl_Horz2_Vert_Scroll_Bar1_Callback(400, 0, -20.0f, 30.0f, 45.0f, 500.0f, 0.0f), 0);
  // The first value of the report is the Y offset and the second the X offset, so -20 and 30
  // arrive in the opposite order to the block captions.
  EXPECT_NEAR(stm_getXOffset(), 30.0, 1e-6);
  EXPECT_NEAR(stm_getYOffset(), -20.0, 1e-6);
  EXPECT_EQ(stm_getScanAngle(), 45);
  EXPECT_DOUBLE_EQ(qvSTM.scanAngle, 45.0);
  // qvSTM keeps its own copy of each value, which must agree with the controller after a report.
  EXPECT_DOUBLE_EQ(qvSTM.xOffset, stm_getXOffset());
}

TEST_F(LiveSlidersTest, ScanAreaButtonOpensFourBlocksWithTheOffsetFlagOfTheDialogue) {
  stm_setScanAngle(30.0);
  ParamDialogue.ActiveDialogue = 4;
  ASSERT_EQ(dl_pb_ScanArea(), 0);
  ASSERT_EQ(Last().blocks.size(), 4u);
  EXPECT_EQ(Last().id, 400);
  EXPECT_STREQ(Last().blocks[0].caption, "X offset/nm");
  EXPECT_STREQ(Last().blocks[2].caption, "Y offset/nm");
  // With dialogue 4 active the offset block carries 3 instead of the plain 1; the block after it
  // stays at 1.
  EXPECT_EQ(Last().blocks[0].enabled, 3);
  EXPECT_EQ(Last().blocks[1].enabled, 1);
  // The host receives the angle with its sign reversed, while an angle it reports back, as in the
  // five-value test, is stored unchanged.
  EXPECT_FLOAT_EQ(Last().angle, -30.0f);
  ParamDialogue.ActiveDialogue = 16;
  dl_pb_ScanArea();
  // Dialogue 16 is not one the button knows: the flag falls back to 1 and the number is reported,
  // yet the sliders still open.
  EXPECT_EQ(Last().blocks[0].enabled, 1);
  ASSERT_FALSE(Errors().empty());
  EXPECT_NE(Errors().back().find("ShiftPicture 16"), std::string::npos);
}

TEST_F(LiveSlidersTest, SetPointSliderIsOpenUntilItsFinalReport) {
  StageMode = kStageSTM;
  ASSERT_EQ(dl_pb_FeedbackSet(), 0);
  EXPECT_STREQ(Last().blocks[0].caption, "Current/nA");
  EXPECT_TRUE(SetPointSliderActive());
  // The second argument is 0 while the slider is moving and 1 in its last report. Movements
  // already update qvSTM.current, but only the last report ends the active state.
  dl_Horz_Scroll_Bar1_Callback(114, 0, 0.5f);
  EXPECT_TRUE(SetPointSliderActive());
  EXPECT_DOUBLE_EQ(qvSTM.current, 0.5);
  dl_Horz_Scroll_Bar1_Callback(114, 1, 0.6f);
  EXPECT_FALSE(SetPointSliderActive());
  EXPECT_NEAR(stm_getCurrent(), 0.6, 1e-6);
}

TEST_F(LiveSlidersTest, BiasCleanSwitchesToTheSecondBiasAndBackOnce) {
  stm_setbias_check(1500);
  stm_setBias2(-3000);
  EXPECT_EQ(dl_pb_BiasClean(1), 1);
  EXPECT_EQ(stm_getbias(), -3000);
  // Saving again here would store -3000, the cleaning bias itself, and switching off could no
  // longer return to 1500.
  EXPECT_EQ(dl_pb_BiasClean(1), 1) << "a second switch-on keeps the first saved bias";
  EXPECT_EQ(dl_pb_BiasClean(0), 0);
  EXPECT_EQ(stm_getbias(), 1500);
  EXPECT_EQ(dl_pb_BiasClean(0), 0) << "nothing saved: nothing restored";
  EXPECT_EQ(stm_getbias(), 1500);
}

TEST_F(LiveSlidersTest, AdcOffsetSliderMovesTheChosenSourcesOffset) {
  ASSERT_EQ(dl_pb_SPMParamSource(1), 0);
  EXPECT_EQ(Last().id, 120);
  dl_Horz_Scroll_Bar1_Callback(120, 0, -12.0f);
  // The report carries no source number, so the offset goes to the source picked by the button
  // call above; 0.25 is stored as 250.
  dl_Horz_Scroll_Bar1_Callback(119, 0, 0.25f);
  EXPECT_EQ(ADCChannels.GetOffset(src::kTopography), 250);
}

}  // namespace

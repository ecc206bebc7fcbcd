// The calibration, cantilever, tip and coarse-stage exports as the host's
// dialogues call them, and the approach they start: clamping of hostile
// values, the stored cantilever record, the simulated stage stopping at its
// limits, and the approach stopping at the threshold or its step limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "base/user_settings.h"
#include "geometry_test_support.h"
#include "platform/daq_board.h"
#include "platform/tone.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/settings_store.h"
#include "scan/hardware/sim_coarse_stage.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/hardware/stored_blocks.h"
#include "scan/interface/calibration_exports.h"
#include "scan/interface/cantilever_exports.h"
#include "scan/interface/coarse_stage_exports.h"
#include "scan/procedures/tip_approach.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_stage.h"

namespace {

// Host-style records go through the dl_ setters, and the outcome is read back from the record
// itself, which the setters clamp in place, from the matching getter, and from the globals or
// simulated registers behind them. That state is process-wide, so the fixture resets it around the
// tests. Approach tests set a simulated Z voltage and then call CheckApproachCurrent until it
// reports an end. Stage tests set limits, start the background thread, then poll while advancing
// the simulated clock and sleeping in real time.
constexpr f64 kNaN = std::numeric_limits<f64>::quiet_NaN();

class StageExportsTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    // The admin name is set before SetUserID runs; the poll test later expects adminState 1 from
    // it.
    SetUserName("Admin");
    SetUserID();
    ResetTipApproach();
    ResetCoarseStageExports();
    ResetMaintenanceCalibration();
    CoarseMoveRunning = 0;
    SoftStageReset();
    CoarseStageAdvParam = {};
    ParamDialogue.ActiveDialogue = 2;
    saved_flags_ = OptionFlag;
    // Type 0 is the Z-only stage; tests that drive X or Y switch to 1 themselves. TearDown
    // restores the saved flags.
    OptionFlag.SPMType = 0;
    stm_setCoarseZMode(0, stm_getCoarseType());
    vorlan::platform::ClearToneJournal();
  }
  // The Z signal the approach reads, in volts.
  static void TopographyVolts(f64 volts) {
    // The lambda captures volts by value because the board keeps calling it after this function
    // has returned.
    vorlan::platform::DaqSimSetInput(static_cast<u32>(CADCChannel::Source2Channel(1)),
                                     [volts](std::uint64_t) { return volts; });
  }
  void TearDown() override {
    // The stage thread stops first, so it is not running while the limits and flags below are
    // reset.
    StopSoftScanThread();
    IntCsFlag = 0;
    ParamDialogue.Reset();
    OptionFlag = saved_flags_;
    CoarseStageAdvParam = {};
    // Clearing the global alone does not pass the limits on; this call hands the zeroed set to the
    // simulated stage.
    SoftStageSetLimits(CoarseStageAdvParam);
    CoarseMoveRunning = 0;
    stm_setCoarseZMode(0, stm_getCoarseType());
    ResetCoarseStageExports();
    ResetMaintenanceCalibration();
    GeometryTest::TearDown();
  }
  OptionflagType saved_flags_{};
  // Counts matching lines in the whole log, so an expected 1 also shows that the error was not
  // reported twice.
  std::size_t Errors(const std::string& text) const {
    return LinesWith(ReadFile("VorlanScan700.log"), text).size();
  }
  static wint_TipParamType Tip() {
    wint_TipParamType t{};
    dl_GetTipParam(&t);
    return t;
  }
};

TEST_F(StageExportsTest, DistanceAdjustmentFactorsStayWithin0To2) {
  wint_DistAdjType r{};
  // Covers both sides of the range and both signs of NaN: -1 and NaN become 0, 3 and 1e300 become
  // 2, and the bounds 0 and 2 pass unchanged.
  const f64 in[8] = {-1.0, 0.5, 3.0, kNaN, 0.0, 2.0, -kNaN, 1e300};
  const f64 out[8] = {0.0, 0.5, 2.0, 0.0, 0.0, 2.0, 0.0, 2.0};
  std::memcpy(r.factor, in, sizeof in);
  r.meshFlag = 1;
  EXPECT_EQ(dl_SetSPMCalDistAdjParam(&r), 0);
  wint_DistAdjType back{};
  EXPECT_EQ(dl_GetSPMCalDistAdjParam(&back, 1), 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(r.factor[i], out[i]) << i;
    EXPECT_EQ(back.factor[i], out[i]) << i;
  }
  EXPECT_EQ(back.meshFlag, 1);
}

TEST_F(StageExportsTest, MaintenanceSetsDriveTheirPatternsAndAnUnknownSetBecomes1) {
  wint_SPMCalMaintenanceType r{5, 1, 1};
  Sim().ClearJournal();
  EXPECT_EQ(dl_SetSPMCalMaintenanceParam(&r), 0);
  EXPECT_EQ(Sim16(24), 0) << "mode 5: the cos registers get 0";
  EXPECT_EQ(Sim16(28), 16384);

  // The first value is the test position and the last the active set. Set 7 does not exist, so it
  // is logged and replaced by 1 while position 2 is kept.
  r = {2, 3, 7};
  EXPECT_EQ(dl_SetSPMCalMaintenanceParam(&r), 0);
  EXPECT_EQ(r.activeSet, 1);
  EXPECT_EQ(Errors("dl_SetSPMCalMaintenanceParam 7"), 1u);
  wint_SPMCalMaintenanceType got{};
  EXPECT_FALSE(MaintenanceCalibrationOn());
  // The second argument works as a switch as well as a query: -1 turns maintenance calibration on
  // and 1 turns it off again.
  dl_GetSPMCalMaintenanceParam(&got, -1);
  EXPECT_TRUE(MaintenanceCalibrationOn());
  EXPECT_EQ(got.testPosition1, 2);
  EXPECT_EQ(got.activeSet, 1);
  EXPECT_EQ(Sim16(24), 32768) << "switching on applies set 1's position 2";
  dl_GetSPMCalMaintenanceParam(&got, 1);
  EXPECT_FALSE(MaintenanceCalibrationOn());
}

TEST_F(StageExportsTest, CantileverDefaultsStoredRecordAndScannerCopies) {
  wint_CantileverParamType c{};
  dl_GetCantiParam(&c);
  EXPECT_STREQ(c.name, "No Name");
  EXPECT_EQ(c.springConstant, 1.0);
  EXPECT_EQ(c.zeroDeflectionVoltage, 2.0);
  EXPECT_EQ(c.frictionFactor1, 1e-6);
  EXPECT_EQ(c.frictionDivisor, 40.0);
  EXPECT_EQ(c.fmdOrigin, -8.0);
  // The default friction divisor depends on the microscope type: 40 for type 0, 27.8 for type 1.
  OptionFlag.SPMType = 1;
  dl_SetDefaultCantiParam(&c);
  EXPECT_EQ(c.frictionDivisor, 27.8);

  std::memset(c.name, 'x', sizeof c.name);  // no terminator from the host
  c.springConstant = 3.5;
  c.rmsCalValid = 1;
  c.rmsSensitivity = 12.0;
  c.autotune.pllRange = 7;
  dl_SetCantiParam(&c);
  // One cantilever serves all scanner calibrations, so its spring constant and RMS sensitivity
  // must reach every entry.
  for (const wint_SPMCalType& cal : SPMCalParam) {
    EXPECT_EQ(cal.springConstant, 3.5);
    EXPECT_EQ(cal.rmsSensitivity, 12.0);
  }
  EXPECT_EQ(AutotuneSetting.pllRange, 7);
  wint_CantileverParamType back{};
  dl_GetCantiParam(&back);
  // The last byte of the name gives way to a terminator, which leaves one character less than the
  // array holds.
  EXPECT_EQ(std::strlen(back.name), sizeof back.name - 1);
  EXPECT_EQ(back.springConstant, 3.5);
  EXPECT_EQ(back.autotune.pllRange, 7);

  // A stored block of another size is no cantilever record: the defaults.
  const char shorter[100] = "short";
  ASSERT_TRUE(SaveSettingStruct(0, kCantileverSetting, shorter, sizeof shorter));
  dl_GetCantiParam(&back);
  EXPECT_STREQ(back.name, "No Name");
}

TEST_F(StageExportsTest, TipSettingsAreClampedAndKeptForTheApproach) {
  wint_TipParamType t = Tip();
  EXPECT_EQ(t.startApproach, 0);
  EXPECT_EQ(t.stateWords[0], 3u);
  EXPECT_EQ(t.approachKind, 0);
  EXPECT_STREQ(t.unit, "Current/nA");
  t.filterCode = 99;  // not a filter index: 1.0, reported
  // Bias is limited to 10 V, so 25 reads back as 10.
  t.tipBias = 25.0;
  t.approachZOffset = 500.0;
  t.step1Speed = 8;
  t.step2Speed = 3;  // not a speed: reported, code 0
  t.approachWord = 12;
  t.approachKind = 1;
  dl_SetTipParam(&t);
  EXPECT_EQ(t.approachZOffset, 200.0) << "the piezo voltage bounds the threshold";
  EXPECT_EQ(Errors("Wint2FBFilter 99"), 1u);
  EXPECT_EQ(Errors("stm_setStep2ApproachSpeed 3"), 1u);
  const wint_TipParamType back = Tip();
  EXPECT_EQ(back.tipBias, 10.0);
  EXPECT_EQ(back.approachZOffset, 200.0);
  EXPECT_EQ(back.step1Speed, 8u);
  // Speed code 0 reads back as speed 1, so the rejected 3 ends up as the slowest setting, not as
  // 0.
  EXPECT_EQ(back.step2Speed, 1u);
  EXPECT_EQ(back.filterCode, FBFilter2Wint(1.0));
  EXPECT_EQ(back.approachWord, 12);
  EXPECT_EQ(qvSTM.approachKind, 1u);

  t.tipBias = kNaN;  // keeps the present bias
  t.approachZOffset = -kNaN;
  dl_SetTipParam(&t);
  EXPECT_EQ(Tip().tipBias, 10.0);
  EXPECT_EQ(t.approachZOffset, 200.0);

  EXPECT_EQ(dl_CheckZOffsetValue(-3.0), 0.0);
  // This export works in length, not volts: its top is 200 V times the Z sensitivity, so a
  // sensitivity of 2 would give 400. Negative values and NaN give 0.
  EXPECT_EQ(dl_CheckZOffsetValue(1e9), 200.0 * SPMCalParam[0].zSensitivity);
  EXPECT_EQ(dl_CheckZOffsetValue(kNaN), 0.0);
}

TEST_F(StageExportsTest, ApproachSwapsFeedbackAndStopsAtTheThreshold) {
  // Hold, 500 mV and gain 16 stand for the scan's own feedback. They differ from the approach
  // values so that both the swap and the restoration show.
  stm_setHold(1);
  stm_setbias_check(500);
  stm_setLoopGain(16);
  wint_TipParamType t = Tip();
  t.tipBias = 2.0;
  t.approachWord = 4;
  t.approachKind = 1;
  // The threshold is a share of the 200 V piezo range mapped onto a 10 V signal: 100 / 200 * 10 =
  // 5 V.
  t.approachZOffset = 100.0;  // of 200 V: 5 V
  t.startApproach = 1;
  // The signal is put far below the threshold before the start, so the approach cannot end at
  // once.
  TopographyVolts(-10.0);
  dl_SetTipParam(&t);
  ASSERT_TRUE(ApproachRunning());
  EXPECT_EQ(stm_getHold(), 0);
  // The tip bias is given in volts but read back in millivolts: 2.0 becomes 2000.
  EXPECT_EQ(stm_getbias(), 2000);
  EXPECT_EQ(getLoopGain(), 4u);

  TopographyVolts(4.9);
  EXPECT_FALSE(CheckApproachCurrent());
  EXPECT_TRUE(ApproachRunning());
  // Reaching the threshold exactly is enough; 4.9 V above was not.
  TopographyVolts(5.0);
  EXPECT_TRUE(CheckApproachCurrent());
  EXPECT_FALSE(ApproachRunning());
  EXPECT_TRUE(GetApproachedFlag());
  EXPECT_EQ(stm_getbias(), 500) << "the scan's feedback is back";
  EXPECT_EQ(getLoopGain(), 16u);
  const auto tones = vorlan::platform::ToneJournal();
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].hz, 1000u);
  EXPECT_EQ(tones[0].ms, 1000u);
}

TEST_F(StageExportsTest, AnApproachThatNeverArrivesStopsAtItsStepLimit) {
  qvSTM.approachZOffset = 100.0;
  qvSTM.approachKind = 1;
  TopographyVolts(4.9);
  stm_setbias_check(700);
  TipApproach(1, 1);
  // Starts at 1 because the call that ends the loop is not counted by the increment: an end on the
  // third call gives two increments and 3 looks.
  u32 looks = 1;
  while (!CheckApproachCurrent()) ++looks;
  EXPECT_EQ(looks, kApproachStepLimit);
  EXPECT_FALSE(ApproachRunning());
  // CheckApproachCurrent returns true for either ending; only this flag tells an arrival from a
  // spent step limit.
  EXPECT_FALSE(GetApproachedFlag());
  EXPECT_EQ(stm_getbias(), 700);
  EXPECT_TRUE(vorlan::platform::ToneJournal().empty());
}

TEST_F(StageExportsTest, AdvancedLimitsShowXUpperFirstAndAreKeptOrdered) {
  wint_CoarseStageAdvParamType adv{};
  // The host gives X upper limit first and Y lower limit first. Storage is lower first for both,
  // so X is swapped on the way in and again on the way out.
  adv.limit[0][0] = 4.0, adv.limit[0][1] = -4.0;
  adv.limit[1][0] = -3.0, adv.limit[1][1] = 3.0;
  adv.limit[2][0] = kNaN, adv.limit[2][1] = 1.0;
  adv.travel[0] = adv.travel[1] = adv.travel[2] = 8.0;
  dl_SetCoarseStageAdvParam(&adv);
  EXPECT_EQ(CoarseStageAdvParam.limit[0][0], -4.0);
  EXPECT_EQ(CoarseStageAdvParam.limit[0][1], 4.0);
  wint_CoarseStageAdvParamType shown{};
  dl_GetCoarseStageAdvParam(&shown);
  EXPECT_EQ(shown.limit[0][0], 4.0);
  EXPECT_EQ(shown.limit[0][1], -4.0);
  // Feeding the shown record back must not flip X, as a dialogue that is opened and confirmed
  // unchanged does just this.
  dl_SetCoarseStageAdvParam(&shown);
  EXPECT_EQ(CoarseStageAdvParam.limit[0][0], -4.0);

  // Volts scale by travel over span: Y spans -3 to 3, so 2 V is 2 / 6 * 8, about 2.67 mm.
  EXPECT_DOUBLE_EQ(dl_CoarseStage_V2mm(2.0, 1), 2.0 / 6.0 * 8.0);
  EXPECT_EQ(dl_CoarseStage_V2mm(1.0, 2), 0.0) << "no span: no millimetres";
  EXPECT_EQ(dl_CoarseStage_V2mm(1.0, 5), 0.0);
}

TEST_F(StageExportsTest, PollStopsAnAxisAtItsLimitAndShowsItsPosition) {
  IntCsFlag = 1;
  OptionFlag.SPMType = 1;  // all three axes are driven
  wint_CoarseStageAdvParamType adv{};
  // A narrow X window lets the drive reach its limit after little simulated time.
  adv.limit[0][0] = -0.05, adv.limit[0][1] = 0.05;
  adv.limit[1][0] = -1.0, adv.limit[1][1] = 1.0;
  adv.limit[2][0] = adv.limit[2][1] = 0.5;  // equal: Z has no position
  adv.travel[0] = adv.travel[1] = 2.0;
  dl_SetCoarseStageAdvParam(&adv);
  StartSoftScanThread();

  wint_CoarseStageParamType r{};
  // Drive code 1 means standing still, so only X moves here.
  r.drive[0] = 2, r.drive[1] = 1, r.drive[2] = 1;
  r.speed = 4;
  dl_SetCoarseStageParam(&r);
  dl_CoarseStage(1);
  EXPECT_EQ(stm_isCoarseMoving(), 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    // Simulated time decides how far the stage travels, while the real sleep lets its thread run.
    // The ten-second deadline keeps a stage that never stops from hanging the test.
    clock_.AdvanceMs(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(dl_GetCoarseStageParam(&r, 0), 0);
  } while (r.drive[0] != 1 && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(r.drive[0], 1) << "X stopped at its upper limit";
  i32 sent[3];
  stm_getCoarseDrive(sent);
  EXPECT_EQ(sent[0], 1);
  EXPECT_EQ(r.positionState, 2u) << "Z has no calibrated span";
  EXPECT_STREQ(r.positionText[2], "---");
  EXPECT_GE(r.position[0], -10.0);
  // The display spans -10 to 10 across the limits. The upper limit would be +10 and negation makes
  // it -10, with a tolerance of 1 for where the axis halts.
  EXPECT_NEAR(r.position[0], -10.0, 1.0) << "X's shown position is negated";
  EXPECT_EQ(std::string(r.positionText[0]).substr(std::string(r.positionText[0]).size() - 2), "mm");
  EXPECT_EQ(r.speed, 4);
  EXPECT_EQ(r.adminState, 1u);

  dl_CoarseStage(0);
  EXPECT_EQ(CoarseMoveRunning.load(), 0);
}

TEST_F(StageExportsTest, ZOnlyStageShowsNoXYAndCentringEndsAtZero) {
  IntCsFlag = 1;
  wint_CoarseStageParamType r{};
  dl_GetCoarseStageParam(&r, 0);
  EXPECT_EQ(r.zOnly, 1);
  // -20 lies outside the -10 to 10 display range and marks an axis without a position.
  EXPECT_EQ(r.position[0], -20.0);
  EXPECT_STREQ(r.positionText[1], "---");

  OptionFlag.SPMType = 1;
  wint_CoarseStageAdvParamType adv{};
  for (auto& pair : adv.limit) pair[0] = -1.0, pair[1] = 1.0;
  dl_SetCoarseStageAdvParam(&adv);
  StartSoftScanThread();
  stm_setdrivespeed(4);
  // Code 2 takes Y below zero, although on X the same code ran to the upper limit in the poll
  // test.
  const i32 y_down[3] = {1, 2, 1};
  stm_CoarseMove(y_down);
  // Y must really leave zero before centring, otherwise there would be no direction to choose; the
  // thread needs both the clock step and the pause.
  clock_.AdvanceMs(100);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stm_CoarseMove(nullptr);
  dl_pb_CoarseStageCentre();
  i32 sent[3];
  stm_getCoarseDrive(sent);
  EXPECT_EQ(sent[1], 3) << "Y back up toward 0";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Starts nonzero so that the loop polls at least once; the getter then returns nonzero while
  // centring is under way.
  i16 busy = 1;
  while (busy && std::chrono::steady_clock::now() < until) {
    clock_.AdvanceMs(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    busy = dl_GetCoarseStageParam(&r, 0);
  }
  EXPECT_EQ(busy, 0);
  stm_getCoarseDrive(sent);
  EXPECT_EQ(sent[1], 1);
}

}  // namespace

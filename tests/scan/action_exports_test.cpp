// The instrument actions, the indicators and the controller condition as
// the host calls them, and the automatic approach on the simulated
// instrument: the coarse Z motor steps toward the sample until the Z signal
// shows the surface, watched through the coarse-approach indicator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/afm_modes.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "display/frame_store.h"
#include "display/pick_dispatch.h"
#include "geometry_test_support.h"
#include "platform/daq_board.h"
#include "platform/kolt_unit.h"
#include "platform/sim_approach.h"
#include "platform/sim_controller.h"
#include "platform/sim_sample.h"
#include "platform/tone.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/amplifier_unit.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_mode.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/signal_exports.h"
#include "scan/procedures/tip_approach.h"
#include "scan/procedures/tip_position.h"
#include "vorlan/pick_callbacks.h"
#include "vorlan/scanlib_actions.h"
#include "vorlan/scanlib_signals.h"
#include "vorlan/scanlib_stage.h"

namespace {

namespace vp = vorlan::platform;

// Puts the approach, coarse Z mode and signal readings into a known state around each test. The
// option flags are saved because SetUp changes the SPM type, on which the coarse type depends.
class ActionExportsTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    ResetTipApproach();
    stm_setCoarseZMode(0, stm_getCoarseType());
    ResetSignalExports();
    saved_flags_ = OptionFlag;
    OptionFlag.SPMType = 0;  // coarse type 1: the library watches the approach
    vp::ClearToneJournal();
  }
  void TearDown() override {
    ScanMode = kScanIdle;
    // The flags are restored before stm_getCoarseType is asked, so the coarse Z mode is reset for
    // the restored type.
    OptionFlag = saved_flags_;
    stm_setCoarseZMode(0, stm_getCoarseType());
    ResetTipApproach();
    ResetTipPosition();
    GeometryTest::TearDown();
  }
  OptionflagType saved_flags_{};
  // Turns a signal source bit into the ADC number that the simulated inputs are set by.
  static u32 Channel(i32 source) { return static_cast<u32>(CADCChannel::Source2Channel(source)); }
};

TEST_F(ActionExportsTest, ApproachStopsAtTheSimulatedSurfaceWithinOneStep) {
  vp::SimSetApproachDistance(1000.0);  // nm
  qvSTM.approachKind = 0;
  qvSTM.approachZOffset = 100.0;  // of 200 V: 5 V of Z signal, 50 nm pushed in
  ArrowIndicator_CallbackType indicator;
  EXPECT_EQ(dl_pb_TipApproach(0), 1);
  ASSERT_TRUE(ApproachRunning());
  int steps = 0;
  // Each pass lets one motor step go by and then calls the indicator once, with 0 for a stop
  // button that is not pressed. The limit of 1000 makes an approach that does not stop fail
  // instead of hanging.
  for (; steps < 1000 && ApproachRunning(); ++steps) {
    clock_.AdvanceMs(vp::kSimApproachStepMs);
    EXPECT_EQ(dl_ArrowIndicator_Callback(&indicator, 0), 1);
  }
  EXPECT_FALSE(ApproachRunning());
  // The surface under the tip; 5 V of Z signal is 50 nm pushed into it.
  const vp::SimController& c = vp::SimControllerInstance();
  const vp::SimProbe probe = c.ProbeParked();
  const f64 contact = vp::SampleHeightNm(probe.x_nm, probe.y_nm) - 50.0;
  const f64 step = vp::kSimApproachStepNm * stm_getStep1ApproachSpeed();
  const f64 distance = vp::SimApproachDistance();
  // The motor stops at the first step that reaches the contact distance, so it rests at most one
  // step beyond it. With contact at 0 and steps of 30 nm, 1000 nm would take 34 steps and end at
  // -20.
  EXPECT_LE(distance, contact);
  EXPECT_GT(distance, contact - step) << "stopped within one step of the threshold";
  EXPECT_EQ(steps, static_cast<int>(std::ceil((1000.0 - contact) / step)));
  EXPECT_STREQ(indicator.status.c_str(), "Auto Approach Stopped");
  EXPECT_STREQ(indicator.button.c_str(), "Close");
  EXPECT_STREQ(indicator.inward.c_str(), "In");
  EXPECT_EQ(dl_getApproachedFlag(), 1);
  // Reaching the surface sounds one tone; a stop by button, in the next test, sounds none.
  ASSERT_EQ(vp::ToneJournal().size(), 1u);
  // Enough time for ten more steps goes by, so a motor still running would show in the distance.
  clock_.AdvanceMs(10 * vp::kSimApproachStepMs);
  EXPECT_EQ(vp::SimApproachDistance(), distance) << "the motor stands after the stop";

  // Retracting holds the feedback and takes back the approached flag.
  dl_TipRetract(1);
  EXPECT_EQ(stm_getHold(), 1);
  EXPECT_EQ(dl_getApproachedFlag(), 0);
}

TEST_F(ActionExportsTest, TheIndicatorsStopButtonStopsTheApproach) {
  vp::SimSetApproachDistance(1000.0);
  qvSTM.approachZOffset = 100.0;
  dl_pb_TipApproach(0);
  ArrowIndicator_CallbackType indicator;
  clock_.AdvanceMs(vp::kSimApproachStepMs);
  dl_ArrowIndicator_Callback(&indicator, 0);
  EXPECT_STREQ(indicator.status.c_str(), "Now approaching");
  EXPECT_STREQ(indicator.button.c_str(), "Stop");
  // A 1 in the second argument is the pressed stop button. The approach ends, but the approached
  // flag stays 0 because no surface was found.
  dl_ArrowIndicator_Callback(&indicator, 1);
  EXPECT_FALSE(ApproachRunning());
  EXPECT_EQ(dl_getApproachedFlag(), 0);
  EXPECT_TRUE(vp::ToneJournal().empty());
}

TEST_F(ActionExportsTest, ModeQueriesAndExternalZ) {
  StageMode = kStageAFM;
  stm_setAFMMode(2);
  EXPECT_EQ(dl_GetAFMMode(), 2);
  // The stored AFM mode counts only on the AFM stage; on the STM stage the query answers 0
  // although 2 was set.
  StageMode = kStageSTM;
  EXPECT_EQ(dl_GetAFMMode(), 0);
  stm_setHighBias(1);
  EXPECT_EQ(dl_GetHighBias(), 1);
  EXPECT_EQ(dl_AskHighBiasON(), 1);
  stm_setBiasSelect(2);
  EXPECT_EQ(dl_GetBiasSelect(), 2);

  // Switching external Z control on also holds the feedback. The call returns the new state, so 0
  // after switching off is not an error.
  stm_setHold(0);
  EXPECT_EQ(dl_SetExtermalZControl(1), 1);
  EXPECT_EQ(stm_getHold(), 1);
  EXPECT_EQ(dl_GetExtermalZControl(), 1);
  EXPECT_EQ(dl_SetExtermalZControl(0), 0);

  // Hold is cleared first, so a default setting that left the feedback held would be noticed.
  stm_setHold(0);
  dl_SetTopo2_ffmDefault();
  EXPECT_EQ(stm_getScanAngle(), 90);
  EXPECT_EQ(stm_getHold(), 0);
}

TEST_F(ActionExportsTest, PhotodiodeAdjustmentSavesReadsAndRestores) {
  ADCChannels.SetGainOffset(4, 120, 1024);
  stm_setSPMScanMode(spmscan::kVeAfm);
  // The call returns the old gain, offset and scan mode, and sets the gain to 1 for the
  // adjustment. The caller has to keep the record, since dl_FinishAdjustPD restores from it.
  const wint_AdjustPDSaveParamType saved = dl_InitializeAdjustPD();
  EXPECT_EQ(saved.gain, 4u);
  EXPECT_EQ(saved.offset, 120);
  EXPECT_EQ(saved.spmScanMode, 2u);
  EXPECT_EQ(ADCChannels.GetGain(1024), 1u);

  // A non-zero offset on one of the signals read shows that the reading leaves the user's setting
  // as it was.
  ADCChannels.SetOffset(300, 16);
  vp::DaqSimSetInput(Channel(16), [](std::uint64_t) { return 1.5; });
  vp::DaqSimSetInput(Channel(32), [](std::uint64_t) { return -2.0; });
  // The sum comes out as minus twice the input: -3 V gives 6. The tolerance is doubled with it.
  vp::DaqSimSetInput(Channel(64), [](std::uint64_t) { return -3.0; });
  wint_AdjustPDSignalData signal{};
  dl_GetAdjustPDSignal(&signal);
  EXPECT_NEAR(signal.difference1, 1.5, 0.01);
  EXPECT_NEAR(signal.difference2, -2.0, 0.01);
  EXPECT_NEAR(signal.sum, 6.0, 0.02);
  EXPECT_EQ(ADCChannels.GetOffset(16), 300) << "the offset is put back";

  dl_FinishAdjustPD(saved);
  EXPECT_EQ(ADCChannels.GetGain(1024), 4u);
  EXPECT_EQ(ADCChannels.GetOffset(1024), 120);

  // The inputs are unchanged, yet with the internal flag set and AFM mode 1 the same call gives -2
  // and 8 in place of 1.5 and 6.
  AllInternalFlag = 1;
  StageMode = kStageAFM;
  stm_setAFMMode(1);
  dl_GetAdjustPDSignal(&signal);
  EXPECT_EQ(signal.difference1, -2.0f);
  EXPECT_EQ(signal.sum, 8.0f);
  AllInternalFlag = 0;
}

TEST_F(ActionExportsTest, IndicatorsKeepTheirLastValueWhileReadingsAreRefused) {
  vp::DaqSimSetInput(Channel(256), [](std::uint64_t) { return 2.0; });
  double fmd = 0.0;
  dl_GetFMDIndicatorValue(&fmd);
  // The first reading must not be zero, or a kept value could not be told from a missing one.
  ASSERT_NE(fmd, 0.0);
  ScanMode = kScanNoise;
  // rms starts at 1 so that the 0 expected below can only come from the call.
  double again = 0.0, rms = 1.0;
  dl_GetFMDIndicatorValue(&again);
  EXPECT_EQ(again, fmd);
  dl_GetRMSIndicatorValue(&rms);
  EXPECT_EQ(rms, 0.0) << "no reading yet";

  CurrentSPMCal().fmdOrigin = -7.5;
  EXPECT_EQ(dl_GetOrgFMD(), -7.5);
}

TEST_F(ActionExportsTest, ConditionRecordReadsTheController) {
  stm_setbias_check(1500);
  StageMode = kStageAFM;
  stm_setAFMMode(4);
  wint_SPMConditionDataType c{};
  dl_GetCurrentSPMCondition(&c);
  EXPECT_EQ(c.bias, 1.5);
  EXPECT_EQ(c.stage, 1u);
  EXPECT_EQ(c.afmMode, 4u);
  EXPECT_EQ(c.scanSize, stm_getScanSize());
  EXPECT_EQ(c.width, 0) << "no current data item";
}

TEST_F(ActionExportsTest, SensitivityMeasuresTwoDrivesAndPutsThemBack) {
  stm_setHold(1);
  StageMode = kStageAFM;
  stm_setAFMMode(2);
  stm_setCurrent(3.0);
  // The inputs compare against the value read back, not against 3.0, so rounding in the setter
  // cannot make them miss the full drive.
  const f64 drive = stm_getCurrent();
  // The RMS and the height follow the set-point: 2 V and 3 V at the full
  // drive, 1 V and 2 V at two thirds.
  vp::DaqSimSetInput(Channel(128),
                     [drive](std::uint64_t) { return stm_getCurrent() == drive ? 2.0 : 1.0; });
  vp::DaqSimSetInput(Channel(1),
                     [drive](std::uint64_t) { return stm_getCurrent() == drive ? 3.0 : 2.0; });
  // The measurement lets at least 15 s pass on the simulated clock, for which the test does not
  // really wait.
  const u64 before = clock_.Milliseconds();
  const f64 s = dl_GetcRMSP(2);
  EXPECT_GE(clock_.Milliseconds() - before, 15000u);
  // Sensitivity is height change over RMS change. The RMS goes from 2 V to 1 V, so the divisor is
  // 1 and the height difference remains. The small constant keeps the tolerance above zero.
  EXPECT_NEAR(s, ZVolts2nm(3.0) - ZVolts2nm(2.0), 0.01 * std::fabs(ZVolts2nm(1.0)) + 1e-9);
  EXPECT_EQ(stm_getCurrent(), drive);
  EXPECT_EQ(stm_getHold(), 1);

  // With a constant RMS the divisor would be zero; the result is 0 instead of a division.
  vp::DaqSimSetInput(Channel(128), [](std::uint64_t) { return 2.0; });
  EXPECT_EQ(dl_GetcRMSP(2), 0.0) << "an RMS that does not change gives no sensitivity";
}

TEST_F(ActionExportsTest, TipPositioningNeedsAnImage) {
  dl_pb_TipPosition();
  EXPECT_EQ(LinesWith(ReadFile("VorlanScan700.log"), "No images in memory").size(), 1u);
}

// The tip marker dragged over the shown image through the host's pick
// callback: a click near the marker grabs it and the spot follows, a click
// far from it does nothing, Escape ends the positioning.
TEST_F(ActionExportsTest, TipFollowsTheGrabbedMarker) {
  ImageHeaderType* image = NewDataItem(GetLastDataItem());
  InitImageHeader(image, 256, 256);
  image->nx = image->ny = 256;
  image->kind = kKindImage;
  ASSERT_TRUE(AllocImageData(image));
  SetCurrentData(image);
  DisplayState.imageShown = 1;
  DisplayState.areaLeft = DisplayState.areaTop = 0;
  DisplayState.areaRight = DisplayState.areaBottom = 511;
  const DisplayStateType shown = DisplayState;
  ResetTipPosition();
  InstallTipPositioning();
  // 512 is about the middle of the spot range of 0 to 1023.
  stm_setspotx(512);
  stm_setspoty(512);

  dl_pb_TipPosition();
  EXPECT_EQ(stm_getScanEnable(), 1);
  // The shown image's area; the marker stands at its middle.
  const int w = DisplayState.areaRight - DisplayState.areaLeft;
  const int h = DisplayState.areaBottom - DisplayState.areaTop;
  ASSERT_GT(w, 100);
  const i16 mx = static_cast<i16>(512 * w / 1023), my = static_cast<i16>(512 * h / 1023);
  // The fourth argument is 1 while the button is down, 0 on release and 4 for Escape.
  EXPECT_EQ(dl_SelectPointInVFS_Callback(19, mx + 30, my, 1, 0), 0)
      << "30 pixels away: not grabbed";
  EXPECT_EQ(dl_SelectPointInVFS_Callback(19, mx + 60, my, 0, 0), 0);
  EXPECT_EQ(stm_getspotx(), 512);
  EXPECT_EQ(dl_SelectPointInVFS_Callback(19, mx + 5, my, 1, 0), 0);   // grabbed
  // The 5 pixels between pointer and marker at the grab are kept, so the pointer at mx + 65 puts
  // the marker at mx + 60. For a width of 511 that is 315 * 1023 / 511 = 630.
  EXPECT_EQ(dl_SelectPointInVFS_Callback(19, mx + 65, my, 1, 0), 0);  // dragged 60 to the right
  EXPECT_EQ(stm_getspotx(), (mx + 60) * 1023 / w);
  // The pixel position is a whole number, so a drag can shift y slightly too: 255 pixels of 511
  // give 510, not the 512 set before.
  EXPECT_EQ(stm_getspoty(), my * 1023 / h);
  EXPECT_EQ(dl_SelectPointInVFS_Callback(19, mx + 65, my, 0, 0), 0);  // released
  // Escape is the one call here that returns 1, which tells the host that picking is over.
  EXPECT_EQ(dl_SelectPointInVFS_Callback(19, 0, 0, 4, 0), 1);         // Escape
  EraseCurrent();
  DisplayState = shown;
  ResetPickDispatch();
}

}  // namespace

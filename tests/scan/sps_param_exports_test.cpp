// The host's spectroscopy dialogue: dl_GetSPSParam and dl_SetSPSParam over
// the spectroscopy settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "base/acquisition_modes.h"
#include "geometry_test_support.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "vorlan/scanlib_settings.h"
#include "vorlan/scanlib_spectroscopy.h"

namespace {

// Exercises the dialogue's round trip: Get() fills the host record from sts_param, the test edits
// the record as the host would, Set() writes it back, and the expectations read sts_param. Both
// calls share the single record_, so a reference taken from Get() shows the new values after any
// later Get(). The settings are globals, so SetUp gives the stage, mode, Z limits and clocks known
// values before each test.
class SPSParamExports : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    StageMode = kStageAFM;
    SPMModeSetting.SPMMode = 3;
    sts_param.psps.PSPSImageSize = 2;
    sts_param.psps.pointMode = 1;
    // The two limits differ so that a half range between them, such as 15, shows which one was
    // applied.
    SPSZLimit1 = 10.0;
    SPSZLimit2 = 20.0;
    for (CClockTable* t : {&sts_param.iv.clock, &sts_param.sv.clock, &sts_param.is.clock,
                           &sts_param.fc.clock, &sts_param.ffc.clock})
      t->SetNearest(1000.0);
    record_ = std::make_unique<wint_SPSParamType>();
    std::memset(record_.get(), 0, sizeof *record_);
  }
  void TearDown() override {
    SPMModeSetting = {};
    GeometryTest::TearDown();
  }
  wint_SPSParamType& Get() {
    EXPECT_EQ(dl_GetSPSParam(record_.get()), 0);
    return *record_;
  }
  // Writes the whole record back, so fields a test did not edit go in as the last Get() left them.
  void Set() { EXPECT_EQ(dl_SetSPSParam(record_.get()), 0); }
  std::unique_ptr<wint_SPSParamType> record_;
};

// Stored volts are the host's value, divided by 20 in high bias, plus the offset: with 500 mV an
// end of 1.0 is kept as 1.5, and in high bias 40.0 is kept as 2.0. In the first row 12.0 is cut to
// 10.0, and values that are not finite become 0.
TEST_F(SPSParamExports, IVVoltagesAreRelativeToTheBiasOffsetAndClamped) {
  struct Case {
    i32 offset_mv;
    bool high_bias;
    f64 start, end;                // as the host shows them
    f64 stored_start, stored_end;  // absolute volts kept
  } cases[] = {
      {0, false, -1.0, 12.0, -1.0, 10.0},
      {500, false, 0.2, 1.0, 0.0, 1.5},  // a start above the offset is 0 V absolute
      {0, true, -20.0, 40.0, -1.0, 2.0},
      {0, false, NAN, INFINITY, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    // The offset and the high-bias switch are set before Get() because both conversions depend on
    // them.
    stm_setBiasOffset(c.offset_mv);
    stm_setHighBias(c.high_bias ? 1 : 0);
    wint_SPSParamType& r = Get();
    r.iv.startVoltage = c.start;
    r.iv.endVoltage = c.end;
    Set();
    EXPECT_DOUBLE_EQ(sts_param.iv.rampStart, c.stored_start) << c.start;
    EXPECT_DOUBLE_EQ(sts_param.iv.rampEnd, c.stored_end) << c.end;
    // Shown again as the host gave them, within the clamps.
    EXPECT_DOUBLE_EQ(Get().iv.endVoltage,
                     (c.stored_end - c.offset_mv / 1000.0) * (c.high_bias ? 20.0 : 1.0));
  }
}

// The ramp runs from centre plus half range to centre minus half range: 1.0 and 2.0 give 3.0 down
// to -1.0. The host record carries these two numbers in fields named for voltages.
TEST_F(SPSParamExports, DistancesAreHalfRangeAndCentreWithinTheLimits) {
  wint_SPSParamType& r = Get();
  r.is.startVoltage = 2.0;  // half range
  r.is.endVoltage = 1.0;    // centre
  r.fc.halfRange = 15.0;
  r.fc.centre = 0.0;
  r.forceExtendedRange = 0;
  r.is.rampDirection = 16;
  r.fc.rampDirection = 4;  // no automatic choice for a Z ramp
  Set();
  EXPECT_DOUBLE_EQ(sts_param.is.rampStart, 3.0);
  EXPECT_DOUBLE_EQ(sts_param.is.rampEnd, -1.0);
  EXPECT_EQ(sts_param.is.directionIndex, 1u);
  // A half range of 15 about centre 0 is cut to the first limit, giving 10 down to -10.
  EXPECT_DOUBLE_EQ(sts_param.fc.rampStart, SPSZLimit1);
  EXPECT_DOUBLE_EQ(sts_param.fc.rampEnd, -SPSZLimit1);
  EXPECT_EQ(sts_param.fc.directionIndex, 1u);
  // Refreshes r as well, since r refers to the same record.
  Get();
  EXPECT_DOUBLE_EQ(r.is.startVoltage, 2.0);
  EXPECT_DOUBLE_EQ(r.is.endVoltage, 1.0);
  EXPECT_EQ(r.is.rampDirection, 16u);

  r.fc.halfRange = 15.0;  // read back as the limit the first set applied
  r.forceExtendedRange = 1;
  Set();
  // 15 is above the first limit and below the second, so it survives only with the extended range
  // on.
  EXPECT_DOUBLE_EQ(sts_param.fc.rampStart, 15.0) << "the extended range reaches " << SPSZLimit2;
}

TEST_F(SPSParamExports, ClockChoiceAndFastOption) {
  wint_SPSParamType& r = Get();
  CClockTable copy;
  // The record carries the clock table as raw bytes, so it is copied out, edited and copied back
  // instead of being accessed through a cast pointer.
  std::memcpy(static_cast<void*>(&copy), r.iv.clockTable, sizeof copy);
  EXPECT_EQ(copy.nCurrent, sts_param.iv.clock.nCurrent);
  copy.nCurrent = 30;
  copy.option1 = 0;
  copy.selector = 1;
  std::memcpy(r.iv.clockTable, &copy, sizeof copy);
  Set();
  EXPECT_EQ(sts_param.iv.clock.nCurrent, 30);
  EXPECT_EQ(sts_param.iv.clock.selector, 1);

  // Below 256 points the fast option and the point-count byte count, the
  // clock entry stays.
  copy.nCurrent = 5;
  // With option1 set, the new index 5 is ignored and the entry stays at 30, while option1 and
  // option2 are taken over.
  copy.option1 = 1;
  copy.option2 = 7;
  std::memcpy(r.iv.clockTable, &copy, sizeof copy);
  Set();
  EXPECT_EQ(sts_param.iv.clock.nCurrent, 30);
  EXPECT_EQ(sts_param.iv.clock.option1, 1);
  EXPECT_EQ(sts_param.iv.clock.option2, 7);

  // A current index beyond the table is not taken.
  copy.option1 = 0;
  copy.nCurrent = 1000;
  std::memcpy(r.iv.clockTable, &copy, sizeof copy);
  Set();
  EXPECT_EQ(sts_param.iv.clock.nCurrent, 30);
}

TEST_F(SPSParamExports, PointGridsAndButtonStates) {
  // The points come from the grid here, not from the stored list: mode 4 yields 16 of them.
  sts_param.psps.pointMode = 4;
  sts_param.psps.PSPSImageSize = 2;
  wint_SPSParamType& r = Get();
  EXPECT_EQ(r.psps.count, 16);
  EXPECT_EQ(r.psps.x[0], 25);
  EXPECT_EQ(r.psps.y[0], 25);
  EXPECT_EQ(r.psps.rect[2], 128);
  EXPECT_EQ(r.psps.buttonState[3], 1u);
  EXPECT_EQ(r.psps.buttonState[4], 1u);
  EXPECT_EQ(r.psps.buttonState[0], 2u);

  sts_param.psps.pointMode = 1;
  sts_param.psps.nPoints = 64;
  // Filled in descending order, so the point (0, 0) is stored last and can come first only if the
  // list is sorted.
  for (int i = 0; i < 64; ++i) sts_param.psps.x[i] = sts_param.psps.y[i] = 63 - i;
  Get();
  EXPECT_EQ(r.psps.buttonState[0], 2u) << "a full list offers no further point";
  EXPECT_EQ(r.psps.x[0], 0) << "sorted by row, then column";

  // Another image size: the host's points are dropped with the old ones.
  r.psps.PSPSImageSize = 4;
  Set();
  EXPECT_EQ(sts_param.psps.nPoints, 0);
  // A hostile count and points off the image are kept within the list.
  r.psps.count = 1000;
  r.psps.x[0] = 5000;
  r.psps.y[0] = -7;
  Set();
  EXPECT_EQ(sts_param.psps.nPoints, 64);
  EXPECT_EQ(sts_param.psps.x[0], 255);
  EXPECT_EQ(sts_param.psps.y[0], 0);
}

// Get() alone is under test: besides filling the mask and block states it replaces a selected mode
// that the stage does not offer. On the STM stage a force curve falls back to the I-V curve, while
// a mode that is offered stays selected.
TEST_F(SPSParamExports, OfferedModesByStage) {
  struct Case {
    i32 stage;
    u16 setting;
    u32 sps_mode;
    u32 allowed, is_state, fc_state;
    u32 sps_mode_after;
  } cases[] = {
      {kStageAFM, 3, acq::kISCurve, 0xDC00, 1, 1, acq::kISCurve},
      {kStageSTM, 0, acq::kForceCurve, 0x1C00, 1, 2, acq::kIVCurve},
      {kStageSTM, 0, acq::kFrictionForceCurve, 0x1C00, 1, 2, acq::kIVCurve},
      {kStageAFM, 1, acq::kISCurve, 0xC400, 2, 1, acq::kForceCurve},
      {kStageAFM, 2, acq::kSVCurve, 0x8400, 2, 1, acq::kSVCurve},  // a mask, not an error code
  };
  for (const Case& c : cases) {
    StageMode = c.stage;
    SPMModeSetting.SPMMode = c.setting;
    sts_param.SPSAcqMode = c.sps_mode;
    // No Set() follows, so the change to SPSAcqMode checked below comes from the read itself.
    wint_SPSParamType& r = Get();
    EXPECT_EQ(r.allowedSPSModes, c.allowed) << c.stage << " " << c.setting;
    EXPECT_EQ(r.is.blockState, c.is_state);
    EXPECT_EQ(r.fc.blockState, c.fc_state);
    EXPECT_EQ(sts_param.SPSAcqMode, c.sps_mode_after);
    EXPECT_EQ(r.one, 1u);
  }
}

}  // namespace

// The defaults the controller and the library's controller settings get when
// the controller is opened, checked on the simulated controller's register
// file and in the library's records.
#include <cstring>
#include <map>

#include "board_test_support.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/controller_defaults.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/lia_signal_control.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/spm_calibration.h"

namespace ol = vorlan::platform;

namespace {

class ControllerDefaultsTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // A scanner of 0.1 um per volt on both axes (no quadratic term), 150 V
    // range, 10 nm/V in Z, line overhead 20 and 8 masked lines: the
    // calibration in use that the setters read.
    std::memset(static_cast<void*>(SPMCalParam), 0, sizeof SPMCalParam);
    wint_SPMCalType& cal = SPMCalParam[0];
    cal.xCoeff[12] = cal.yCoeff[12] = 0.1;
    cal.piezoVoltage = 150.0;
    cal.zSensitivity = 10.0;
    cal.xOverScan = 20.0;
    cal.yOverScan = 8.0;
    OptionFlag = DefaultOptionFlag();
  }
};

// Every register the defaults leave non-zero on a DT3016, worked out from
// the setters with the scanner above.
const std::map<int, int> kDefaultRegisters = {
    {1, 0x80},                // drive speed 4 in the high nibble, drive bits 0
    {2, 0x02},                // step-1 approach speed 4 (code 2), step 2 speed 1 (code 0)
    {3, 0x10},                // sweep up (bit 4 set for flag 0), bias select 2, no high bias
    {4, 0xCC},                // sweep amplitude 2000 mV in mode 12: 2000 x 4095 / 2 / 20000 = 204
    {6, 0xFF},   {7, 0x07},   // Z-scan offset of mode 19 at 0 V: code 32767 >> 4 = 0x7FF
    {8, 0xCC},   {9, 0x8C},   // bias 1000 mV: 11000 x 65535 / 20000 = 0x8CCC
    {10, 0xCC},  {11, 0x8C},  // back bias 1000 mV
    {12, 0xFF},  {13, 0x7F},  // sweep offset 0 mV: 0x7FFF
    {14, 0xFF},  {15, 0x7F},  // large-STS table ends at its rest level 0 V
    {24, 0xFF},  {25, 0xFF},  {26, 0xFF},  {27, 0xFF},  // full range at angle 0: cos X, cos Y 65535
    {32, 0x14},                                         // h-mask 20
    {34, 0xDF},  {35, 0x01},                            // h-start 499 - 20
    {36, 0x08},  {37, 0xFC},                            // v-mask 8, v-start (512 - 8) / 2
    {38, 0xFF},  {39, 0x03},                            // 1023 active points
    {41, 0x04},                                         // 1024 active lines
    {43, 0x02},  {45, 0x02},                            // spot (0, 0) sent as 512
    {49, 0x0B},                                         // clock index 9 (50 us) has code 11
    {50, 0x80},                                         // acquisition mode 3, scan enable off
    {51, 0x8F},  // A/D filter select 1, scan filter 8, 128 bias points
    {52, 0x0C},  // spectroscopy mode 12 (code 4), SPS bit 3 active low
    {53, 0x62},  // pause, reset scan, two samples a point
    {56, 0x47},  // loop gain 16, feedback filter 1.0 (index 7)
    {57, 0x84},  // hold, I-gain 100
    {58, 0x04},  // current amplifier gain 100
    {61, 0x37},  {62, 0x33},  {63, 0x33},  {64, 0x33},  // every ADC filter at 50 kHz
    {65, 0x7F},  {66, 0x7F},  {67, 0x7F},  {68, 0x7F},  // ADC offsets 0 mV
    {69, 0x7F},  {70, 0x7F},  {71, 0x7F},  {72, 0x7F},
    {77, 0x08},                // external offset 0 mV: offset-binary 0x800
    {96, 0x7F},                // KFM offset 0 V
    {97, 0x0B},                // KFM filter 4, gain 8
    {100, 0x40}, {101, 0x06},  // DSP loop gain 1600
    {102, 0xE8}, {103, 0x03},  // DSP feedback filter 1000
    {108, 0xE8}, {109, 0x03},  // Z sensitivity 10.00 nm/V
    {112, 0xFF}, {113, 0x7F}, {114, 0xFF}, {115, 0x7F},  // fine offset at the centre
    {119, 0x08}, {120, 0xFF}, {121, 0x0F},               // rotation 0: sin 2048, cos 4095
};

// Registers 78 to 95 belong to the amplifier unit's own library, which
// writes them on the same port; the library's defaults never touch them.
bool AmplifierUnitRegister(int r) { return r >= 78 && r <= 95; }

std::map<int, int> NonZero(const std::array<std::uint8_t, 128>& regs) {
  std::map<int, int> out;
  for (int r = 0; r < 128; ++r)
    if (regs[r] && !AmplifierUnitRegister(r)) out[r] = regs[r];
  return out;
}

}  // namespace

TEST_F(ControllerDefaultsTest, RegisterFileAfterOpeningHoldsTheDefaults) {
  ol::DaqSimSetBoard("DT3016");
  ASSERT_EQ(stm_init(), 1);
  const auto regs = ol::SimControllerInstance().Registers();
  EXPECT_EQ(NonZero(regs), kDefaultRegisters);
  for (int r = 0; r < 128; ++r) {
    if (AmplifierUnitRegister(r)) continue;
    EXPECT_EQ(regs[r], ControllerRegisterShadow[r]) << "register " << r;
  }
  // Register 0 (the coarse drives) is written as 0 explicitly.
  bool coarse_written = false;
  for (const auto& latch : ol::SimControllerInstance().Journal()) coarse_written |= latch.reg == 0;
  EXPECT_TRUE(coarse_written);
  EXPECT_TRUE(ErrorLines("ERROR").empty()) << ReadFile("VorlanScan700.log");
}

TEST_F(ControllerDefaultsTest, LibraryStateAfterOpening) {
  ol::DaqSimSetBoard("DT3016");
  ASSERT_EQ(stm_init(), 1);
  EXPECT_EQ(getHAgain(), 100);
  EXPECT_EQ(stm_getdrivespeed(), 4);
  EXPECT_EQ(stm_getClockIndex(), 9);
  EXPECT_EQ(stm_getAcqMode(), 3u);
  EXPECT_EQ(stm_getHold(), 1);
  EXPECT_EQ(stm_getbias(), 1000);
  EXPECT_EQ(stm_getBackBias(), 1000);
  EXPECT_EQ(stm_getBias2(), 1000);
  EXPECT_EQ(stm_getTipBias(), 1000);
  EXPECT_DOUBLE_EQ(stm_getCurrent(), 1.0);
  EXPECT_EQ(stm_getBiasSelect(), 2);

  // The lock-in signal control of each SPM scan mode.
  const LIA_SignalControlType lia[5] = {
      {1, 2147483647, 2147483647}, {1, 2, 2}, {1, 1, 3}, {0, 3, 1}, {1, 3, 2}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(LIASignalControl[i].signalOn, lia[i].signalOn) << i;
    EXPECT_EQ(LIASignalControl[i].mode, lia[i].mode) << i;
    EXPECT_EQ(LIASignalControl[i].secondMode, lia[i].secondMode) << i;
  }

  // The spectroscopy records.
  struct Curve {
    const char* name;
    const CSPSCurveParam* c;
    u32 points;
    f64 start, end;
    u32 direction, field, source;
  } curves[] = {{"I-V", &sts_param.iv, 128, -1.0, 1.0, 2, 100, 4},
                {"I-S", &sts_param.is, 128, 1.0, -1.0, 1, 100, 4},
                {"force", &sts_param.fc, 128, 10.0, -10.0, 1, 1, 16},
                {"friction", &sts_param.ffc, 128, 10.0, -10.0, 0, 100, 32}};
  for (const Curve& k : curves) {
    EXPECT_EQ(k.c->nPoints, k.points) << k.name;
    EXPECT_DOUBLE_EQ(k.c->rampStart, k.start) << k.name;
    EXPECT_DOUBLE_EQ(k.c->rampEnd, k.end) << k.name;
    EXPECT_EQ(k.c->directionIndex, k.direction) << k.name;
    EXPECT_EQ(k.c->curveCount, 1u) << k.name;
    EXPECT_EQ(k.c->gainOrFlag, k.field) << k.name;
    EXPECT_EQ(k.c->dataSource, k.source) << k.name;
    EXPECT_NEAR(k.c->clock.GetClock_us(k.c->clock.nCurrent), 1000.0, 1e-6) << k.name;
  }
  EXPECT_EQ(sts_param.sv.nPoints, 128u);
  EXPECT_DOUBLE_EQ(sts_param.sv.rampStart, 0.1);
  EXPECT_DOUBLE_EQ(sts_param.sv.rampEnd, 1.0);
  EXPECT_EQ(sts_param.sv.directionIndex, 2u);
  EXPECT_EQ(sts_param.sv.dataSource, 1u);
  EXPECT_EQ(sts_param.mappingPoints, 128u);
  u32 after_host_setting = 0;
  std::memcpy(&after_host_setting, sts_param.reserved17203, sizeof after_host_setting);
  EXPECT_EQ(after_host_setting, 128u);
  EXPECT_EQ(sts_param.SPSAcqMode, 12u);
  const CSPSDisplay& psps = sts_param.psps;
  EXPECT_EQ(psps.on, 1);
  EXPECT_EQ(psps.usable, 1);
  EXPECT_EQ(psps.PSPSImageSize, 8u);
  EXPECT_EQ(psps.pointMode, 1u);
  EXPECT_EQ(psps.nPoints, 0);

  // The live controller state, captured at the end.
  EXPECT_EQ(qvSTM.valid, 1);
  EXPECT_EQ(qvSTM.AutoTitle, 1);
  EXPECT_EQ(qvSTM.RepeatScan, 0);
  EXPECT_EQ(qvSTM.approachKind, 1u);
  EXPECT_DOUBLE_EQ(qvSTM.approachFBFilter, 2.0);
  EXPECT_EQ(qvSTM.approachWord, 8);
  EXPECT_EQ(qvSTM.LevellingMode & 0xFF, 1u);
  EXPECT_EQ(qvSTM.startupWord, 1);
  EXPECT_EQ(qvSTM.clockIndex, 9u);
  EXPECT_EQ(qvSTM.ampGain, 100);
  EXPECT_EQ(qvSTM.driveSpeed, 4);
}

TEST_F(ControllerDefaultsTest, SPMTypeOneSelectsTheFirstBias) {
  OptionFlag.SPMType = 1;
  ol::DaqSimSetBoard("DT3016");
  ASSERT_EQ(stm_init(), 1);
  EXPECT_EQ(stm_getBiasSelect(), 1);
  EXPECT_EQ(ol::SimControllerInstance().Register(3), 0x30);
  EXPECT_EQ(qvSTM.startupWord, 0);
}

TEST_F(ControllerDefaultsTest, SpectroscopyDistancesStayWithinTheZRange) {
  // The narrow range is 15 V x 0.625 x Zs, the full one 15 V x 10 x Zs; the
  // default force curve has the flag that allows the full range.
  struct Case {
    f64 z_sensitivity;
    f64 is_start, force_start;
  } cases[] = {{0.1, 0.9375, 10.0}, {0.05, 0.46875, 7.5}};
  for (const Case& c : cases) {
    SPMCalParam[0].zSensitivity = c.z_sensitivity;
    ol::DaqSimSetBoard("DT3016");
    ASSERT_EQ(stm_init(), 1);
    EXPECT_DOUBLE_EQ(sts_param.is.rampStart, c.is_start) << c.z_sensitivity;
    EXPECT_DOUBLE_EQ(sts_param.fc.rampStart, c.force_start) << c.z_sensitivity;
    stm_close();
  }
}

TEST_F(ControllerDefaultsTest, WithoutPortWritesEveryLibraryValueIsStillSet) {
  struct Case {
    const char* name;
    void (*arrange)();
  } cases[] = {
      {"offline", [] { AllInternalFlag = 1; }},
      {"first port write fails", [] { ol::DaqSimFail(ol::DaqOp::kPutSingle, 0x1A, 1, 1); }},
  };
  for (const Case& c : cases) {
    ol::DaqSimReset();
    ol::DaqSimSetBoard("DT3016");
    AllInternalFlag = 0;
    c.arrange();
    ControllerRegisterShadow.Clear();
    stm_init();
    EXPECT_EQ(ControllerRegisterShadow[53], 0x62) << c.name;
    EXPECT_EQ(ControllerRegisterShadow[49], 0x0B) << c.name;
    EXPECT_EQ(ControllerRegisterShadow[1], 0x80) << c.name;
    EXPECT_EQ(sts_param.iv.nPoints, 128u) << c.name;
    EXPECT_EQ(qvSTM.AutoTitle, 1) << c.name;
    bool controller_written = false;
    for (const auto& w : ol::DaqSimWrites())
      controller_written |= w.type == ol::kOlSsDout && w.value != 0;
    EXPECT_FALSE(controller_written) << c.name;
    stm_close();
    sts_param.iv.nPoints = 0;
    qvSTM.AutoTitle = 0;
  }
}

TEST_F(ControllerDefaultsTest, NoBoardLeavesTheDefaultsUnsent) {
  ol::DaqSimSetBoard("");
  ol::DefaultUi().QueueAnswer(ol::kIdNo);  // no offline mode
  ControllerRegisterShadow.Set(53, 0x11);
  sts_param.iv.nPoints = 7;
  EXPECT_EQ(stm_init(), 0);
  EXPECT_EQ(ControllerRegisterShadow[53], 0x11);
  EXPECT_EQ(sts_param.iv.nPoints, 7u);
}

TEST_F(ControllerDefaultsTest, PSPSRemoveAllEmptiesThePointList) {
  CSPSDisplay psps;
  for (int i = 0; i < 64; ++i) psps.x[i] = psps.y[i] = i;
  psps.nPoints = 12;
  PSPS_RemoveAll(&psps);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(psps.x[i], -1);
    EXPECT_EQ(psps.y[i], -1);
  }
  EXPECT_EQ(psps.nPoints, 0);

  PSPS_RemoveAll(nullptr);
  EXPECT_EQ(ErrorLines("PSPS_RemoveAll p = NULL").size(), 1u);
}

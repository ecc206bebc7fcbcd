// The spectroscopy set-up as the simulated controller receives it, and the
// single buffered A/D acquisition.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/acquisition_modes.h"
#include "platform/daq_board.h"
#include "platform/ui.h"
#include "scan/engine/sps_settings.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_control.h"
#include "scan_engine_support.h"

namespace ol = vorlan::platform;

namespace {

constexpr int kRegBiasControl = 3, kRegSweepAmp = 4, kRegSweepOfs = 12, kRegClock = 49,
              kRegBiasNo = 51, kRegScanSps = 52, kRegSampleHold = 57, kRegOutSrc = 60;

class SPSSettings : public ScanEngineTest {
 protected:
  void SetUp() override {
    ScanEngineTest::SetUp();
    SPMCalParam[0].zSensitivity = 2.0;  // 40 nm per volt of Z signal at 200 V
    for (CSPSCurveParam* c : {&sts_param.iv, &sts_param.is, &sts_param.fc, &sts_param.ffc}) {
      c->clock.SetNearest(1000.0);
      c->dataSource = 4;
    }
    sts_param.sv.clock.SetNearest(1000.0);
    sts_param.sv.dataSource = 4;
    sts_param.is.rampStart = sts_param.fc.rampStart = sts_param.ffc.rampStart = 2.0;
    sts_param.is.rampEnd = sts_param.fc.rampEnd = sts_param.ffc.rampEnd = -2.0;
    sts_param.sv.rampStart = 0.5;
    sts_param.sv.rampEnd = 2.0;
    sts_param.ffc.gainOrFlag = 0;  // the friction ramp samples
    Sim().ClearJournal();
  }
  static bool Bit(int reg, int bit) { return (Sim().Register(reg) >> bit & 1) != 0; }
  static std::vector<ol::MessageBoxRecord> Boxes() { return ol::DefaultUi().Journal(); }
};

TEST_F(SPSSettings, AutomaticIVRampStartsAtTheEndNearerTheBias) {
  sts_param.iv.rampStart = -1.0;
  sts_param.iv.rampEnd = 1.0;
  sts_param.iv.directionIndex = 2;
  qvSTM.bias = 0.8;
  EXPECT_EQ(InitialiseSPSSettings(acq::kIVCurve, 100), 1);
  // Downwards from +1 V: amplitude 2320 mV, offset 160 mV.
  EXPECT_FALSE(Bit(kRegBiasControl, 4)) << "register 3 bit 4 clear: the ramp runs down";
  EXPECT_EQ(Sim16(kRegSweepAmp) & 0xFFF, static_cast<int>(2320.0 * 4095.0 / 2.0 / 20000.0));
  EXPECT_EQ(Sim16(kRegSweepOfs), SetBias(160));
  EXPECT_EQ(stm_getAcqMode(), 12u);
  EXPECT_EQ(ScanChannels[0].source, 4);
  EXPECT_FALSE(Bit(kRegBiasControl, 2)) << "the analogue generator, not the point table";
  EXPECT_EQ(ScanWindUpSnapshot.sampleHoldChanged, 0);

  // Near the start the ramp runs up from -1 V.
  qvSTM.bias = -0.8;
  EXPECT_EQ(InitialiseSPSSettings(acq::kIVCurve, 100), 1);
  EXPECT_TRUE(Bit(kRegBiasControl, 4));
  EXPECT_EQ(Sim16(kRegSweepOfs), SetBias(-160));
}

// The ramp the controller generates from the registers begins 16 points
// before the requested start and reaches the end at the last point.
TEST_F(SPSSettings, AnalogueBiasRampRunsFromStartToEnd) {
  struct Case {
    f64 start, end;
    u32 direction;
    f64 first, last;
  } cases[] = {{-1.0, 1.0, 0, -1.0, 1.0}, {-1.0, 1.0, 1, 1.0, -1.0}, {-0.5, 0.0, 0, -0.5, 0.0}};
  for (const Case& c : cases) {
    sts_param.iv.rampStart = c.start;
    sts_param.iv.rampEnd = c.end;
    sts_param.iv.directionIndex = c.direction;
    ASSERT_EQ(InitialiseSPSSettings(acq::kIVCurve, 128), 1);
    ASSERT_EQ(Sim().SweepPoints(), 128);
    // The generator steps by a 128th of the range: its points run from the
    // start to one step short of the end, or from one step short of the
    // start to the end; the amplitude register holds 12 bits.
    const f64 step = std::fabs(c.end - c.start) / 128.0, lsb = 20.0 / 4095.0 * 2.0;
    EXPECT_NEAR(Sim().SweepLevel(0), c.first, step + lsb) << c.start << " " << c.direction;
    EXPECT_NEAR(Sim().SweepLevel(127), c.last, step + lsb) << c.start << " " << c.direction;
    // The library's axis of the curve is the ramp the controller makes.
    for (int k : {0, 50, 127})
      EXPECT_NEAR(stm_getBiasScanLevel(acq::kIVCurve, k, 128), Sim().SweepLevel(k), 1e-4) << k;
  }
}

// Every curve mode below and from 256 points: the bias-point count, the
// acquisition mode, the point table with the curve's own clock, and the
// large-STS Z set-up of the Z ramps that the curve processing undoes.
TEST_F(SPSSettings, EveryCurveModeBelowAndFrom256Points) {
  for (i32 mode = acq::kIVCurve; mode <= acq::kFrictionForceCurve; ++mode) {
    for (i32 n : {64, 256, 1024}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " points " << n);
      stm_setLSTSEnable(0);  // as the end of the previous scan leaves it
      ScanWindUpSnapshot = {};
      LargeSTSCleanup = 0;
      CClockTable* clock = sts_param.ClockOfMode(mode);
      clock->nCurrent = 24;
      ASSERT_EQ(InitialiseSPSSettings(mode, n), 1);
      EXPECT_EQ(stm_getAcqMode(), static_cast<u32>(mode));
      const bool table = n >= 256;
      EXPECT_EQ(Bit(kRegBiasControl, 2), table);
      if (table) {
        EXPECT_EQ(Sim().Register(kRegBiasControl) & 3, n == 256 ? 0 : 2);
        EXPECT_EQ(Sim().Register(kRegClock) & 0x3F, clock->code[24]);
        EXPECT_EQ(ScanWindUpSnapshot.sampleHoldChanged, 1);
      } else {
        EXPECT_EQ(Sim().Register(kRegBiasNo) & 3, 2);
        EXPECT_EQ(ScanWindUpSnapshot.sampleHoldChanged, 0);
      }
      const bool z_table = table && mode >= acq::kISCurve;
      EXPECT_EQ(LargeSTSCleanup, z_table ? 1 : 0);
      EXPECT_EQ(Bit(kRegOutSrc, 7), z_table);
      EXPECT_EQ(ScanWindUpSnapshot.spsBit5Restore, mode == acq::kFrictionForceCurve ? 1 : 0);
      // SPS sample/hold: register 57 bit 5 clear holds; S-V samples.
      EXPECT_EQ(Bit(kRegSampleHold, 5), mode == acq::kSVCurve || mode == acq::kFrictionForceCurve);
      UndoLargeSTSSetUp();
      EXPECT_EQ(LargeSTSCleanup, 0);
      EXPECT_FALSE(Bit(kRegOutSrc, 7));
      if (z_table) {
        EXPECT_FALSE(Bit(kRegBiasControl, 2));
      }
    }
  }
  EXPECT_TRUE(ErrorLines("InitialiseSTM").empty());
}

TEST_F(SPSSettings, FastOptionAndPreampGain) {
  sts_param.iv.clock.option1 = 1;
  ASSERT_EQ(InitialiseSPSSettings(acq::kIVCurve, 64), 1);
  EXPECT_TRUE(Bit(kRegScanSps, 3)) << "the fast-settle bit";
  EXPECT_EQ(SPSSettleTime(), 0.0001);
  sts_param.iv.clock.option1 = 0;
  ASSERT_EQ(InitialiseSPSSettings(acq::kIVCurve, 64), 1);
  EXPECT_EQ(SPSSettleTime(), 0.0017);
}

TEST_F(SPSSettings, SVRampAcrossZeroVoltsAsksFirst) {
  ASSERT_EQ(InitialiseSPSSettings(acq::kSVCurve, 64), 1);
  EXPECT_TRUE(Boxes().empty()) << "0.5 V to 2 V does not cross 0 V";

  sts_param.sv.rampStart = -0.5;
  ASSERT_EQ(InitialiseSPSSettings(acq::kSVCurve, 64), 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Bias scan crosses 0V.  \nContinue ? ");

  ol::DefaultUi().QueueAnswer(ol::kIdCancel);
  setAcqMode(4);
  EXPECT_EQ(InitialiseSPSSettings(acq::kSVCurve, 64), 0);
  EXPECT_EQ(stm_getAcqMode(), 4u) << "declined before the acquisition mode";
}

TEST_F(SPSSettings, MappingProgramsItsCurveMode) {
  sts_param.SPSAcqMode = acq::kISCurve;
  ASSERT_EQ(InitialiseSPSSettings(acq::kSpsMapping, 32), 1);
  EXPECT_EQ(sts_param.mappingPoints, 32u);
  EXPECT_EQ(stm_getAcqMode(), 11u);
  EXPECT_EQ(Sim().SweepCode() & 4, 0) << "a Z sweep, not a bias sweep";

  sts_param.SPSAcqMode = 7;
  EXPECT_EQ(InitialiseSPSSettings(acq::kSpsMapping, 32), 1);
  EXPECT_EQ(ErrorLines("InitialiseSTM 7").size(), 1u);
}

// A set-up that does not reach the controller whole must not run: the start
// is refused with the board's error and nothing is acquired.
TEST_F(SPSSettings, CurveWhoseSetUpCannotBeSentIsRefused) {
  sts_param.iv.nPoints = 64;
  sts_param.iv.curveCount = 1;
  qvSTM.AutoTitle = 1;
  Mode(acq::kIVCurve);
  ol::DaqSimFail(ol::DaqOp::kPutSingle, 5, 1000, 40);
  dl_pb_SingleScan();
  ol::DaqSimFail(ol::DaqOp::kPutSingle, 0, 0);
  EXPECT_NE(ScanMode.load(), kScanScanning);
  EXPECT_FALSE(ol::DaqSimAdRunning());
  for (ImageHeaderType* slot : ScanSlots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(GetCurrentData(), nullptr);
}

// DoADC: two channels of 1000 samples at 10 kHz take 200 ms; it gives up
// 250 ms later, and every exit leaves the board in single-value mode with
// no buffer left.
TEST_F(SPSSettings, DoADCAcquiresTimesOutAndAlwaysCleansUp) {
  ol::DaqSimSetInput(1, [](std::uint64_t) { return 2.5; });
  const i16 channels[2] = {0, 1};
  std::vector<i16> out(2000, 0);
  EXPECT_EQ(DoADC(2, channels, 10000.0, 1000, out.data()), kDoADCDone);
  EXPECT_NEAR(out[1], 2.5 / 10.0 * 32768.0, 2.0);
  EXPECT_NEAR(out[1999], 2.5 / 10.0 * 32768.0, 2.0);
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
  EXPECT_FALSE(ol::DaqSimAdRunning());
  EXPECT_NEAR(ADC2realLatest2(16, 1, 0, 1), 2.5, 0.001);

  // The driver never reports the buffer: a time-out of its own.
  ol::SetDaqMessageSink(nullptr);
  const std::uint64_t before = clock_.Milliseconds();
  EXPECT_EQ(DoADC(2, channels, 10000.0, 1000, out.data()), kDoADCTimedOut);
  EXPECT_LE(clock_.Milliseconds() - before, 460ull);
  EXPECT_GE(clock_.Milliseconds() - before, 450ull);
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
  EXPECT_FALSE(ol::DaqSimAdRunning());

  // A failing set-up call ends it at once, buffer freed.
  ol::DaqSimFail(ol::DaqOp::kPutBuffer, 5);
  EXPECT_EQ(DoADC(2, channels, 10000.0, 1000, out.data()), kDoADCError);
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
}

TEST_F(SPSSettings, DoADCReportsAnOverrun) {
  const i16 channels[1] = {1};
  std::vector<i16> out(100, 0);
  ol::DaqSimForceOverrun();
  EXPECT_EQ(DoADC(1, channels, 1000.0, 100, out.data()), kDoADCError);
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
  EXPECT_FALSE(ol::DaqSimAdRunning());
}

TEST_F(SPSSettings, DisplacementLimitsClampTheZRamps) {
  struct Case {
    f64 is, fc;
    u32 extended;
    f64 is_after, fc_after;
  } cases[] = {{-3.0, -1.0, 0, 0.0, 0.0},
               {15.0, 15.0, 0, 10.0, 10.0},
               {15.0, 25.0, 1, 10.0, 20.0},
               {NAN, 5.0, 1, 0.0, 5.0}};
  SPSZLimit1 = 10.0;
  SPSZLimit2 = 20.0;
  for (const Case& c : cases) {
    sts_param.is.rampStart = c.is;
    sts_param.fc.rampStart = c.fc;
    sts_param.fc.gainOrFlag = c.extended;
    ClampSPSDisplacement();
    EXPECT_EQ(sts_param.is.rampStart, c.is_after);
    EXPECT_EQ(sts_param.fc.rampStart, c.fc_after);
  }
}

}  // namespace

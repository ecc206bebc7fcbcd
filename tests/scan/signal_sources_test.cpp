// Output-source selector, host source indices and unit texts, and the four
// indicator readings: on the simulated board, in offline mode and refused
// while the instrument is busy.
#include <cmath>

#include "base/acquisition_modes.h"
#include "base/data_sources.h"
#include "controller_settings_support.h"
#include "scan/hardware/signal_sources.h"

namespace ol = vorlan::platform;

// The tests run the output selector, the source tables and the four indicator readings against the
// simulated controller. Selecting a source writes the low four bits of register 60, and reading it
// back needs Kolt2Flag and sometimes the KOLTParam mode, because one code can stand for two
// sources. The indicator readings borrow the ADC at gain 1 and offset 0 and put its settings back.
// ScanMode, AcqMode and the ControllerLinks callbacks decide whether a reading is allowed, and
// AllInternalFlag replaces the board by fixed values.
TEST_F(ControllerTest, OutputSourceCodes) {
  struct Row {
    i32 source;
    bool kolt2;
    int code;
    // For most rows the code is the position of the source's single bit: 16 is bit 4, 32768 is bit
    // 15. 0x400000 shares code 9, and with Kolt2Flag set 512 moves to code 8, so code 9 reads back
    // as 512 without the flag and as 0x400000 with it.
    i32 back;
  } rows[] = {{1, false, 0, 1},        {256, false, 8, 256},      {512, false, 9, 512},
              {512, true, 8, 512},     {0x400000, false, 9, 512}, {0x400000, true, 9, 0x400000},
              {1024, false, 10, 1024}, {32768, false, 15, 32768}, {16, false, 4, 16}};
  // The upper four bits are set first to show that selecting a source leaves them alone.
  stm_setreg8_and_store(60, 0xF0);
  for (const Row& r : rows) {
    Kolt2Flag = r.kolt2 ? 1 : 0;
    stm_setOutputSource(r.source);
    EXPECT_EQ(Reg(60), 0xF0 | r.code) << r.source;
    EXPECT_EQ(stm_getOutputSource(), r.back) << r.source;
  }
  Kolt2Flag = 1;
  stm_setOutputSource(256);
  KOLTParam.SetMode(4);  // frequency modulation
  // Code 8 stays in the register; with Kolt2Flag set, the mode alone decides whether it reads back
  // as 256 or 512.
  EXPECT_EQ(stm_getOutputSource(), 256);
  KOLTParam.SetMode(2);
  EXPECT_EQ(stm_getOutputSource(), 512);
  stm_setOutputSource(3);
  // 3 is not a source: it is reported and code 0 is selected.
  EXPECT_EQ(Reg(60), 0xF0);
  EXPECT_EQ(Reported("stm_getOutputSource 3"), 1u);
  stm_setOutSrcBit7(0);
  // Only bit 7 changes, from 0xF0 to 0x70.
  EXPECT_EQ(Reg(60), 0x70);
  ExpectControllerMatchesShadow();
}

TEST_F(ControllerTest, HostIndicesAndUnits) {
  struct Row {
    // The index depends on the source alone, the data source also on the acquisition mode: kPhase
    // gives kMagnetic under kMfm but kPhase under kImage256.
    i32 source, mode, index, data_source;
  } rows[] = {
      {src::kTopography, acq::kImage256, srcid::kTopography, srcid::kTopography},
      {src::kPhase, acq::kMfm, srcid::kPhase, srcid::kMagnetic},
      {src::kPhase, acq::kImage256, srcid::kPhase, srcid::kPhase},
      {src::kAux1, acq::kSkpm, srcid::kAux1, srcid::kSurfacePotential},
      {src::kAux1, acq::kVeAfm, srcid::kAux1, srcid::kElasticity},
      {src::kAux1, acq::kScfm, srcid::kAux1, srcid::kCapacitanceForce},
      {src::kAux1, acq::kLmFfm, srcid::kAux1, srcid::kFfmFriction},
      {src::kAux1, acq::kImage512, srcid::kAux1, srcid::kAux1},
      {src::kAux2, acq::kVeAfm, srcid::kAux2, srcid::kViscosity},
      {src::kAux2, acq::kImage256, srcid::kAux2, srcid::kAux2},
      {src::kDissipation, acq::kImage256, srcid::kDissipation, srcid::kDissipation},
      {src::kPreScan, acq::kImage256, srcid::kPreScan, srcid::kPreScan},
      {src::kAmplitude, acq::kImage256, srcid::kAmplitude, srcid::kAmplitude},
      // The bias voltage is an item code of proclib's, not an acquisition
      // index.
      {src::kBiasVoltage, acq::kImage256, srcid::kAux1, srcid::kTopography},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DataSource2Index(r.source), r.index) << r.source;
    EXPECT_EQ(GetDataSource(r.source, r.mode), r.data_source) << r.source << " " << r.mode;
  }
  // A source without an entry falls back to kAux1 as index and to kTopography as data source, and
  // the second lookup reports it.
  EXPECT_EQ(DataSource2Index(src::kAdc6), srcid::kAux1);
  EXPECT_EQ(GetDataSource(src::kAdc6, acq::kImage256), srcid::kTopography);
  EXPECT_EQ(Reported("GetDataSource 64"), 1u);
  EXPECT_EQ(Reported("GetDataSource 2"), 1u);
  const std::pair<i32, const char*> units[] = {
      {src::kNone, ""},         {src::kTopography, "nm"}, {src::kLinearCurrent, "nA"},
      {src::kLogCurrent, "nA"}, {src::kPhase, "deg"},     {src::kBiasVoltage, "V"},
      {src::kDissipation, "V"}, {src::kNoSignal, ""},     {src::kCalcCoefficient, ""}};
  for (const auto& [source, unit] : units) {
    // Filled with letters so that an empty unit proves the terminator was written.
    char text[8] = "xxxxxxx";
    SetSourceUnitStr(text, source, sizeof text);
    EXPECT_STREQ(text, unit) << source;
  }
  // 2097152 and 6291456 are reported as unknown, yet the text still comes back empty.
  EXPECT_EQ(Reported("SetSourceUnitStr source=2097152"), 1u);
  EXPECT_EQ(Reported("SetSourceUnitStr source=6291456"), 1u);
  char small[2] = "x";
  SetSourceUnitStr(small, 512, sizeof small);
  // Two bytes leave room for one letter, so "deg" is cut to "d".
  EXPECT_STREQ(small, "d");
  SetSourceUnitStr(nullptr, 512, 4);
}

TEST_F(ControllerTest, IndicatorsReadTheBoardAtGainOneAndRestoreTheADC) {
  // Settings unlike those used for measuring, so that a missing restore would show.
  ADCChannels.SetGainOffset(16, 500, 1);
  const ol::SimController& c = ol::SimControllerInstance();
  const f64 expected = c.SignalVolts(0, c.ProbeParked());
  f64 volts = 99.0;
  const u64 before = clock_.Microseconds();
  EXPECT_EQ(stm_readCurrentIndicator(&volts), 1);
  // At least 500 microseconds pass on the test clock before the value is taken.
  EXPECT_GE(clock_.Microseconds() - before, 500u);
  EXPECT_NEAR(volts, expected, 0.001);
  EXPECT_EQ(ADCChannels.GetGain(1), 16u);
  EXPECT_EQ(ADCChannels.GetOffset(1), 500);
  EXPECT_EQ(Reg(58) & 0x30, 0x10);
  // While measuring, the offset D/A carried 0 mV; afterwards 500 mV again.
  EXPECT_EQ(DacValues(1).back(), 32768 + 500 * 65535 / 2 / 10000);
  f32 phase = 0, fmd = 0, rms = 0;
  EXPECT_EQ(stm_readPhaseIndicator(&phase), 1);
  EXPECT_EQ(stm_readFMDIndicator(&fmd), 1);
  EXPECT_EQ(stm_readRMSIndicator(&rms), 1);
  // The phase reading turns volts into degrees, 18 for each volt.
  EXPECT_NEAR(phase, c.SignalVolts(9, c.ProbeParked()) * 18.0, 0.01);
  EXPECT_NEAR(fmd, c.SignalVolts(8, c.ProbeParked()), 0.001);
  EXPECT_NEAR(rms, c.SignalVolts(7, c.ProbeParked()), 0.001);
  EXPECT_EQ(stm_readRMSIndicator(nullptr), 0);
}

TEST_F(ControllerTest, IndicatorsWaitWhileTheInstrumentIsBusy) {
  struct Row {
    i32 state;
    u32 acq;
    bool oscilloscope, lmc;
  } rows[] = {{kScanScanning, 4, false, false},
              {kScanAllPoints, 21, false, false},
              {kScanNoise, 21, false, false},
              {kScanNoiseAborting, 21, false, false},
              {kScanIdle, 4, true, false}};
  // Static, because a lambda without captures can read it.
  static bool oscilloscope;
  ControllerLinks links;
  links.oscilloscope_acquiring = [] { return oscilloscope; };
  SetControllerLinks(links);
  for (const Row& r : rows) {
    ScanMode = r.state;
    AcqMode = r.acq;
    oscilloscope = r.oscilloscope;
    // A refused reading returns 0 and must leave the caller's value, so all four start at 42; the
    // three floats then add up to 126.
    f64 current = 42.0;
    f32 phase = 42.0f, fmd = 42.0f, rms = 42.0f;
    EXPECT_EQ(stm_readCurrentIndicator(&current), 0);
    EXPECT_EQ(stm_readPhaseIndicator(&phase), 0);
    EXPECT_EQ(stm_readFMDIndicator(&fmd), 0);
    EXPECT_EQ(stm_readRMSIndicator(&rms), 0);
    EXPECT_EQ(current, 42.0);
    EXPECT_EQ(phase + fmd + rms, 126.0f);
  }
  // The refusal comes before the offset D/A is touched, so a running acquisition keeps its offset.
  EXPECT_TRUE(DacWrites().empty());
}

TEST_F(ControllerTest, OfflineIndicatorsGiveFixedValues) {
  static bool approached, lmc;
  ControllerLinks links;
  links.approached = [] { return approached; };
  links.lmc_mapping_exists = [] { return lmc; };
  SetControllerLinks(links);
  AllInternalFlag = 1;
  f64 current = 0;
  f32 phase = 0, fmd = 0, rms = 0;
  approached = false;
  EXPECT_EQ(stm_readCurrentIndicator(&current), 1);
  // Offline, the current tells the probe's state: -10 before approach, 0 once approached and 10
  // while held.
  EXPECT_EQ(current, -10.0);
  approached = true;
  stm_readCurrentIndicator(&current);
  EXPECT_EQ(current, 0.0);
  stm_setHold(1);
  stm_readCurrentIndicator(&current);
  EXPECT_EQ(current, 10.0);
  EXPECT_EQ(stm_readPhaseIndicator(&phase), 1);
  EXPECT_EQ(stm_readFMDIndicator(&fmd), 1);
  EXPECT_EQ(stm_readRMSIndicator(&rms), 1);
  EXPECT_EQ(phase, -90.0f);
  EXPECT_EQ(fmd, -5.0f);
  EXPECT_EQ(rms, -5.0f);
  // Offline the current ignores a running scan but not an LMC mapping; the
  // others the reverse.
  ScanMode = kScanScanning;
  AcqMode = 4;
  EXPECT_EQ(stm_readCurrentIndicator(&current), 1);
  EXPECT_EQ(stm_readFMDIndicator(&fmd), 0);
  ScanMode = kScanIdle;
  lmc = true;
  EXPECT_EQ(stm_readCurrentIndicator(&current), 0);
  EXPECT_EQ(stm_readFMDIndicator(&fmd), 1);
}

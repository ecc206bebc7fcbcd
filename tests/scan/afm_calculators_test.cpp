// The cantilever calculators over the current scanner's calibration record
// and the last sweep's A0 and Q, the live signal reading on the simulated
// board, and the AFM values Process records with them at the set-point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "controller_settings_support.h"
#include "platform/kolt_unit.h"
#include "scan/engine/end_of_scan.h"
#include "scan/engine/measurement_log.h"
#include "scan/engine/scan_process.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/signal_sources.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/interface/afm_calculators.h"
#include "scan/procedures/frequency_sweep.h"
#include "support/product_folder.h"
#include "vorlan/scanlib_settings.h"

namespace fs = std::filesystem;
namespace ap = vorlan::scan::ap;

namespace {

// The calibration table and the sweep results as each test found them.
class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kScannerCount; ++i) kept_[i] = SPMCalParam[i];
    kept_force_ = AutotuneForceRecord;
    range_ = KOLTParam.GetPLLDynamicRange(-1);
    for (auto& r : SPMCalParam) r = wint_SPMCalType{};
    SPMCalParam[0].currentScanner = 2;  // the current scanner's record is the third
  }
  void TearDown() override {
    for (int i = 0; i < kScannerCount; ++i) SPMCalParam[i] = kept_[i];
    AutotuneForceRecord = kept_force_;
    KOLTParam.SetPLLDynamicRange(range_);
  }
  static wint_SPMCalType& Cal() { return SPMCalParam[2]; }
  static void Calibrate(u16 valid) {
    Cal().forceCalValid = Cal().rmsCalValid = Cal().fmdCalValid = valid;
    Cal().springConstant = 2.0;
    Cal().deflectionSensitivity = 50.0;
    Cal().zeroDeflectionVoltage = 2.0;
    Cal().rmsSensitivity = -20.0;  // the sign of the sensitivity never shows
    Cal().fmdOrigin = 0.5;
  }

  wint_SPMCalType kept_[kScannerCount];
  ForceConversionRecord kept_force_;
  i16 range_ = 0;
};

TEST_F(CalculatorTest, ConvertWithTheCurrentScannersCalibration) {
  AutotuneForceRecord.freeAmplitude = 0.5;  // A0: 10 nm
  AutotuneForceRecord.q = 100.0;
  KOLTParam.SetPLLDynamicRange(152);
  struct Row {
    u16 valid;
    f64 (*fn)(f64);
    f64 in, out;
  } rows[] = {
      {1, dl_CalcRMS2Amplitude, 0.25, 5.0},
      {1, dl_CalcRMS2Amplitude, -0.25, 5.0},
      {1, dl_CalcV2Force, 3.0, 100.0},
      {1, dl_CalcV2Force, 2.0, 0.0},  // at the zero-deflection voltage
      {1, dl_CalcV2Force, 1.5, -50.0},
      {1, dl_CalcRMS2Force, 0.25, 2.0 * (100.0 - 25.0) / (2.0 * 5.0 * 100.0)},
      {1, dl_CalcRMS2Force, 0.0, 0.0},  // no amplitude: no division
      {1, dl_CalcFreqShift, 1.0, 7.6},
      {0, dl_CalcRMS2Amplitude, 0.25, 0.0},
      {0, dl_CalcV2Force, 3.0, 0.0},
      {0, dl_CalcRMS2Force, 0.25, 0.0},  // amplitudes 0 without an RMS calibration
      {0, dl_CalcFreqShift, 1.0, 0.0},
  };
  for (const Row& r : rows) {
    Calibrate(r.valid);
    const f64 got = r.fn(r.in);
    EXPECT_NEAR(got, r.out, 1e-12)
        << "valid " << r.valid << " in " << r.in << " row " << (&r - rows);
  }
  // Another scanner's calibration is not the current one's.
  Calibrate(1);
  SPMCalParam[0].currentScanner = 3;
  EXPECT_EQ(dl_CalcV2Force(3.0), 0.0);
  // A scanner number beyond the table means the last scanner.
  SPMCalParam[0].currentScanner = 9;
  SPMCalParam[5] = Cal();
  EXPECT_EQ(dl_CalcV2Force(3.0), 100.0);
}

TEST_F(CalculatorTest, ForceFromRMSNeedsTheSweepsA0AndQ) {
  Calibrate(1);
  KOLTParam.SetPLLDynamicRange(152);
  struct Row {
    f64 a0, q;
    i16 can;
  } rows[] = {{0.5, 100.0, 1}, {0.0, 100.0, 0}, {0.5, 0.0, 0}, {0.0, 0.0, 0}};
  for (const Row& r : rows) {
    AutotuneForceRecord.freeAmplitude = r.a0;
    AutotuneForceRecord.q = r.q;
    EXPECT_EQ(dl_CanCalcRMS2Force(), r.can) << r.a0 << " " << r.q;
    EXPECT_EQ(dl_CalcRMS2Force(0.25) != 0.0, r.can == 1) << r.a0 << " " << r.q;
  }
  // Without a PLL dynamic range there is no frequency scale.
  KOLTParam.SetPLLDynamicRange(0);
  EXPECT_EQ(dl_CalcFreqShift(1.0), 0.0);
}

}  // namespace

// The live reading on the simulated board: the mean in volts at the ADC's
// gain and offset, with the filter and the output selection restored.
TEST_F(ControllerTest, SignalValueIsTheMeanReadingWithTheSelectionRestored) {
  ADCChannels.SetADCSettingBySource(1, 1000.0, 0, 0, 1);
  stm_setOutputSource(4);
  stm_setOutSrcBit7(1);
  const int reg60 = Reg(60);
  Clear();
  const vorlan::platform::SimController& c = vorlan::platform::SimControllerInstance();
  const f64 expected = c.SignalVolts(0, c.ProbeParked());
  const u64 before = clock_.Microseconds();
  const f64 got = dl_GetCurrentSignalValue(1, 50000.0, 10);
  EXPECT_NEAR(got, expected, 0.001);
  EXPECT_GE(clock_.Microseconds() - before, 500000u);
  // Source 1 was selected for the readings, then the earlier selection.
  const std::vector<int> selections = Latched(60);
  ASSERT_FALSE(selections.empty());
  EXPECT_EQ(selections.front() & 0x0F, 0);
  EXPECT_EQ(ADCChannels.GetFilter(1), 1000.0);
  EXPECT_EQ(ADCChannels.GetGain(1), 1u);
  EXPECT_EQ(Reg(60), reg60);
  EXPECT_EQ(stm_getOutputSource(), 4);
  // A count below 1 takes one reading: the mean of it, never a division by 0.
  for (const i32 count : {0, -5})
    EXPECT_NEAR(dl_GetCurrentSignalValue(1, 50000.0, count), expected, 0.001) << count;

  // A board that fails the fourth read and every one after: reported once,
  // the mean of the three values read; none read gives 0.
  const std::size_t errors = ErrorLines("ERROR").size();
  vorlan::platform::DaqSimFail(vorlan::platform::DaqOp::kGetSingle,
                               vorlan::platform::kOlNoCommandResponse, 100, 3);
  EXPECT_NEAR(dl_GetCurrentSignalValue(1, 50000.0, 10), expected, 0.001);
  EXPECT_EQ(ErrorLines("ERROR").size(), errors + 1);
  EXPECT_EQ(dl_GetCurrentSignalValue(1, 50000.0, 10), 0.0);
  EXPECT_EQ(ErrorLines("ERROR").size(), errors + 2);
  EXPECT_EQ(stm_getOutputSource(), 4);
}

namespace {

void Unused() {}

// Process of an AFM scan with the calculators installed as at start-up.
class AFMProcessTest : public CalculatorTest {
 protected:
  void SetUp() override {
    CalculatorTest::SetUp();
    home_ = UseProductFolder("afm-calculators");
    fs::create_directories(home_);
    ApCallbackFunctionTableType table{};
    for (auto& slot : table.slot) slot = &Unused;
    // The offered title is taken; the host shows and announces whatever comes.
    table.slot[ApSlot(ap::kInputText)] = reinterpret_cast<ApCallbackSlot>(
        +[](void*, const char*, const char* offered, char* answer, u16 length) -> i16 {
          std::snprintf(answer, length + 1u, "%s", offered);
          return 1;
        });
    table.slot[ApSlot(ap::kNotifyDataChanged)] =
        reinterpret_cast<ApCallbackSlot>(+[]() -> i32 { return 1; });
    table.slot[ApSlot(ap::kAnnounceDataItem)] =
        reinterpret_cast<ApCallbackSlot>(+[](void*, u16) {});
    table.slot[ApSlot(ap::kShowDisplayWindow)] =
        reinterpret_cast<ApCallbackSlot>(+[](u16, i32) -> i32 { return 1; });
    ApCopyCallbackTable(&table);
    ControllerOpen = 1;
    NoSpmFlag = 1;
    dl_SetDataDirectoryName("C:\\Vorlan\\data");
    InitMeasurementLog();
    StopAtEndOfScan = 1;
    GrabRepeatCount = 0;
    UpDownScan = 0;
    qvSTM.LevellingMode = 1;
    qvSTM.AutoTitle = 0;
    ScanMode = kScanFinished;
    InstallAFMCalculators();
  }
  void TearDown() override {
    SetAFMSignalLinks({});
    while (ImageHeaderType* im = GetDataListHead()) EraseCurrentData(im);
    SetCurrentData(nullptr);
    ControllerOpen = 0;
    NoSpmFlag = 0;
    ScanEngine.Reset();
    ClearHostCallbacks();
    fs::remove_all(home_);
    CalculatorTest::TearDown();
  }
  // A flat 8 x 8 AFM topography scan in slot 0.
  static void RawAFMScan(u32 afm_mode, f32 set_point) {
    constexpr int n = 8;
    ImageHeaderType* raw = AllocateHeader();
    InitImageHeader(raw, n, n);
    raw->nx = raw->ny = n;
    raw->kind = kKindImage;
    raw->adcSourceBit = 1;
    raw->source = 1;
    raw->scanParamsValid = 1;
    raw->spmType = kStageAFM;
    raw->afmMode = afm_mode;
    raw->setPoint = set_point;
    ASSERT_TRUE(AllocImageData(raw));
    for (int k = 0; k < n * n; ++k) raw->pixelData[k] = static_cast<u16>(static_cast<i16>(k - 30));
    for (int c = 0; c < kScanChannelCount; ++c) ScanChannels[c] = {c < 1 ? 1 : 0, 1};
    ChannelNx = ChannelNy = n;
    scan_nx = scan_ny = n;
    CurLineProc = n;
    ScanSlots[0] = raw;
  }
  fs::path home_;
};

TEST_F(AFMProcessTest, ProcessedAFMImagesCarryForceAndAmplitudeAtTheSetPoint) {
  Calibrate(1);
  AutotuneForceRecord.freeAmplitude = 0.5;
  AutotuneForceRecord.q = 100.0;
  struct Row {
    u32 afm_mode;
    f32 set_point;
    f64 force, amplitude;
    i16 valid;
  } rows[] = {{1, 3.0f, 100.0, 0.0, 1},
              {1, 2.0f, 0.0, 0.0, 0},  // at the zero-deflection voltage nothing is recorded
              {2, 0.25f, 0.15, 5.0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.afm_mode);
    RawAFMScan(r.afm_mode, r.set_point);
    Process(&ScanSlots[0], 2, 1);
    ImageHeaderType* item = GetCurrentData();
    ASSERT_NE(item, nullptr);
    EXPECT_NEAR(item->afmConversion, r.force, 1e-9);
    EXPECT_NEAR(item->cantileverAmplitude, r.amplitude, 1e-9);
    EXPECT_EQ(item->afmSignalValid, r.valid);
    EraseCurrentData(item);
    fs::remove_all(home_ / "data");
  }
}

}  // namespace

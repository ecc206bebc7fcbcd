// Spectroscopy acquisitions on the simulated instrument, from the start
// export through the scan tick to the processed data item.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "platform/sim_sample.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/main_scan.h"
#include "scan/engine/measurement_log.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan_engine_support.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_settings.h"

namespace ol = vorlan::platform;

namespace {

class SpectroscopyScan : public ScanEngineTest {
 protected:
  void SetUp() override {
    ScanEngineTest::SetUp();
    qvSTM.AutoTitle = 1;  // titled from the window, no prompt
    InstallSpectroscopySetUpStandIn();
  }
  void TearDown() override {
    SetStartScanLinks({});
    ScanEngineTest::TearDown();
  }
  // The curves keep the clock they were given.
  static void Mode(u32 mode) {
    setAcqMode(mode);
    CaptureSPMCondition();
  }
};

// Without the spectroscopy set-up a curve or mapping scan would run with
// whatever ramp, point count, clock and pixel number the controller last
// had: the start refuses and names the missing feature.
TEST_F(SpectroscopyScan, CurveAndMappingScansRefuseWithoutTheSpectroscopySetUp) {
  SetStartScanLinks({});
  sts_param.iv.nPoints = 300;
  sts_param.iv.curveCount = 2;
  sts_param.iv.dataSource = 4;
  sts_param.mappingPoints = 16;
  sts_param.SPSAcqMode = 12;
  for (u32 mode : {12u, 11u}) {
    Mode(mode);
    const std::size_t before =
        ErrorLines("Program error - Missing feature: Spectroscopy set-up").size();
    dl_pb_SingleScan();
    EXPECT_NE(ScanMode.load(), kScanScanning) << mode;
    // (A mapping start may ask once more for the curve of its bias pre-scan.)
    EXPECT_GT(ErrorLines("Program error - Missing feature: Spectroscopy set-up").size(), before)
        << mode;
    EXPECT_EQ(GetCurrentData(), nullptr) << mode;
    for (ImageHeaderType* slot : ScanSlots) EXPECT_EQ(slot, nullptr) << mode;
  }
  const std::size_t errors =
      ErrorLines("Program error - Missing feature: Spectroscopy set-up").size();
  EXPECT_EQ(LinesWith(ReadFile("VorlanScan700.log"), "Missing feature: Spectroscopy set-up").size(),
            2 * errors)
      << "a trace line and an error line per refusal";
}

TEST_F(SpectroscopyScan, IVCurveOf300PointsGivesA300PointSpectrum) {
  sts_param.iv.nPoints = 300;
  sts_param.iv.curveCount = 2;
  sts_param.iv.dataSource = 4;
  Mode(12);
  dl_pb_SingleScan();
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(scan_nx, 364);
  TickWhile(kScanScanning);
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  const ImageHeaderType* spectrum = GetCurrentData();
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(spectrum->kind, kKindCurve);
  EXPECT_EQ(spectrum->nx, 300);
  ASSERT_NE(spectrum->specData, nullptr);
  EXPECT_NE(std::string(spectrum->path).find("Spec"), std::string::npos) << spectrum->path;
}

TEST_F(SpectroscopyScan, MappingScanFillsItsPlanesAndKeepsThemWithTheImage) {
  sts_param.mappingPoints = 16;
  sts_param.SPSAcqMode = 12;
  sts_param.iv.dataSource = 4;
  // A flat sweep (amplitude 0) as in the zero register file this test was
  // written against, instead of the start-up sweep of -1 to 1 V: every
  // plane is measured at the same bias.
  stm_setBiasScanAmp(12, 0.0);
  Mode(11);
  dl_pb_SingleScan();
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  ASSERT_NE(ScanSlots[0], nullptr);
  ASSERT_NE(ScanSlots[0]->mappingSetData, nullptr);
  TickWhile(kScanScanning);
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  const ImageHeaderType* image = GetCurrentData();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, kKindImage);
  const CITSHeaderType* set = image->mappingSetData;
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->ImageCount, 16);
  // Every plane received the samples of its bias value (the planes start
  // cleared) and was scaled over their range.
  for (int q = 0; q < 16; ++q) {
    const CITSImageRecordType* r = CITSRecord(set, q);
    EXPECT_NE(r->AdcLow, 0) << q;
    EXPECT_EQ(r->DataSource, 4u);
    const u16* plane = static_cast<const u16*>(r->Plane.block);
    const auto [lo, hi] = std::minmax_element(plane, plane + set->SizeX * set->SizeY);
    EXPECT_EQ(*lo, 0) << q;
    EXPECT_EQ(*hi, r->AdcLow == r->AdcHigh ? 0 : 65535) << q;
  }
  EXPECT_NE(std::string(image->path).find("SPSMapping"), std::string::npos) << image->path;
}

}  // namespace

// Spectroscopy acquisitions on the simulated instrument, from the start
// export through the scan tick to the processed data item.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/acquisition_modes.h"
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

TEST_F(SpectroscopyScan, IVCurveOf512PointsGivesA512PointSpectrum) {
  sts_param.iv.nPoints = 512;
  sts_param.iv.curveCount = 2;
  sts_param.iv.dataSource = 4;
  Mode(12);
  dl_pb_SingleScan();
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(scan_nx, 576);
  TickWhile(kScanScanning);
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  const ImageHeaderType* spectrum = GetCurrentData();
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(spectrum->kind, kKindCurve);
  EXPECT_EQ(spectrum->nx, 512);
  ASSERT_NE(spectrum->specData, nullptr);
  EXPECT_NE(std::string(spectrum->path).find("Spec"), std::string::npos) << spectrum->path;
}

TEST_F(SpectroscopyScan, MappingScanFillsItsPlanesAndKeepsThemWithTheImage) {
  sts_param.mappingPoints = 16;
  sts_param.SPSAcqMode = 12;
  sts_param.iv.dataSource = 4;
  // A flat sweep: every plane is measured at the same bias, with the tip at
  // the set gap.
  sts_param.iv.rampStart = sts_param.iv.rampEnd = 0.5;
  stm_setZscan_ofsV(acq::kISCurve, 0.0);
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

// Spectroscopy acquisitions on the simulated instrument, from the start
// export through the scan tick to the processed data item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/spectrum_file.h"
#include "platform/files.h"
#include "platform/sim_sample.h"
#include "saved_curve_support.h"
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
#include "scan/hardware/option_flags.h"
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
  void TearDown() override { ScanEngineTest::TearDown(); }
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

// An I-V curve of the simulated tunnel junction, from the start export to
// the saved spectrum file: the bias scale v0 fitted back from the file is
// the model's, and every point lies on the fitted model within its noise.
TEST_F(SpectroscopyScan, IVCurveMatchesTheTunnellingModel) {
  ol::SimSample().v0 = 0.4;
  ol::SimSample().g0_na = 0.5;
  ol::SimSample().signal_noise_v = 0.002;
  ol::SimSample().noise_seed = 11;
  // The controller's clock paces the A/D, one conversion per ramp point, as
  // the instrument runs without the internal-clock option.
  IntClkFlag = 0;
  stm_setZscan_ofsV(acq::kISCurve, 0.0);  // the tip at the set gap
  sts_param.iv.clock.SetNearest(1000.0);
  sts_param.iv.rampStart = -1.0;
  sts_param.iv.rampEnd = 1.0;
  sts_param.iv.directionIndex = 1;
  sts_param.iv.nPoints = 128;
  sts_param.iv.curveCount = 4;
  sts_param.iv.dataSource = 4;
  Mode(acq::kIVCurve);
  dl_pb_SingleScan();
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  TickWhile(kScanScanning);
  const ImageHeaderType* spectrum = GetCurrentData();
  ASSERT_NE(spectrum, nullptr);
  const SavedCurve c = ReadSavedCurve(spectrum->path);
  ASSERT_EQ(c.x.size(), 128u);
  EXPECT_NEAR(std::min(c.x.front(), c.x.back()), -1.0, 0.02);
  EXPECT_NEAR(std::max(c.x.front(), c.x.back()), 1.0, 0.02);

  // Least squares: for each trial v0 the best amplitude of sinh(V / v0).
  f64 best_v0 = 0.0, best_amp = 0.0, best = INFINITY;
  for (f64 v0 = 0.1; v0 <= 2.0; v0 += 0.0005) {
    f64 sy = 0.0, ss = 0.0;
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      const f64 s = std::sinh(c.x[i] / v0);
      sy += s * c.y[i];
      ss += s * s;
    }
    const f64 amp = sy / ss;
    f64 r = 0.0;
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      const f64 d = c.y[i] - amp * std::sinh(c.x[i] / v0);
      r += d * d;
    }
    if (r < best) best = r, best_v0 = v0, best_amp = amp;
  }
  EXPECT_NEAR(best_v0, 0.4, 0.008);
  EXPECT_GT(best_amp, 0.0) << "the current rises with the bias";
  // The largest current (about 6 nA) against the noise of four averaged
  // curves: the residual stays within a few standard deviations.
  const f64 scale = best_amp / 0.5;  // Y units per nA of the model at the gap
  const f64 sigma = 0.002 / 2.0 * std::fabs(scale);
  EXPECT_LT(std::sqrt(best / static_cast<f64>(c.x.size())), 3.0 * sigma + 1e-6);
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

// A mapping of 16 planes over a bias ramp of the simulated junction, saved
// with its image: the planes are sorted by their bias, and every pixel of
// every plane is the tunnelling model's current at that bias (one scale for
// the whole set, the current amplifier's) within the planes' 16-bit steps.
TEST_F(SpectroscopyScan, MappingPlanesMatchTheTunnellingModelAtEveryPixel) {
  ol::SimSample().v0 = 0.4;
  ol::SimSample().g0_na = 0.5;
  IntClkFlag = 0;  // the controller's clock paces the A/D, as in the I-V test
  sts_param.mappingPoints = 16;
  sts_param.SPSAcqMode = acq::kIVCurve;
  sts_param.iv.dataSource = 4;
  sts_param.iv.rampStart = -1.0;
  sts_param.iv.rampEnd = 1.0;
  sts_param.iv.directionIndex = 0;
  stm_setZscan_ofsV(acq::kISCurve, 0.0);
  Mode(acq::kSpsMapping);
  dl_pb_SingleScan();
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  TickWhile(kScanScanning);
  const ImageHeaderType* image = GetCurrentData();
  ASSERT_NE(image, nullptr);
  const CITSHeaderType* set = image->mappingSetData;
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->ImageCount, 16);
  EXPECT_TRUE(ol::PathExists(image->path)) << image->path;

  const auto model = [](f64 v) { return ol::TunnelCurrentNa(v, ol::SimSample().gap0_nm); };
  const auto value = [](const CITSImageRecordType* r, std::size_t i) {
    const u16* plane = static_cast<const u16*>(r->Plane.block);
    return r->DataMin + (r->DataMax - r->DataMin) * plane[i] / 65535.0;
  };
  const std::size_t pixels = static_cast<std::size_t>(set->SizeX) * set->SizeY;
  std::vector<f64> voltages;
  f64 sym = 0.0, smm = 0.0;
  for (int q = 0; q < 16; ++q) {
    const CITSImageRecordType* r = CITSRecord(set, q);
    voltages.push_back(r->Voltage);
    sym += value(r, 0) * model(r->Voltage);
    smm += model(r->Voltage) * model(r->Voltage);
  }
  EXPECT_TRUE(std::is_sorted(voltages.begin(), voltages.end()));
  EXPECT_NEAR(voltages.front(), -1.0, 0.01);
  EXPECT_NEAR(voltages.back(), 1.0 - 2.0 / 16.0, 0.01);
  const f64 scale = sym / smm;  // Y units per nA
  ASSERT_GT(scale, 0.1) << "the current rises with the bias";
  for (int q = 0; q < 16; ++q) {
    const CITSImageRecordType* r = CITSRecord(set, q);
    const f64 step = std::fabs(r->DataMax - r->DataMin) / 65535.0;
    const f64 expected = scale * model(r->Voltage);
    f64 worst = 0.0;
    for (std::size_t i = 0; i < pixels; ++i)
      worst = std::max(worst, std::fabs(value(r, i) - expected));
    EXPECT_LT(worst, 0.005 * std::fabs(scale) + 2.0 * step)
        << "plane " << q << " at " << r->Voltage << " V";
  }
}

}  // namespace

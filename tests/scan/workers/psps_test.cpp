// Point spectroscopy during a scan on the simulated instrument: the
// worker's topography with a force curve at every listed point, from the
// start button through the scan tick to the saved files; pause and abort.
#include "scan/engine/psps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "platform/daq_board.h"
#include "platform/files.h"
#include "platform/sim_sample.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_status_record.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/controller_defaults.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/saved_curve_support.h"
#include "scan/scan_engine_support.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_spectroscopy.h"

namespace ol = vorlan::platform;
namespace ap = vorlan::scan::ap;

namespace {

class PointSpectroscopy : public ScanEngineTest {
 protected:
  void SetUp() override {
    ScanEngineTest::SetUp();
    InstallPSPSLinks();
    ol::DaqSimSetSingleValueUs(10);
    qvSTM.AutoTitle = 1;  // titled from the window, no prompt
    IntClkFlag = 0;       // the controller's clock paces the spectra's A/D
    SPMCalParam[0].zSensitivity = 0.5;
    CSPSCurveParam& fc = sts_param.fc;
    fc.clock.SetNearest(1000.0);
    fc.nPoints = 128;
    fc.directionIndex = 1;
    fc.gainOrFlag = 0;
    fc.rampStart = 3.0;
    fc.rampEnd = -3.0;
    fc.curveCount = 2;
    fc.dataSource = 16;
    sts_param.SPSAcqMode = acq::kForceCurve;
    CSPSDisplay& list = sts_param.psps;
    list.PSPSImageSize = 1;  // 64 a side
    list.rect[0] = list.rect[1] = 0;
    list.rect[2] = list.rect[3] = 63;
    PSPS_RemoveAll(&list);
    ol::SimSampleParams& m = ol::SimSample();
    m.modulus_gpa = 2.0;
    m.tip_radius_nm = 10.0;
    m.adhesion_nn = 1.5;
    m.attract_range_nm = 1.0;
    m.spring_n_per_m = 2.0;
    m.sensitivity_v_per_nm = 0.05;
    ScanChannels[0] = {1, 1};  // topography, measured forward
    setAcqMode(20);
    CaptureSPMCondition();
  }
  void TearDown() override {
    if (CPSPS* psps = PSPSObject()) psps->Abort();
    for (int i = 0; i < 100 && PSPSObject(); ++i) Tick();
    PSPS_RemoveAll(&sts_param.psps);
    ScanEngineTest::TearDown();
  }
  static void AddPoints(const std::vector<std::pair<int, int>>& points) {
    for (auto [x, y] : points) (void)dl_pb_SPSParam_PSPS_Add(1, x, y);
  }
  bool RunToEnd(int seconds = 120) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (PSPSObject() && std::chrono::steady_clock::now() < end) {
      Tick();
      std::this_thread::yield();
    }
    return PSPSObject() == nullptr;
  }
  static std::vector<ImageHeaderType*> Items(u32 kind) {
    std::vector<ImageHeaderType*> out;
    for (ImageHeaderType* im = GetDataListHead(); im; im = im->next)
      if (im->kind == kind) out.push_back(im);
    return out;
  }
  static bool Logged(const std::vector<std::string>& errors, const char* text) {
    for (const std::string& e : errors)
      if (e.find(text) != std::string::npos) return true;
    return false;
  }
};

// Eight listed points: the worker stops at each, a force curve is measured
// and saved there, and the topography is saved with the curves grouped
// under it; each curve gives back the sample's modulus.
TEST_F(PointSpectroscopy, EightPointsGiveEightSavedCurvesAndTheImage) {
  const std::vector<std::pair<int, int>> points = {{0, 0},   {40, 3},  {5, 3},   {63, 20},
                                                   {10, 30}, {32, 32}, {50, 50}, {1, 63}};
  AddPoints(points);
  ASSERT_EQ(sts_param.psps.nPoints, 8);
  StartOneScan();
  ASSERT_NE(PSPSObject(), nullptr);
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  const std::vector<ImageHeaderType*> images = Items(kKindImage);
  ASSERT_EQ(images.size(), 1u);
  const ImageHeaderType* image = images[0];
  EXPECT_EQ(image->nx, 64);
  EXPECT_EQ(image->ny, 64);
  EXPECT_TRUE(ol::PathExists(image->path)) << image->path;
  EXPECT_EQ(image->groupId, static_cast<i32>(image->itemId));

  const std::vector<ImageHeaderType*> curves = Items(kKindCurve);
  ASSERT_EQ(curves.size(), 8u);
  std::vector<std::pair<int, int>> measured;
  for (const ImageHeaderType* c : curves) {
    measured.emplace_back(c->stsPointX, c->stsPointY);
    EXPECT_EQ(c->groupId, static_cast<i32>(image->itemId));
    ASSERT_TRUE(ol::PathExists(c->path)) << c->path;
  }
  // In the order the worker reached them: row by row.
  EXPECT_EQ(measured,
            (std::vector<std::pair<int, int>>{
                {0, 0}, {5, 3}, {40, 3}, {63, 20}, {10, 30}, {32, 32}, {50, 50}, {1, 63}}));

  const ol::SimSampleParams& m = ol::SimSample();
  const f64 r = m.tip_radius_nm, a = m.attract_range_nm;
  const f64 volts_per_nn = m.sensitivity_v_per_nm / m.spring_n_per_m;
  for (const ImageHeaderType* c : {curves.front(), curves.back()}) {
    const SavedCurve curve = ReadSavedCurve(c->path);
    ASSERT_EQ(curve.x.size(), 128u);
    const LinearFit2 fit = FitTwoColumns(
        curve, [r](f64 x) { return x >= 0.0 ? 4.0 / 3.0 * std::sqrt(r) * std::pow(x, 1.5) : 0.0; },
        [a](f64 x) { return x >= 0.0 ? -1.0 : -a * a / ((a - x) * (a - x)); });
    EXPECT_NEAR(fit.a / volts_per_nn, 2.0, 0.04);
  }
}

// A pause holds the worker; an abort ends it at once, and the short image
// is dropped with the grouping of its curves.
TEST_F(PointSpectroscopy, AbortDropsTheShortImageAndReleasesItsCurves) {
  AddPoints({{3, 0}});
  StartOneScan();
  CPSPS* psps = PSPSObject();
  ASSERT_NE(psps, nullptr);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Items(kKindCurve).empty() && std::chrono::steady_clock::now() < end) Tick();
  ASSERT_EQ(Items(kKindCurve).size(), 1u);
  PauseScan();
  EXPECT_EQ(psps->GetFinishFlag(), 1);
  AT_AbortScan();
  EXPECT_FALSE(PSPSThread_StillActive());
  ASSERT_TRUE(RunToEnd(10));
  EXPECT_TRUE(Items(kKindImage).empty());
  ASSERT_EQ(Items(kKindCurve).size(), 1u);
  EXPECT_EQ(Items(kKindCurve)[0]->groupId, -1);
  EXPECT_FALSE(Logged(Errors(), "timeout"));
  // A new scan may start.
  EXPECT_EQ(StartPSPSThread(0), 0);
}

// The display windows the library selected, in order (user-interface
// thread only).
std::vector<u32>& Selected() {
  static std::vector<u32> windows;
  return windows;
}

// A spectrum that has not ended 10 s after the worker stopped at its point:
// the worker goes on (here into a pause, so that its image cannot end
// first) and the time-out is reported; the spectrum's own end is still
// handled when it comes: the scan's state is restored, the spectrum drawn
// in the spectrum window, and the image saved with it. The grab button
// toggles while the scan runs.
TEST_F(PointSpectroscopy, SpectrumNotEndedInTenSecondsLetsTheWorkerGoOn) {
  ApCallbackFunctionTableType table{};
  table.slot[ApSlot(ap::kSelectDisplayWindow)] =
      reinterpret_cast<ApCallbackSlot>(+[](u32 window) { Selected().push_back(window); });
  ApCopyCallbackTable(&table);
  Selected().clear();
  AddPoints({{3, 0}});
  qvSTM.AutoTitle = 0;  // the spectrum sets it for itself and puts it back
  StartOneScan();
  CPSPS* psps = PSPSObject();
  ASSERT_NE(psps, nullptr);
  const auto until = [](auto done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    return done();
  };
  ASSERT_TRUE(until([psps] { return psps->AtPoint(); }));

  // The host's buttons: the grab button shows the toggle.
  ASSERT_EQ(StopAtEndOfScan, 0);
  wint_MainScanFunctionType record{};
  const u32 waiting = FillMainScanRecord(&record);
  EXPECT_EQ(waiting & 0x17u, 0x17u);
  EXPECT_NE(waiting & 0x800u, 0u);
  dl_pb_Grab();
  EXPECT_TRUE(psps->GrabToggled());
  EXPECT_EQ(FillMainScanRecord(&record) & 0x800u, 0u);

  const u32 topography_mode = stm_getAcqMode();
  Tick();  // starts the spectrum
  ASSERT_NE(ScanSlots[ScanSlotIndex], nullptr);
  EXPECT_EQ(qvSTM.AutoTitle, 1);
  psps->SetFinishFlag(1);
  clock_.AdvanceMs(10000);
  ASSERT_TRUE(until([psps] { return !psps->AtPoint(); }));
  const i32 done = psps->PointsDone();
  EXPECT_EQ(done, 4);  // at the point, not further: the worker pauses

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Items(kKindCurve).empty() || ScanSlots[ScanSlotIndex] || qvSTM.AutoTitle != 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    Tick();
  }
  EXPECT_TRUE(Logged(Errors(), "CPSPS::MainProcessing.  TEC_SPS_TIMEOUT"));
  EXPECT_EQ(stm_getAcqMode(), topography_mode);
  // Drawn in the spectrum window, then back to the first.
  ASSERT_GE(Selected().size(), 2u);
  EXPECT_EQ(Selected()[Selected().size() - 2], 4u);
  EXPECT_EQ(Selected().back(), 0u);

  psps->SetFinishFlag(0);
  ASSERT_TRUE(RunToEnd());
  ApCopyCallbackTable(nullptr);
  ASSERT_EQ(Items(kKindImage).size(), 1u);
  ASSERT_EQ(Items(kKindCurve).size(), 1u);
  EXPECT_EQ(Items(kKindCurve)[0]->groupId, static_cast<i32>(Items(kKindImage)[0]->itemId));
  EXPECT_EQ(Items(kKindCurve)[0]->stsPointX, 3);
}

}  // namespace

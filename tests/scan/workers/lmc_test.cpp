// The LMC mapping object on the simulated instrument: a map of force curves
// from the start export through the worker and the scan tick to the saved
// file; pause, resume, abort and a worker that does not stop.
#include "scan/engine/lmc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "base/mapping_file_section.h"
#include "platform/daq_board.h"
#include "platform/files.h"
#include "platform/sim_sample.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/scan_engine_support.h"
#include "vorlan/scanlib_calibration.h"

namespace ol = vorlan::platform;

namespace {

class LMCMapping : public ScanEngineTest {
 protected:
  void SetUp() override {
    ScanEngineTest::SetUp();
    RegisterMappingFileSections();  // the saved map carries its planes
    InstallLMCLinks();
    // A single A/D read takes 10 us of the manual clock, so that each
    // reading ends when its time has passed.
    ol::DaqSimSetSingleValueUs(10);
    qvSTM.AutoTitle = 1;  // titled from the window, no prompt
    // The scanner's Z drive as the simulated scanner's: 10 nm per volt.
    SPMCalParam[0].zSensitivity = 10.0 * 10.0 / SPMCalParam[0].piezoVoltage;
    Enable_LMCSoftFC_Dlg = 0;
    InitLMCantileverDefaults(&LMCantileverParam);
    wint_LMCantileverType& p = LMCantileverParam;
    p.LMCMode = kLMCMapping;
    p.imageSize = 32;
    p.pointsPerSweep = 16;
    p.zCentre = 0.0;
    p.zHalfRange = 5.0;
    p.rampCode = 32;  // out from the far end and back
    p.softForceCurve = 0;
    p.lmcClock.SetNearest(200.0);
    p.topoClock.SetNearest(100.0);
  }
  void TearDown() override {
    // A test that failed half-way leaves no worker behind.
    if (CLMC* lmc = LMCObject()) lmc->Abort();
    for (int i = 0; i < 100 && LMCObject(); ++i) Tick();
    ol::DaqSimSetInput(4, nullptr);
    Enable_LMCSoftFC_Dlg = 0;
    ScanEngineTest::TearDown();
  }
  // Ticks until the object is gone (at most `seconds` of real time).
  bool RunToEnd(int seconds = 120) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (LMCObject() && std::chrono::steady_clock::now() < end) {
      Tick();
      std::this_thread::yield();
    }
    return LMCObject() == nullptr;
  }
  // Ticks until the worker has measured at least `points` pixels.
  bool TickUntilPoints(i32 points) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (LMCObject() && LMCObject()->PointsDone() < points &&
           std::chrono::steady_clock::now() < end) {
      Tick();
      std::this_thread::yield();
    }
    return LMCObject() && LMCObject()->PointsDone() >= points;
  }
  static std::string LoggedInternal(const std::vector<std::string>& errors, const char* text) {
    for (const std::string& e : errors)
      if (e.find(text) != std::string::npos) return e;
    return {};
  }
};

// 32 x 32 force curves of the Hertz contact: the saved map holds the
// topography and one plane per sweep point, and the modulus fitted back
// from the deflection planes is the sample's.
TEST_F(LMCMapping, MapOf32By32CurvesIsSavedAndShowsTheModulus) {
  ol::SimSample().modulus_gpa = 0.8;
  ol::SimSample().tip_radius_nm = 10.0;
  ol::SimSample().adhesion_nn = 1.0;
  ol::SimSample().spring_n_per_m = 1.0;
  ol::SimSample().sensitivity_v_per_nm = 0.05;
  ASSERT_EQ(dl_pb_LMCantilever_Start(), 0);
  ASSERT_NE(LMCObject(), nullptr);
  ASSERT_TRUE(RunToEnd());

  ImageHeaderType* item = GetCurrentData();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->nx, 32);
  EXPECT_EQ(item->ny, 32);
  EXPECT_EQ(item->mode, 51u);
  EXPECT_EQ(item->lmSubMode, kLMCMapping);
  EXPECT_NE(std::string(item->path).find("LMC-Mapping"), std::string::npos) << item->path;
  EXPECT_TRUE(ol::PathExists(item->path)) << item->path;
  EXPECT_GT(ol::FileSize(item->path), 16 * 32 * 32 * 2);
  CITSHeaderType* set = item->mappingSetData;
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->ImageCount, 16);

  // Sweep points 0..7 run from +5 nm down to -5 nm; the pixel's deflection
  // in volts from each plane's raw range.
  const auto volts = [&](int plane, int x, int y) {
    const CITSImageRecordType* r = CITSRecord(set, plane);
    const u16 p = GetCITSImagePtr(set, plane, y)[x];
    const f64 raw = r->AdcLow + p / 65535.0 * (r->AdcHigh - r->AdcLow);
    return static_cast<f64>(ADC2Volts(static_cast<u32>(std::lround(raw)), 1, 0));
  };
  EXPECT_NEAR(CITSRecord(set, 0)->Voltage, 5.0f, 1e-4f);
  EXPECT_NEAR(CITSRecord(set, 7)->Voltage, -5.0f, 1e-4f);
  // Deflection = (4/3 E sqrt(R) d^1.5 - adhesion) / k x sensitivity: the
  // difference of two indentations gives E.
  const f64 d1 = -CITSRecord(set, 5)->Voltage, d2 = -CITSRecord(set, 7)->Voltage;
  for (auto [x, y] : {std::pair{0, 0}, {17, 9}, {31, 31}}) {
    const f64 dv = volts(7, x, y) - volts(5, x, y);
    const f64 modulus =
        dv / 0.05 / (4.0 / 3.0 * std::sqrt(10.0) * (std::pow(d2, 1.5) - std::pow(d1, 1.5)));
    EXPECT_NEAR(modulus, 0.8, 0.01) << x << "," << y;
    // Above the contact the adhesion's pull alone, the same on the way back.
    EXPECT_NEAR(volts(0, x, y), volts(15, x, y), 0.002);
    EXPECT_LT(volts(0, x, y), 0.0);
  }
}

// A gate a test opens for a worker stuck in a board read.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool stuck = false, open = false, entered = false;
};

// Holds the worker inside its next deflection reading until Release.
Gate& HoldNextReading() {
  static Gate gate;
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.stuck = gate.open = gate.entered = false;
  }
  ol::DaqSimSetInput(4, [](std::uint64_t) {
    std::unique_lock<std::mutex> lock(gate.mutex);
    if (gate.stuck) {
      gate.entered = true;
      gate.cv.notify_all();
      gate.cv.wait(lock, [] { return gate.open; });
    }
    return 0.1;
  });
  return gate;
}

void WaitUntilHeld(Gate& gate) {
  std::unique_lock<std::mutex> lock(gate.mutex);
  gate.stuck = true;
  gate.cv.wait(lock, [&gate] { return gate.entered; });
}

void Release(Gate& gate) {
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
    gate.stuck = false;
  }
  gate.cv.notify_all();
}

// The pause is set while the worker is held inside a reading: it ends that
// point, then only sleeps. A minute of its clock (far more than the whole
// map takes) passes with nothing more measured; the start button resumes.
TEST_F(LMCMapping, PauseHoldsTheWorkerAndTheStartButtonResumes) {
  Gate& gate = HoldNextReading();
  ASSERT_EQ(dl_pb_LMCantilever_Start(), 0);
  ASSERT_TRUE(TickUntilPoints(3));
  WaitUntilHeld(gate);
  PauseScan();
  CLMC* lmc = LMCObject();
  ASSERT_NE(lmc, nullptr);
  EXPECT_EQ(lmc->GetFinishFlag(), 1);
  const i32 held = lmc->PointsDone();
  const std::uint64_t from = clock_.Milliseconds();
  Release(gate);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (clock_.Milliseconds() - from < 60000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_GE(clock_.Milliseconds() - from, 60000u);
  const i32 now = lmc->PointsDone();
  EXPECT_LE(now, held + 1);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(lmc->PointsDone(), now);
  wint_MainScanFunctionType record = Tick();
  EXPECT_EQ(record.LMCState[0], 1);

  ASSERT_EQ(dl_pb_LMCantilever_Start(), 0);  // resumes
  EXPECT_EQ(lmc->GetFinishFlag(), 0);
  ASSERT_TRUE(TickUntilPoints(now + 2));
  dl_pb_LMCantilever_Start();  // running: refused
  EXPECT_FALSE(LoggedInternal(Errors(), "Scan already in progress").empty());
  ASSERT_TRUE(RunToEnd());
  ASSERT_NE(GetCurrentData(), nullptr);
  EXPECT_EQ(GetCurrentData()->mode, 51u);
}

// An abort stops the worker at its next point; a third of the map not
// reached, no data remain and the object goes.
TEST_F(LMCMapping, AbortEndsTheWorkerAndDropsAShortMap) {
  Gate& gate = HoldNextReading();
  ASSERT_EQ(dl_pb_LMCantilever_Start(), 0);
  ASSERT_TRUE(TickUntilPoints(2));
  // Paused inside a reading first, so that the map stays well short of a
  // third when aborted.
  WaitUntilHeld(gate);
  PauseScan();
  ASSERT_LT(LMCObject()->PointsDone() + 1, 32 * 32 / 3);
  Release(gate);
  AT_AbortScan();
  EXPECT_FALSE(LMCThread_StillActive());
  ASSERT_TRUE(RunToEnd(10));
  EXPECT_EQ(GetCurrentData(), nullptr);
  EXPECT_TRUE(LoggedInternal(Errors(), "timeout").empty());
  // A new measurement may start.
  ASSERT_EQ(StartLMCThread(), 0);
}

// A worker stuck in a driver call: the abort waits 30 s of its clock, keeps
// the object and reports the time-out on the next tick; when the worker
// comes back it ends and the object goes.
TEST_F(LMCMapping, WorkerThatDoesNotStopTimesOutAfterThirtySeconds) {
  Gate& gate = HoldNextReading();
  ASSERT_EQ(dl_pb_LMCantilever_Start(), 0);
  ASSERT_TRUE(TickUntilPoints(1));
  WaitUntilHeld(gate);
  CLMC* lmc = LMCObject();
  const std::uint64_t before = clock_.Milliseconds();
  lmc->Abort();
  EXPECT_GE(clock_.Milliseconds() - before, 30000u);
  EXPECT_TRUE(LMCThread_StillActive());
  EXPECT_EQ(LMCObject(), lmc);
  Release(gate);
  ASSERT_TRUE(RunToEnd(30));
  EXPECT_FALSE(LoggedInternal(Errors(), "CLMC:: timeout occured during abort").empty());
}

TEST_F(LMCMapping, SweepsAtOnePlaceAndThresholdMapsAreRefused) {
  LMCantileverParam.LMCMode = kLMCForceCurve;
  EXPECT_EQ(StartLMCThread(), 1);
  EXPECT_EQ(LMCObject(), nullptr);
  EXPECT_FALSE(LoggedInternal(Errors(), "LMC sweeps at one place").empty());
  LMCantileverParam.LMCMode = kLMCMapping;
  LMCantileverParam.threshold.enabled2 = 1;
  EXPECT_EQ(StartLMCThread(), 1);
  EXPECT_EQ(LMCObject(), nullptr);
  EXPECT_FALSE(LoggedInternal(Errors(), "LMC threshold maps").empty());
}

}  // namespace

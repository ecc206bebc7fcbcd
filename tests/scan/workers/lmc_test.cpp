// The LMC mapping object on the simulated instrument: a map of force curves
// from the start export through the worker and the scan tick to the saved
// file; pause, resume, abort and a worker that does not stop.
#include "scan/engine/lmc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "base/mapping_file_section.h"
#include "platform/daq_board.h"
#include "platform/files.h"
#include "platform/kolt_unit.h"
#include "platform/sim_cantilever.h"
#include "platform/sim_sample.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/kfm_lockin_switches.h"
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
  bool open = false, entered = false;
};

// Holds the worker inside its first deflection reading once it has done
// from_point points, until Release. The worker holds itself: on a loaded
// machine it can finish the whole map before the test's thread asks.
Gate& HoldReadingFromPoint(i32 from_point) {
  static Gate gate;
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = gate.entered = false;
  }
  ol::DaqSimSetInput(4, [from_point](std::uint64_t) {
    std::unique_lock<std::mutex> lock(gate.mutex);
    const CLMC* lmc = LMCObject();
    if (!gate.open && lmc != nullptr && lmc->PointsDone() >= from_point) {
      gate.entered = true;
      gate.cv.notify_all();
      gate.cv.wait(lock, [] { return gate.open; });
    }
    return 0.1;
  });
  return gate;
}

// The worker holds the board while it is held, so the test does not tick
// meanwhile: it waits for the hold alone.
bool WaitUntilHeld(Gate& gate) {
  std::unique_lock<std::mutex> lock(gate.mutex);
  return gate.cv.wait_for(lock, std::chrono::seconds(60), [&gate] { return gate.entered; });
}

void Release(Gate& gate) {
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
  }
  gate.cv.notify_all();
}

// The pause is set while the worker is held inside a reading: it ends that
// point, then only sleeps. A minute of its clock (far more than the whole
// map takes) passes with nothing more measured; the start button resumes.
TEST_F(LMCMapping, PauseHoldsTheWorkerAndTheStartButtonResumes) {
  Gate& gate = HoldReadingFromPoint(3);
  ASSERT_EQ(dl_pb_LMCantilever_Start(), 0);
  ASSERT_TRUE(WaitUntilHeld(gate));
  ASSERT_GE(LMCObject()->PointsDone(), 3);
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
  Gate& gate = HoldReadingFromPoint(2);
  ASSERT_EQ(dl_pb_LMCantilever_Start(), 0);
  // Paused inside a reading first, so that the map stays well short of a
  // third when aborted.
  ASSERT_TRUE(WaitUntilHeld(gate));
  ASSERT_GE(LMCObject()->PointsDone(), 2);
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
  Gate& gate = HoldReadingFromPoint(1);
  ASSERT_EQ(dl_pb_LMCantilever_Start(), 0);
  ASSERT_TRUE(WaitUntilHeld(gate));
  ASSERT_GE(LMCObject()->PointsDone(), 1);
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

// The items the measurement left, oldest first.
std::vector<ImageHeaderType*> Items() {
  std::vector<ImageHeaderType*> items;
  for (ImageHeaderType* im = GetDataListHead(); im; im = im->next) items.push_back(im);
  return items;
}

// Physical units per volt of a source's readings: the conversion of the
// spectra is linear in the A/D volts.
f64 UnitsPerVolt(i32 source) {
  u32 g = 1;
  i32 o = 0;
  ADCChannels.GetGainOffset(&g, &o, source);
  const i32 amp = getHAgain();
  const auto y = [&](u32 code) { return ADC2real(code, source, static_cast<i32>(g), o, amp); };
  const auto v = [&](u32 code) { return ADC2Volts(code, static_cast<i32>(g), o); };
  return (y(2000) - y(1000)) / (v(2000) - v(1000));
}

// Three force curves at one place, averaged: three spectra (deflection and
// the two further sources), saved, whose X runs out and back and whose
// deflection gives the sample's modulus.
TEST_F(LMCMapping, ForceCurvesAtOnePlaceAverageIntoThreeSpectra) {
  ol::SimSample().modulus_gpa = 0.8;
  wint_LMCantileverType& p = LMCantileverParam;
  p.LMCMode = kLMCForceCurve;
  p.pointsPerSweep = 32;
  p.sweepsToAverage = 3;
  ASSERT_EQ(dl_pb_LMCantilever_Start(), 0);
  ASSERT_TRUE(RunToEnd());
  const std::vector<ImageHeaderType*> items = Items();
  ASSERT_EQ(items.size(), 3u);
  for (std::size_t c = 0; c < 3; ++c) {
    const ImageHeaderType* item = items[c];
    EXPECT_EQ(item->kind, 2u);
    EXPECT_EQ(item->nx, 32);
    EXPECT_EQ(item->lmSubMode, kLMCForceCurve);
    const std::string path = item->path;
    EXPECT_NE(path.find("LMC-Spec"), std::string::npos) << path;
    EXPECT_NE(path.find(std::string(1, static_cast<char>('A' + c)) + ".spc"), std::string::npos)
        << path;
    EXPECT_TRUE(ol::PathExists(path)) << path;
  }
  // X: +5 nm to -5 nm in 16 points, then back.
  const f32* y = items[0]->specData;
  const f32* x = y + 32;
  EXPECT_NEAR(x[0], 5.0f, 1e-4f);
  EXPECT_NEAR(x[15], -5.0f, 1e-4f);
  EXPECT_NEAR(x[16], -5.0f, 1e-4f);
  EXPECT_NEAR(x[31], 5.0f, 1e-4f);
  // The modulus from two indentations of the averaged deflection.
  const f64 per_volt = UnitsPerVolt(src::kForce);
  const f64 d1 = -x[13], d2 = -x[15];
  const f64 dv = (y[15] - y[13]) / per_volt;
  const f64 modulus =
      dv / 0.05 / (4.0 / 3.0 * std::sqrt(10.0) * (std::pow(d2, 1.5) - std::pow(d1, 1.5)));
  EXPECT_NEAR(modulus, 0.8, 0.02);
  EXPECT_NEAR(y[0], y[31], std::fabs(per_volt) * 0.002);
  EXPECT_FALSE(LMCThread_StillActive());
}

// The drive sweeps at one place: the frequency sweep finds the resonance of
// the simulated cantilever, the amplitude sweep's signal follows the drive;
// afterwards the unit drives as before.
TEST_F(LMCMapping, DriveSweepsGiveTheCantileverResponse) {
  ol::SimCantileverParams lever;
  lever.response = 0.5;
  lever.noise_volts = 0.0;
  ol::SimCantileverReset(lever);
  stm_setCantileverOsc(1);
  KOLTParam.SetFrequency(120.0);
  KOLTParam.SetAmpV(0.3, 0);
  struct Case {
    u32 mode;
    f64 start, end;
  };
  for (const Case& k :
       {Case{kLMCFrequencySweep, 140.0, 160.0}, Case{kLMCAmplitudeSweep, 0.7, 7.0}}) {
    SCOPED_TRACE(k.mode);
    wint_LMCantileverType& p = LMCantileverParam;
    p.LMCMode = k.mode;
    p.source1 = src::kAmplitude;
    p.pointsPerSweep = 101;
    p.sweepsToAverage = 2;
    p.vibrationSensitivity = 0.7;
    p.driveFrequency = 150.0;  // at the resonance for the amplitude sweep
    p.driveAmplitude = 2.1;    // 3 V of drive for the frequency sweep
    p.freqSweepStart = p.ampSweepStart = k.start;
    p.freqSweepEnd = p.ampSweepEnd = k.end;
    ASSERT_EQ(dl_pb_LMCantilever_Start(), 0);
    ASSERT_TRUE(RunToEnd());
    const std::vector<ImageHeaderType*> items = Items();
    ASSERT_EQ(items.size(), 1u);
    const ImageHeaderType* item = items[0];
    ASSERT_EQ(item->nx, 101);
    EXPECT_TRUE(ol::PathExists(item->path)) << item->path;
    const f32* y = item->specData;
    const f32* x = y + 101;
    EXPECT_NEAR(x[0], k.start, 1e-4);
    EXPECT_NEAR(x[100], k.end, 1e-4);
    if (k.mode == kLMCFrequencySweep) {
      i32 peak = 0;
      for (i32 i = 1; i < 101; ++i)
        if (std::fabs(y[i]) > std::fabs(y[peak])) peak = i;
      EXPECT_NEAR(x[peak], 150.0, 0.2);
      EXPECT_GT(std::fabs(y[peak]), 10.0 * std::fabs(y[0]));
    } else {
      // Linear in the drive: the middle point halfway.
      EXPECT_NEAR((y[50] - y[0]) / (y[100] - y[0]), 0.5, 0.01);
      EXPECT_GT(std::fabs(y[100] - y[0]), 0.5 * std::fabs(UnitsPerVolt(src::kAmplitude)));
    }
    EXPECT_DOUBLE_EQ(KOLTParam.GetFrequency(-1), 120.0);
    EXPECT_DOUBLE_EQ(KOLTParam.GetAmpV(-1, 0), 0.3);
    while (ImageHeaderType* im = GetDataListHead()) EraseCurrentData(im);
  }
  ol::SimCantileverReset();
}

// A threshold map: each curve turns back where the deflection first rises
// above the threshold; the rest of the way out and back keeps that point's
// value, each pixel's record names the hit and the image shows its Z.
TEST_F(LMCMapping, ThresholdMapTurnsEachCurveBackWhereItHits) {
  wint_LMCantileverType& p = LMCantileverParam;
  p.imageSize = 16;
  p.pointsPerSweep = 40;
  p.holdFlag = 0;
  p.threshold.enabled1 = 1;
  p.threshold.comparison1 = 1;  // a hit when the deflection rises above
  p.threshold.threshold1 = 0.1;
  // The first point of the way out whose deflection passes the threshold.
  const auto z = [](i32 i) { return 5.0 - i * 10.0 / 19.0; };
  i32 hit = 0;
  while (hit < 18 && ol::DeflectionVolts(z(hit)) <= 0.1) ++hit;
  ASSERT_LT(hit, 18);
  ASSERT_GT(ol::DeflectionVolts(z(hit)), 0.11);
  ASSERT_EQ(dl_pb_LMCantilever_Start(), 0);
  ASSERT_TRUE(RunToEnd());

  ImageHeaderType* item = GetCurrentData();
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(ol::PathExists(item->path)) << item->path;
  EXPECT_EQ(item->source, 26u);
  CITSHeaderType* set = item->mappingSetData;
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->ImageCount, 40);
  const auto volts = [&](int plane, int x, int y) {
    const CITSImageRecordType* r = CITSRecord(set, plane);
    const u16 v = GetCITSImagePtr(set, plane, y)[x];
    const f64 raw = r->AdcLow + v / 65535.0 * (r->AdcHigh - r->AdcLow);
    return static_cast<f64>(ADC2Volts(static_cast<u32>(std::lround(raw)), 1, 0));
  };
  const u8* records = item->lmcThresholdHitData;
  ASSERT_NE(records, nullptr);
  for (auto [x, y] : {std::pair{0, 0}, {5, 3}, {15, 15}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    for (i32 j = hit + 1; j <= 40 - hit - 2; ++j)
      EXPECT_NEAR(volts(j, x, y), volts(hit, x, y), 1e-3);
    EXPECT_NEAR(volts(hit, x, y), ol::DeflectionVolts(z(hit)), 0.01);
    EXPECT_NEAR(volts(40 - hit - 1, x, y), volts(hit, x, y), 0.01);  // the mirrored point
    EXPECT_NEAR(volts(hit - 1, x, y), ol::DeflectionVolts(z(hit - 1)), 0.01);
    const u8* record = records + (static_cast<std::size_t>(y) * 16 + x) * 74;
    u16 state = 0;
    u32 code = 0;
    f32 value = 0.0f;
    std::memcpy(&state, record, 2);
    std::memcpy(&code, record + 2, 4);
    std::memcpy(&value, record + 6, 4);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(code, 16u);
    EXPECT_NEAR(value, z(hit), 1e-4);
    // Every curve hit at the same Z: the image holds it between the range
    // of the sweep.
    const f64 pixel = item->pixelData[y * 16 + x];
    EXPECT_NEAR(item->dataAtRaw0 + pixel / 65535.0 * (item->dataAtRaw65535 - item->dataAtRaw0),
                z(hit), 1e-3);
  }
  EXPECT_FLOAT_EQ(item->dataAtRaw0, -5.0f);
  EXPECT_FLOAT_EQ(item->dataAtRaw65535, 5.0f);
}

}  // namespace

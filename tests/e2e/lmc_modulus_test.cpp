// The elastic modulus of a sample as a person measures it: scanlib scans
// LMC force-curve maps on the simulated instrument (a hard reference, then
// a soft sample with a chosen modulus whose JKR contact is read through the
// cantilever) and saves them; proclib opens the files, takes the reference
// curve out of the reference map and runs the elastic-modulus stages on the
// sample's map. Every pixel's modulus is the sample's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/cits_data_set.h"
#include "base/image_header.h"
#include "host/pick_events.h"
#include "host/scan_tick.h"
#include "host/script_runner.h"
#include "platform/daq_board.h"
#include "platform/sim_sample.h"
#include "platform/ui.h"
#include "scan/engine/lmc_parameters.h"
#include "support/host_run.h"
#include "vorlan/proclib_elastic_modulus.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_mapping.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::ScriptRunner;
namespace vh = vorlan::host;
namespace vp = vorlan::platform;

// The sample: Young's modulus 0.1 GPa (nN / nm^2) and Poisson ratio 0.3
// under a 20 nm tip whose pull-off force is 5 nN, on a 1 N/m cantilever
// read at 0.05 V per nm.
constexpr double kModulus = 0.1, kPoisson = 0.3, kTipRadius = 20.0, kSpring = 1.0;

class LmcModulus : public HostRunTest<Flavour::kScan> {
 protected:
  LmcModulus() : HostRunTest("lmc-modulus") {}

  // The LMC record as scanlib holds it, changed field by field: the record
  // is the library's, its clock tables built there.
  struct LmcRecord {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(sizeof(wint_LMCantileverType));
    template <typename T>
    void Set(std::size_t offset, T value) {
      std::memcpy(bytes.data() + offset, &value, sizeof value);
    }
    template <typename T>
    T Get(std::size_t offset) const {
      T value{};
      std::memcpy(&value, bytes.data() + offset, sizeof value);
      return value;
    }
    auto* Record() { return reinterpret_cast<wint_LMCantileverType*>(bytes.data()); }
  };

  // A map of n x n force curves of `points` ramp positions, from 10 nm
  // above the surface to 15 nm into it and back, one ramp position a
  // reading; scanned and saved.
  void ScanMap(int n, int points) {
    auto& scanlib = host_->GetLibrary(Flavour::kScan);
    // scanlib's exports of the record and the start button.
    using RecordFn = std::int32_t (*)(wint_LMCantileverType*);
    auto get = scanlib.Bind<RecordFn>("dl_GetLMCantileverParam");
    auto set = scanlib.Bind<RecordFn>("dl_SetLMCantileverParam");
    auto start = scanlib.Bind<std::int32_t (*)()>("dl_pb_LMCantilever_Start");
    ASSERT_TRUE(get && set && start);
    LmcRecord r;
    ASSERT_EQ(get(r.Record()), 0);
    r.Set<u32>(offsetof(wint_LMCantileverType, LMCMode), 8);
    r.Set<u32>(offsetof(wint_LMCantileverType, spsAcqMode), 1);
    r.Set<u32>(offsetof(wint_LMCantileverType, rampCode), 32);
    r.Set<u8>(offsetof(wint_LMCantileverType, softForceCurve), 0);
    r.Set<i16>(offsetof(wint_LMCantileverType, imageSize), static_cast<i16>(n));
    r.Set<u32>(offsetof(wint_LMCantileverType, pointsPerSweep), static_cast<u32>(points));
    r.Set<f64>(offsetof(wint_LMCantileverType, zCentre), -2.5);
    r.Set<f64>(offsetof(wint_LMCantileverType, zHalfRange), 12.5);
    r.Set<u32>(offsetof(wint_LMCantileverType, rampDelay), 0);
    // The shortest sweep period the table allows: one reading a point.
    const std::size_t clock = offsetof(wint_LMCantileverType, lmcClock);
    int fastest = 0;
    for (int i = 0; i < CClockTable::kEntries; ++i) {
      const auto allowed = r.Get<u8>(clock + offsetof(CClockTable, allowed) + i);
      const auto period = r.Get<f64>(clock + offsetof(CClockTable, period_us) + 8 * i);
      const auto best = r.Get<f64>(clock + offsetof(CClockTable, period_us) + 8 * fastest);
      if (allowed && period >= 20.0 && (best < 20.0 || period < best)) fastest = i;
    }
    r.Set<i32>(clock + offsetof(CClockTable, nCurrent), fastest);
    ASSERT_EQ(set(r.Record()), 0);
    const std::size_t logged = vh::ReadMeasurementLog().records;
    ASSERT_EQ(start(), 0);
    // The host's timer ticks until the map is in the measurement log.
    vh::ScanTick tick(scanlib);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (vh::ReadMeasurementLog().records == logged && std::chrono::steady_clock::now() < end) {
      tick.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const vh::LogTail log = vh::ReadMeasurementLog();
    ASSERT_GT(log.records, logged) << "the map was not saved";
    maps_.push_back(log.last);
  }
  std::vector<std::string> maps_;

  template <typename Fn>
  Fn Proc(const char* name) {
    auto fn = host_->GetLibrary(Flavour::kProc).Bind<Fn>(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
};

#define PROC(name) Proc<decltype(&name)>(#name)

TEST_F(LmcModulus, ModulusOfAScannedForceCurveMapIsTheSamples) {
  Run([&] {
    vp::DaqSimSetSingleValueUs(10);
    ScriptRunner runner(*host_, nullptr, home_);
    ASSERT_TRUE(runner.RunText(
        "start.vhs",
        "answer box ok when \"Exit program\"\n"
        "start scanlib options \"/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM \" user Lmc\n"
        "set scanlib SPMCal xCoeff[12]=0.0005 yCoeff[12]=0.0005 xCoeff[13]=0 yCoeff[13]=0 "
        "speedCorrection=0 piezoVoltage=150 zSensitivity=0.66666666666666667\n"
        "scan-window open\n"))
        << runner.Error();

    vp::SimSampleParams& sample = vp::SimSample();
    sample.jkr_contact = true;
    sample.tip_radius_nm = kTipRadius;
    sample.spring_n_per_m = kSpring;
    sample.sensitivity_v_per_nm = 0.05;
    sample.signal_noise_v = 0.0002;  // 4 pm of deflection
    // The reference: a hard flat without adhesion, where the deflection
    // follows the ramp once in contact.
    sample.modulus_gpa = 1000.0;
    sample.adhesion_nn = 0.0;
    ScanMap(16, 600);
    // The sample, its reduced modulus from Young's and Poisson's.
    sample.modulus_gpa = kModulus / (1 - kPoisson * kPoisson);
    sample.adhesion_nn = 5.0;
    ScanMap(16, 600);
    ASSERT_TRUE(runner.RunText("proc.vhs",
                               "scan-window close\n"
                               "finish scanlib\n"
                               "start proclib\n"
                               "window proclib open 1\n"
                               "open \"" +
                                   maps_.at(0) + "\"\n"))
        << runner.Error();
    vp::ResetSimSample();

    // The reference curve: the mean curve of the reference map, its
    // rectangle picked corner to corner, the picking ended with Escape and
    // the spectrum kept.
    vh::Session& proc = host_->Proc();
    const vh::Library& proclib = host_->GetLibrary(Flavour::kProc);
    auto current = PROC(dl_GetCurrentImagePtr);
    ASSERT_NE(current(), nullptr);
    ASSERT_NE(current()->mappingSetData, nullptr);
    PROC(dl_pb_CITSExtractSelect)(2);
    const vh::PickRequest& pick = proc.Pick();
    ASSERT_TRUE(pick.open);
    std::string error;
    for (const auto& [x, y, buttons] :
         {std::tuple{pick.left + 2, pick.top + 2, vh::kPickPrimary},
          std::tuple{pick.right - 2, pick.bottom - 2, vh::kPickPrimary}}) {
      vh::SendPickEvent(proc, proclib, {x, y, vh::kPickMove}, &error);
      vh::SendPickEvent(proc, proclib, {x, y, buttons}, &error);
      ASSERT_EQ(error, "");
    }
    host_->Ui().QueueAnswer(vp::kIdYes);
    // The button comes up before the key goes down.
    vh::SendPickEvent(proc, proclib, {pick.right - 2, pick.bottom - 2, vh::kPickMove}, &error);
    EXPECT_NE(vh::SendEscape(proc, proclib, &error), 0);
    ASSERT_EQ(error, "");
    PROC(dl_Display_CITSExtractSpectrum)();
    const ImageHeaderType* reference = current();
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->kind, kKindCurve);

    ASSERT_TRUE(runner.RunText("sample.vhs", "open \"" + maps_.at(1) + "\"\n")) << runner.Error();
    ImageHeaderType* map = current();
    ASSERT_NE(map->mappingSetData, nullptr);
    HostString title;
    ASSERT_GE(PROC(dl_ElasticModulus_SelectFC)(&title), 0);
    wint_ElasticModulusType p{};
    ASSERT_EQ(PROC(dl_GetElasticModulusParam)(&p), 0);
    p.springConstant = kSpring;
    p.tipRadius = kTipRadius;
    p.poissonRatio = kPoisson;
    ASSERT_EQ(PROC(dl_SetElasticModulusParam)(&p), 0);
    ASSERT_EQ(PROC(dl_ElasticModulus_Calculate)(), 0);
    ASSERT_EQ(PROC(dl_ElasticModulus_Apply1)(), 0);
    ASSERT_EQ(PROC(dl_ElasticModulus_Apply2)(), 0);
    ASSERT_EQ(PROC(dl_ElasticModulus_Apply3)(), 0);
    ASSERT_EQ(PROC(dl_GetElasticModulusParam)(&p), 0);
    // The sensitivity of the reference, in the volts of the deflection.
    EXPECT_NEAR(p.outInSlope, 0.05, 0.001);
    EXPECT_NEAR(p.inOutSlope, 0.05, 0.001);
    EXPECT_STREQ(p.apply1Text, "All points valid.");
    EXPECT_STREQ(p.apply2Text, "All points valid.");
    // The modulus image follows the map: every pixel the sample's modulus
    // within the few per cent that the signal's noise moves the deformation
    // at the minimum force (the curve is flat there); their mean closer.
    const ImageHeaderType* image = map->next;
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->nx, 16);
    ASSERT_EQ(image->ny, 16);
    const double per_raw = (double(image->dataAtRaw65535) - image->dataAtRaw0) / 65535.0;
    double sum = 0;
    for (int i = 0; i < 16 * 16; ++i) {
      const double modulus = image->dataAtRaw0 + per_raw * image->pixelData[i];
      EXPECT_NEAR(modulus, kModulus, 0.1 * kModulus) << "pixel " << i % 16 << "," << i / 16;
      sum += modulus;
    }
    EXPECT_NEAR(sum / 256, kModulus, 0.05 * kModulus);
    EXPECT_LT(image->dataAtRaw0, image->dataAtRaw65535) << "the noise varies the pixels";
    host_->Ui().QueueAnswer(vp::kIdOk);
    ASSERT_TRUE(runner.RunText("end.vhs", "window proclib close 1\nfinish proclib\n"))
        << runner.Error();
  });
}

// A map asked at 8 x 8 pixels, which no map file holds, is measured at the
// smallest side a file holds (16) and saved: the measurement is not lost.
TEST_F(LmcModulus, MapOfASideNoFileHoldsIsMeasuredAtOneThatIsSaved) {
  Run([&] {
    vp::DaqSimSetSingleValueUs(10);
    ScriptRunner runner(*host_, nullptr, home_);
    ASSERT_TRUE(runner.RunText(
        "start.vhs",
        "answer box ok when \"Exit program\"\n"
        "start scanlib options \"/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM \" user Lmc\n"
        "scan-window open\n"))
        << runner.Error();
    ScanMap(8, 64);
    ASSERT_EQ(maps_.size(), 1u);
    ASSERT_TRUE(runner.RunText("proc.vhs",
                               "scan-window close\n"
                               "finish scanlib\n"
                               "start proclib\n"
                               "open \"" +
                                   maps_[0] + "\"\n"))
        << runner.Error();
    const ImageHeaderType* map = PROC(dl_GetCurrentImagePtr)();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->nx, 16);
    EXPECT_EQ(map->ny, 16);
    EXPECT_NE(map->mappingSetData, nullptr);
    host_->Ui().QueueAnswer(vp::kIdOk);
    ASSERT_TRUE(runner.RunText("end.vhs", "finish proclib\n")) << runner.Error();
  });
}

}  // namespace

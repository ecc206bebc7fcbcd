// The spectroscopy-mapping chain as a person at the host walks it: scanlib
// takes a mapping of the simulated tunnel junction and saves it; proclib
// opens the file and extracts spectra from it: one picked pixel, the mean
// over a picked rectangle, and the spectra of a picked rectangle written to
// files, each compared with the model's curve at that pixel within the
// simulated noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/cits_data_set.h"
#include "base/image_header.h"
#include "e2e/simulated_chain_fixture.h"
#include "host/host.h"
#include "host/pick_events.h"
#include "platform/file_dialog.h"
#include "platform/sim_sample.h"
#include "platform/ui.h"
#include "support/read_file.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_mapping.h"

namespace {

namespace fs = std::filesystem;
namespace ol = vorlan::platform;
namespace vh = vorlan::host;
using vh::Flavour;

constexpr int kPlanes = 16;
constexpr double kNoiseV = 0.004;  // the current input's noise, 1 V per nA

// The mapping as the demo takes it (I-V curves of 16 bias values from -1 V
// to +1 V at every pixel of a 128 x 128 image), then proclib with the saved
// file open in window 1.
constexpr const char* kScanScript = R"(
answer box ok when "Exit program"
start scanlib options "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM " user Chain
set scanlib SPMCal xCoeff[12]=0.0005 yCoeff[12]=0.0005 xCoeff[13]=0 yCoeff[13]=0 speedCorrection=0 zSensitivity=10
scan-window open
set scanlib SPS SPSAcqMode=10 mappingBiasCount=16 iv.startVoltage=-1 iv.endVoltage=1 iv.dataSource=4
set scanlib SPMScan acqMode=28
press scanlib SingleScan
tick until-idle
scan-window close
finish scanlib
start proclib options "/DBG"
window proclib open 1
open last-scan
)";

struct Spectrum {
  std::vector<double> x, y;
};

Spectrum Of(const ImageHeaderType* s) {
  Spectrum out;
  if (s == nullptr || s->specData == nullptr || s->nx <= 0) return out;
  const std::size_t n = static_cast<std::size_t>(s->nx);
  out.y.assign(s->specData, s->specData + n);
  out.x.assign(s->specData + n, s->specData + 2 * n);
  return out;
}

class MappingChain : public SimulatedChain {
 protected:
  MappingChain() : SimulatedChain("mapping-chain") {}

  vh::Session& Proc() { return host_->Proc(); }
  const vh::Library& Lib() { return host_->GetLibrary(Flavour::kProc); }

  // The window position of the middle of image pixel (x, y) in the open pick.
  int WindowX(int x) const {
    return pick_.left + (2 * x + 1) * (pick_.right - pick_.left + 1) / (2 * n_);
  }
  int WindowY(int y) const {
    return pick_.top + (2 * y + 1) * (pick_.bottom - pick_.top + 1) / (2 * n_);
  }
  int Event(int x, int y, int buttons) {
    std::string error;
    const int answer = vh::SendPickEvent(Proc(), Lib(), vh::PickEvent{x, y, buttons}, &error);
    EXPECT_EQ(error, "");
    return answer;
  }
  // A move to image pixel (x, y), then the click there.
  int Click(int x, int y) {
    Event(WindowX(x), WindowY(y), vh::kPickMove);
    return Event(WindowX(x), WindowY(y), vh::kPickPrimary);
  }

  // The pointer moves, then Escape ends the pick.
  int Finish() {
    Event(Proc().Pick().last_x, Proc().Pick().last_y, vh::kPickMove);
    std::string error;
    const int answer = vh::SendEscape(Proc(), Lib(), &error);
    EXPECT_EQ(error, "");
    return answer;
  }

  // The model's current (nA) at a bias: with the feedback holding the set
  // gap the junction's curve is the same at every pixel.
  static double Model(double v) { return ol::TunnelCurrentNa(v, ol::SimSample().gap0_nm); }

  // A spectrum of the mapping's 16 bias values (-1 V up to 1 V less a step)
  // whose every point is the model's current in nA within the noise of the
  // mean of `pixels` samples.
  static void ExpectModel(const Spectrum& s, int pixels, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(s.x.size(), static_cast<std::size_t>(kPlanes));
    EXPECT_NEAR(s.x.front(), -1.0, 0.01);
    EXPECT_NEAR(s.x.back(), 1.0 - 2.0 / kPlanes, 0.01);
    const double sigma = kNoiseV / std::sqrt(static_cast<double>(pixels));
    for (int i = 0; i < kPlanes; ++i)
      EXPECT_NEAR(s.y[i], Model(s.x[i]), 4.5 * sigma + 1e-4) << "at " << s.x[i] << " V";
  }

  vh::PickRequest pick_;
  int n_ = 0;
};

TEST_F(MappingChain, SpectraExtractedFromTheSavedMappingFollowTheModel) {
  RunInChild([&] {
    ol::ResetSimSample();
    ol::SimSample().v0 = 0.4;
    ol::SimSample().g0_na = 0.5;
    ol::SimSample().signal_noise_v = kNoiseV;
    ol::SimSample().noise_seed = 28;
    host_ = std::make_unique<vh::Host>();
    fs::create_directories(home_);
    ASSERT_TRUE(RunScript("chain.vhs", kScanScript));
    ImageHeaderType* image = Current();
    ASSERT_NE(image, nullptr);
    const CITSHeaderType* set = image->mappingSetData;
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->ImageCount, kPlanes);
    n_ = image->nx;

    // One picked pixel: a click twice at one spot, then Escape; the
    // spectrum kept is shown.
    EXPORT(dl_pb_CITSExtractSelect)(2);
    pick_ = Proc().Pick();
    ASSERT_TRUE(pick_.open);
    EXPECT_EQ(Click(40, 70), 0);
    EXPECT_EQ(Click(40, 70), 0);
    host_->Ui().QueueAnswer(ol::kIdYes);  // "Keep spectrum ?  "
    EXPECT_EQ(Finish(), 1);
    EXPECT_EQ(Current(), image);
    EXPORT(dl_Display_CITSExtractSpectrum)();
    const ImageHeaderType* point = Current();
    ASSERT_NE(point, image);
    EXPECT_EQ(point->selX[0], 41) << "the picked pixel, counted from 1";
    EXPECT_EQ(point->selY[0], 71);
    EXPECT_EQ(point->selX[1], 0) << "a point";
    ExpectModel(Of(point), 1, "pixel (40, 70)");

    // The mean over a rectangle of 4 x 4 pixels.
    EXPORT(dl_SetCurrentImagePtr)(image);
    EXPORT(dl_pb_CITSExtractSelect)(2);
    pick_ = Proc().Pick();
    EXPECT_EQ(Click(10, 20), 0);
    EXPECT_EQ(Click(13, 23), 0);
    host_->Ui().QueueAnswer(ol::kIdYes);
    EXPECT_EQ(Finish(), 1);
    EXPORT(dl_Display_CITSExtractSpectrum)();
    const ImageHeaderType* area = Current();
    ASSERT_NE(area, point);
    EXPECT_EQ(area->selX[0], 11);
    EXPECT_EQ(area->selX[1], 14);
    EXPECT_EQ(area->selY[1], 24);
    ExpectModel(Of(area), 16, "pixels (10..13, 20..23)");

    // The spectra of a picked rectangle of 3 x 2 pixels written to files in
    // a folder of the person's choice, which becomes the data folder.
    EXPORT(dl_SetCurrentImagePtr)(image);
    wint_ExtractSpectraToFilesType mode{2};
    EXPORT(dl_SetExtractSpectraToFilesParam)(&mode);
    EXPORT(dl_pb_ExtractSpectraToFiles)();
    pick_ = Proc().Pick();
    ASSERT_TRUE(pick_.open);
    const fs::path folder = home_ / "spectra";
    fs::create_directories(folder);
    host_->Ui().QueueAnswer(ol::kIdOk);  // "6 spectra will be saved to disk."
    ol::DefaultFileDialogs().QueuePath((folder / "chain.spc").string());
    EXPECT_EQ(Click(100, 5), 0);
    EXPECT_EQ(Click(102, 6), 1);
    EXPECT_EQ(fs::path(EXPORT(dl_GetDataDirectoryName)(3, false)), folder);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"chain_X100Y005.SPC", "chain_X100Y006.SPC",
                                               "chain_X101Y005.SPC", "chain_X101Y006.SPC",
                                               "chain_X102Y005.SPC", "chain_X102Y006.SPC"};
    ASSERT_EQ(names, expected);
    for (const std::string& name : names) {
      ASSERT_EQ(EXPORT(dl_OpenSTMData)(2, (folder / name).string().c_str()), 0) << name;
      ExpectModel(Of(Current()), 1, name);
    }

    host_->Ui().QueueAnswer(ol::kIdOk);
    EXPORT(dl_EraseAllData)();
    host_.reset();
  });
}

}  // namespace

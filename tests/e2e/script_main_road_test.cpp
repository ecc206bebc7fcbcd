// `vorlan-host run FILE` on the main road: a script scans on the simulated
// instrument, saves, opens the scan in proclib, levels it and saves the
// result; a bad script stops at its line with status 1 and touches nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/image_header.h"
#include "support/host_program.h"
#include "support/host_run.h"

namespace {

namespace fs = std::filesystem;

class ScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("script-run");
    out_ = home_.string() + "-out";
    fs::remove_all(out_);
    fs::create_directories(out_);
  }
  void TearDown() override {
    fs::remove_all(home_);
    fs::remove_all(out_);
  }

  // Writes the script and runs the program on it; its exit status, with
  // what it printed on stdout and stderr.
  int Run(const std::string& script) {
    const fs::path file = out_ / "road.vhs";
    std::ofstream(file, std::ios::binary) << script;
    const HostProgramRun run =
        RunHostProgram(VORLAN_HOST_PROGRAM, {"run", file.string()}, out_ / "road");
    stdout_ = run.out;
    stderr_ = run.err;
    return run.status;
  }

  fs::path home_, out_;
  std::string stdout_, stderr_;
};

TEST_F(ScriptRun, TheMainRoadScansSavesOpensLevelsAndSaves) {
  const fs::path processed = out_ / "levelled.tif";
  const std::string script =
      "answer box ok when \"Exit program\"\n"
      "start scanlib options \"/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM \" user Road\n"
      "scan-window open\n"
      "press scanlib SingleScan\n"
      "tick until-idle\n"
      "scan-window close\n"
      "finish scanlib\n"
      "start proclib\n"
      "window proclib open 1\n"
      "open last-scan\n"
      "set proclib SubtBckgrnd Method=8 DegreeX=1 DegreeY=1\n"
      "process SubtractBackground\n"
      "save " +
      processed.string() +
      "\n"
      "snapshot proclib 1 " +
      (out_ / "levelled.png").string() +
      "\n"
      "window proclib close 1\n"
      "finish proclib\n";
  ASSERT_EQ(Run(script), 0) << stdout_ << stderr_;
  EXPECT_EQ(stderr_, "");

  // The scan the measurement log lists is the one the run reported.
  const std::string log = ReadFile(home_ / "vorlan_datalist.dat");
  ASSERT_GT(log.size(), 4u);
  const std::string scan = log.substr(4);
  EXPECT_NE(stdout_.find("saved " + scan + " ("), std::string::npos) << stdout_;
  EXPECT_NE(stdout_.find("Scan in progress."), std::string::npos);

  const std::string tif = ReadFile(processed);
  constexpr std::size_t kHeaderAt = 10;
  ASSERT_GT(tif.size(), kHeaderAt + sizeof(ImageHeaderType));
  ImageHeaderType header{};
  std::memcpy(&header, tif.data() + kHeaderAt, sizeof header);
  EXPECT_EQ(header.kind, kKindImage);
  EXPECT_NE(std::find(header.history, header.history + sizeof header.history, 119),
            header.history + sizeof header.history)
      << "polynomial surface subtracted";
  EXPECT_TRUE(fs::exists(out_ / "levelled.png"));
  EXPECT_NE(ReadFile(home_ / "VorlanProc310.log").find("Program terminated normally."),
            std::string::npos)
      << "proclib finished";
}

// With the oscilloscope showing the topography, the scan's lines reach the
// live view beside the scan window, which is saved with its gauges.
TEST_F(ScriptRun, TheLiveViewShowsTheScanLines) {
  const fs::path live = out_ / "live.png";
  const std::string script =
      "answer box ok when \"Exit program\"\n"
      "start scanlib options \"/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM \" user Road\n"
      "scan-window open\n"
      "oscilloscope 1\n"
      "press scanlib SingleScan\n"
      "tick until-idle\n"
      "snapshot scanlib live " +
      live.string() +
      "\n"
      "scan-window close\n"
      "finish scanlib\n";
  ASSERT_EQ(Run(script), 0) << stdout_ << stderr_;
  EXPECT_EQ(stderr_, "");
  EXPECT_GT(fs::file_size(live), 1000u);
}

TEST_F(ScriptRun, ABadLineStopsTheRunBeforeAnyStepWithItsFileAndLine) {
  const std::string script =
      "start proclib\n"
      "# a comment\n"
      "press proclib RotateImage90\n";
  EXPECT_EQ(Run(script), 1);
  EXPECT_EQ(stderr_, (out_ / "road.vhs").string() +
                         ":3: \"press proclib RotateImage90\": proclib has no button "
                         "\"RotateImage90\"; usage: press LIB BUTTON [NAME or PATH]\n");
  EXPECT_FALSE(fs::exists(home_ / "VorlanProc310.log")) << "proclib was not started";
}

TEST_F(ScriptRun, AFailedStepEndsTheRunWithStatusOne) {
  EXPECT_EQ(Run("start proclib\nopen last-scan\nfinish proclib\n"), 1);
  EXPECT_EQ(stderr_, (out_ / "road.vhs").string() +
                         ":2: \"open last-scan\": no scan was saved in this run\n");
}

// A run whose step fails mid-scan still ends what it started, as a finished
// run does: the scan is aborted, the scan window closed and both libraries
// finished, so that they free what they hold (under the leak checker a
// library's data left at exit is reported on stderr).
TEST_F(ScriptRun, AFailedStepStillFinishesTheLibrariesTheRunStarted) {
  const std::string script =
      "start scanlib options \"/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM \" user Failed\n"
      "scan-window open\n"
      "start proclib\n"
      "press scanlib SingleScan\n"
      "tick 20\n"
      "open " +
      (out_ / "missing.tif").string() + "\n";
  EXPECT_EQ(Run(script), 1);
  EXPECT_EQ(stderr_, (out_ / "road.vhs").string() + ":6: \"open " +
                         (out_ / "missing.tif").string() + "\": proclib could not open " +
                         (out_ / "missing.tif").string() + "\n");
  for (const char* log : {"VorlanScan700.log", "VorlanProc310.log"})
    EXPECT_NE(ReadFile(home_ / log).find("Program terminated normally."), std::string::npos)
        << log << " ends the run";
}

TEST_F(ScriptRun, TheNextScanUsesTheSizeOffsetAndBiasSetThroughTheParameterExports) {
  const std::string script =
      "answer box ok when \"Exit program\"\n"
      "start scanlib options \"/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM \" user Params\n"
      "set scanlib SPMCal xCoeff[12]=0.01 yCoeff[12]=0.01 xCoeff[13]=0 yCoeff[13]=0 "
      "speedCorrection=0 zSensitivity=10\n"
      "set scanlib SPMScan acqMode=7 scanSize=300 xOffset=20 yOffset=-10\n"
      "set scanlib SPMBias bias=0.75\n"
      "set scanlib SPMScanOption driveBit0=1 heaterLabel=Oven lockIn0.oscLevel=0.5\n"
      "scan-window open\n"
      "press scanlib SingleScan\n"
      "tick until-idle\n"
      "scan-window close\n"
      "finish scanlib\n";
  ASSERT_EQ(Run(script), 0) << stdout_ << stderr_;
  EXPECT_EQ(stderr_, "");

  // The measurement log names the scan as C:\Vorlan\...; the product folder
  // stands for C:\Vorlan\.
  const std::string log = ReadFile(home_ / "vorlan_datalist.dat");
  ASSERT_GT(log.size(), 4u);
  std::string scan = log.substr(4);
  const std::string product = "C:\\Vorlan\\";
  ASSERT_EQ(scan.rfind(product, 0), 0u) << scan;
  scan = scan.substr(product.size());
  std::replace(scan.begin(), scan.end(), '\\', '/');
  const std::string tif = ReadFile(home_ / scan);
  constexpr std::size_t kHeaderAt = 10;
  ASSERT_GT(tif.size(), kHeaderAt + sizeof(ImageHeaderType)) << scan;
  ImageHeaderType header{};
  std::memcpy(&header, tif.data() + kHeaderAt, sizeof header);
  EXPECT_EQ(header.nx, 256);
  EXPECT_EQ(header.ny, 256);
  EXPECT_NEAR(header.scanSizeX, 300.0f, 0.01f) << "the achievable size of 300 nm";
  EXPECT_FLOAT_EQ(header.offsetX, 20.0f);
  EXPECT_FLOAT_EQ(header.offsetY, -10.0f);
  EXPECT_FLOAT_EQ(header.biasVoltage, 0.75f);
}

}  // namespace

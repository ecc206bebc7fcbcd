// The scan actions on the simulated instrument: a single scan started by the
// export and taken in by the tick, pause and continue, stop and abort,
// repetition through state 2048, grab-and-repeat and the grab toggle.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "base/data_items.h"
#include "base/file_sequence.h"
#include "base/image_header.h"
#include "platform/sim_sample.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/main_scan.h"
#include "scan/engine/measurement_log.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_control.h"
#include "scan_engine_support.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_settings.h"

namespace ol = vorlan::platform;

namespace {

class Actions : public ScanEngineTest {
 protected:
  void SetUp() override {
    ScanEngineTest::SetUp();
    Mode(3);
  }
};

TEST_F(Actions, SingleScanRunsToItsEndThroughTheTick) {
  qvSTM.AutoTitle = 1;  // titled from the window, no prompt
  dl_pb_SingleScan();
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(StopAtEndOfScan, 1);
  EXPECT_EQ(LapScan_ImageToGrab, 1) << "a titled single scan ends at the end of its image";
  EXPECT_EQ(scan_nx, 512);
  EXPECT_GT(TickWhile(kScanScanning), 1);
  EXPECT_EQ(ScanMode.load(), kScanIdle) << "processed and idle";
  EXPECT_EQ(ScanSlots[0], nullptr);
  const ImageHeaderType* image = GetCurrentData();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, kKindImage);
  EXPECT_EQ(image->nx, 512);
  EXPECT_EQ(image->ny, 512);
  EXPECT_EQ(image->partialRows, 0);
  EXPECT_FALSE(ol::DaqSimAdRunning());
}

TEST_F(Actions, PauseHoldsTheScanAndStartsContinueIt) {
  dl_pb_SingleScan();
  Tick();
  Tick();
  dl_pb_Pause();
  ASSERT_EQ(ScanMode.load(), kScanPaused);
  EXPECT_EQ(stm_getPause(), 1);
  const i32 received = CurBufRecv;
  const auto paused = Tick(1000);
  EXPECT_EQ(CurBufRecv, received) << "a paused scan takes nothing in";
  EXPECT_EQ(static_cast<u32>(paused.ControlMask) & 0x800301D1u, 0x800301D1u);

  AT_StartRepeatedScan();  // continues as a repeated scan
  EXPECT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(StopAtEndOfScan, 0);
  EXPECT_EQ(stm_getPause(), 0);
  PauseScan();
  dl_pb_SingleScan();  // continues as a single scan
  EXPECT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(StopAtEndOfScan, 1);
  EXPECT_EQ(GrabRepeatCount, 0);
}

TEST_F(Actions, ActionsDuringATickAreDropped) {
  DebugFlag = 1;
  dl_pb_SingleScan();
  ScanNesting = 1;
  PauseScan();
  AT_AbortScan();
  StartOneScan();
  EXPECT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(ErrorLines("InMainScanFunction PauseScan").size(), 1u);
  EXPECT_EQ(ErrorLines("InMainScanFunction AT_AbortScan").size(), 1u);
  StopScan();  // the one action a tick never blocks
  EXPECT_EQ(ScanMode.load(), kScanAborted);
  ScanNesting = 0;
}

TEST_F(Actions, AbortEarlyDiscardsWithoutAsking) {
  dl_pb_SingleScan();
  GrabRepeatTotal = 4;
  Tick();
  dl_pb_Abort();
  EXPECT_EQ(ScanMode.load(), kScanAborted);
  EXPECT_EQ(GrabRepeatTotal, 0);
  EXPECT_FALSE(ol::DaqSimAdRunning());
  for (const auto& b : Boxes()) EXPECT_EQ(b.text.find("Keep partial image?"), std::string::npos);
}

// Every start takes the A/D subsystem from the oscilloscope, also the
// point-spectroscopy scan (mode 20), which does not start a scan here.
TEST_F(Actions, StartsStopTheOscilloscope) {
  for (const u32 mode : {3u, 20u}) {
    Mode(mode);
    OscilInitialised = 1;
    OscilStts = kOscilAcquiring;
    dl_pb_SingleScan();
    EXPECT_EQ(OscilStts, static_cast<u32>(kOscilReady)) << mode;
    StopScan();
    ScanMode = kScanIdle;
  }
  OscilInitialised = 0;
  OscilStts = kOscilOff;
}

TEST_F(Actions, StopAndAbortOfTheOtherStates) {
  struct Case {
    i32 from, to;
  } cases[] = {{kScanNoise, kScanNoiseAborting},
               {kScanRepeat, kScanAborted},
               {kScanFinished, kScanFinished}};
  for (const Case& c : cases) {
    ScanMode = c.from;
    StopScan();
    EXPECT_EQ(ScanMode.load(), c.to) << "StopScan from " << c.from;
    ScanMode = c.from;
    AT_AbortScan();
    EXPECT_EQ(ScanMode.load(), c.to) << "AT_AbortScan from " << c.from;
  }
  // A curve acquisition is reset in the controller after an abort.
  setAcqMode(13);
  ScanMode = kScanIdle;
  AT_AbortScan();
  EXPECT_EQ(stm_getResetScan(), 1);
  ScanMode = kScanIdle;
}

// Repeated scanning passes through 2048 after each image and starts the
// next one on the following tick; the grab toggle makes the running image
// the last one.
TEST_F(Actions, RepeatedScanningGoesOnUntilGrabbed) {
  qvSTM.AutoTitle = 1;
  dl_pb_RepeatScan();
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(LapScan_ImageToGrab, -1);
  TickWhile(kScanScanning);
  ASSERT_EQ(ScanMode.load(), kScanRepeat);
  EXPECT_EQ(ScanSlots[0], nullptr) << "a repeated image is only shown";
  const auto r = Tick();
  EXPECT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(CurPointRecv, 0);
  EXPECT_NE(ScanSlots[0], nullptr);
  EXPECT_EQ(static_cast<u32>(r.ControlMask) & 0x00237600u, 0x00237600u);
  dl_pb_Grab();
  EXPECT_EQ(StopAtEndOfScan, 1);
  TickWhile(kScanScanning);
  EXPECT_EQ(ScanMode.load(), kScanIdle) << "the grabbed image ends the repetition";
  ASSERT_NE(GetCurrentData(), nullptr);
  EXPECT_EQ(GetCurrentData()->nx, 512);
}

// A host that exchanges clock types (the active-dialogue flag) repeats a
// titled scan as single scans, each saved under its own title.
TEST_F(Actions, ATitledRepeatFromAClockTypeHostIsASingleScan) {
  qvSTM.AutoTitle = 1;
  ParamDialogue.ActiveDialogueFlag = 1;
  dl_pb_RepeatScan();
  ParamDialogue.Reset();
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  TickWhile(kScanScanning);
  EXPECT_EQ(ScanMode.load(), kScanIdle) << "one image, no repetition";
}

TEST_F(Actions, GrabAndRepeatSavesTheNumberedSeries) {
  dl_pb_GrabAndRepeat("C:\\Vorlan\\data\\run.tif");
  EXPECT_EQ(ScanMode.load(), kScanIdle) << "no count: names only";
  EXPECT_EQ(DataFileName().FullName(), "C:\\Vorlan\\data\\run0000000000.tif");
  dl_GrabAndRepeat("C:\\Vorlan\\data\\run.tif", 2);
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(GrabRepeatCount, 2);
  EXPECT_EQ(GrabRepeatTotal, 2);
  EXPECT_EQ(StopAtEndOfScan, 1);
  EXPECT_EQ(LapScan_ImageToGrab, 1) << "a pending series ends each image at its end";
  const auto r = Tick();
  EXPECT_EQ(static_cast<u32>(r.ControlMask) & 0x11u, 0x11u) << "grab series running";
  TickWhile(kScanScanning);
  ASSERT_EQ(ScanMode.load(), kScanRepeat) << "one image of the series left";
  EXPECT_EQ(GrabRepeatCount, 1);
  Tick();
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  TickWhile(kScanScanning);
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  EXPECT_EQ(GrabRepeatCount, 0);
  EXPECT_EQ(GrabRepeatTotal, 0);
  for (const char* name : {"data/run0000000000.tif", "data/run0000000001.tif"})
    EXPECT_TRUE(std::filesystem::exists(home_ / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(home_ / "data/run0000000002.tif"));
}

// Aborting a single scan past a third of its lines offers to keep the
// lines taken: kept, the image is finished with its row count; refused, it
// is discarded.
TEST_F(Actions, AbortLateAsksToKeepThePartialImage) {
  qvSTM.AutoTitle = 1;
  for (const bool keep : {true, false}) {
    dl_pb_SingleScan();
    ASSERT_EQ(ScanMode.load(), kScanScanning);
    while (ScanMode.load() == kScanScanning && CurPointRecv < 200 * 512) Tick();
    const i32 lines = CurPointRecv / 512;
    ASSERT_GT(lines * 3, 512);
    ol::DefaultUi().ClearJournal();
    ol::DefaultUi().QueueAnswer(keep ? ol::kIdYes : ol::kIdNo);
    dl_pb_Abort();
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Keep partial image?");
    EXPECT_EQ(boxes[0].style & ol::kMbDefButton2, static_cast<u32>(ol::kMbDefButton2))
        << "No is the default";
    EXPECT_FALSE(ol::DaqSimAdRunning());
    EXPECT_EQ(ScanSlots[0], nullptr);
    if (keep) {
      EXPECT_EQ(ScanMode.load(), kScanIdle);
      const ImageHeaderType* image = GetCurrentData();
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->partialRows, lines + 1);
    } else {
      EXPECT_EQ(ScanMode.load(), kScanAborted);
    }
    ScanMode = kScanIdle;
  }
}

// In an up-down scan a third of the half counts: early in the down half the
// image is discarded without a question although most lines are in; late in
// either half the question comes with the row count of the half (negative
// in the down half).
TEST_F(Actions, AbortOfUpDownScanCountsTheHalf) {
  qvSTM.AutoTitle = 1;
  struct Case {
    i32 lines;  // taken before the abort (the half is 512)
    bool asked;
  } cases[] = {{600, false}, {300, true}, {900, true}};
  for (const Case& c : cases) {
    qvSTM.upDownScan = 1;
    dl_pb_SingleScan();
    ASSERT_EQ(ScanMode.load(), kScanScanning);
    ASSERT_EQ(UpDownScan, 1);
    ASSERT_EQ(scan_ny, 1024);
    while (ScanMode.load() == kScanScanning && CurPointRecv < c.lines * 512) Tick(20);
    ImageHeaderType* item = ScanSlots[0];
    ASSERT_NE(item, nullptr);
    const i32 lines = CurPointRecv / 512;
    ol::DefaultUi().ClearJournal();
    ol::DefaultUi().QueueAnswer(ol::kIdNo);
    if (c.asked) {
      // The row count is written before the question; watch it there.
      static ImageHeaderType* watched;
      static u16 rows;
      watched = item;
      ol::DefaultUi().SetObserver([](const ol::MessageBoxRecord&) { rows = watched->partialRows; });
      dl_pb_Abort();
      ol::DefaultUi().SetObserver(nullptr);
      const i32 expected = lines < 512 ? lines + 1 : -(lines - 512 + 1);
      EXPECT_EQ(rows, static_cast<u16>(expected)) << lines;
    } else {
      dl_pb_Abort();
    }
    EXPECT_EQ(Boxes().size(), c.asked ? 1u : 0u) << c.lines;
    EXPECT_EQ(ScanMode.load(), kScanAborted);
    EXPECT_EQ(ScanSlots[0], nullptr);
    ScanMode = kScanIdle;
  }
  qvSTM.upDownScan = 0;
}

// Mirror images and repeated scans are discarded without a question.
TEST_F(Actions, AbortOfMirrorOrRepeatedScanNeverAsks) {
  for (const u32 mode : {2u, 3u}) {
    Mode(mode);
    if (mode == 2)
      dl_pb_SingleScan();
    else
      dl_pb_RepeatScan();
    ASSERT_EQ(ScanMode.load(), kScanScanning) << mode;
    while (ScanMode.load() == kScanScanning && CurPointRecv < 300 * 512) Tick();
    ol::DefaultUi().ClearJournal();
    dl_pb_Abort();
    EXPECT_EQ(ScanMode.load(), kScanAborted);
    for (const auto& b : Boxes()) ADD_FAILURE() << mode << " " << b.text;
    ScanMode = kScanIdle;
  }
}

TEST_F(Actions, StopAtEndOfScanChoosesTheHalf) {
  struct Case {
    u16 auto_title;
    i32 grab;
    i16 up_down;
    i32 points;
    i32 flag;
    i16 single, lap;
  } cases[] = {
      {0, 0, 0, 0, 1, 1, -1},  {0, 0, 1, 10, 1, 1, 1}, {0, 0, 1, 60, 1, 1, 2},
      {0, 0, 1, 10, 0, 0, -1}, {1, 0, 0, 10, 0, 0, 1}, {0, 2, 1, 10, 1, 1, 2},
  };
  scan_nx = 10;
  scan_ny = 10;
  ScanMode = kScanScanning;
  for (const Case& c : cases) {
    qvSTM.AutoTitle = c.auto_title;
    GrabRepeatCount = c.grab;
    UpDownScan = c.up_down;
    CurPointRecv = c.points;
    SetStopAtEndOfScan(c.flag);
    EXPECT_EQ(StopAtEndOfScan, c.single);
    EXPECT_EQ(LapScan_ImageToGrab, c.lap) << c.auto_title << c.grab << c.up_down << c.points;
  }
  ScanMode = kScanIdle;
  StopAtEndOfScan = 0;
  SetStopAtEndOfScan(1);
  EXPECT_EQ(StopAtEndOfScan, 0) << "only for a running scan";
  ScanMode = kScanScanning;
  UpDownScan = 0;
  dl_pb_Grab();
  EXPECT_EQ(StopAtEndOfScan, 1);
  dl_pb_Grab();
  EXPECT_EQ(StopAtEndOfScan, 0);
  ScanMode = kScanIdle;
  qvSTM.AutoTitle = 0;
  GrabRepeatCount = 0;
}

TEST_F(Actions, SmallExports) {
  EXPECT_EQ(dl_SetScanStartedFlag(7), 7);
  EXPECT_EQ(dl_SetLiftFlag(1), 1);
  EXPECT_EQ(dl_GetLiftFlag(), 1);
  dl_SetEscapeThread();
  EXPECT_EQ(dl_GetEscapeThread(), 1);
  AppFinishedFlag = 1;
  EXPECT_EQ(dl_CheckAppFinishedState(), 1);
  EXPECT_EQ(dl_CheckAppFinishedState(), 0);
  EXPECT_EQ(dl_GetScanSize(), stm_getScanSize());
  TipVelocityScanTime = 12.5;
  EXPECT_EQ(dl_GetGrabAndRepeatTime(), 12.5);
  EscapeThread = 0;
  LiftFlag = 0;
}

}  // namespace

// The wind-down of a scan, the closing of the live display, the kept half
// of an up-down image and the zero crossing of a spectrum.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/data_items.h"
#include "base/memory.h"
#include "display/display_settings.h"
#include "display/image_layout.h"
#include "scan/engine/end_of_scan.h"
#include "scan/engine/measurement_log.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan_display_support.h"
#include "vorlan/scanlib_settings.h"

namespace {

// Base for the wind-down tests: SlotItem puts an image into the global slot 0 and sets the scan
// size to match, and a test then calls one step of the scan's end and checks the globals it
// leaves.
class EndOfScanTest : public ScanDisplayTest {
 protected:
  void TearDown() override {
    // The slots are global, so an image a test leaves in one is freed here, before the base
    // fixture is taken down.
    for (auto& slot : ScanSlots) FreeScanImage(&slot);
    ScanDisplayTest::TearDown();
  }
  // A scan item in slot 0 with rows filled with their row number.
  ImageHeaderType* SlotItem(i16 nx, i16 ny) {
    ImageHeaderType* item = AllocateHeader();
    item->nx = nx;
    item->ny = ny;
    EXPECT_TRUE(AllocImageData(item));
    for (int r = 0; r < ny; ++r)
      for (int c = 0; c < nx; ++c) item->pixelData[r * nx + c] = static_cast<u16>(r);
    ScanSlots[0] = item;
    scan_nx = nx;
    scan_ny = ny;
    return item;
  }
  // Waits are measured on the fixture's clock, the one the settling times in the retract test are
  // checked against.
  u64 Now() { return clock_.Milliseconds(); }
};

TEST_F(EndOfScanTest, WindUpClearsTheScanAndRestoresTheController) {
  SlotItem(4, 4);
  ScanCondition.acqMode = 3;
  CurBufRecv = 4;
  CurLineProc = CurPointRecv = 3;
  StopAtEndOfScan = 1;
  LapScan_ImageToGrab = 2;
  ScanRawMax2[1] = 77;
  ScanDisplayDisabled = 1;
  stm_setMainSampleHold(1);
  // The snapshot tells the wind-up which controller bits to put back. The registers are set to the
  // opposite values around it (main hold 1, SPS bit 5 0), so a restore shows as 0 and 1.
  ScanWindUpSnapshot = {1, 0, 0, 1, 1};
  stm_setSPSBit5(0);
  stm_setLSTSEnable(1);
  stm_setControlBit2(1);

  EXPECT_EQ(WindUpScan(&ScanSlots[0], 0, 0), 1);
  EXPECT_EQ(ScanSlots[0], nullptr) << "the slot's item is freed";
  EXPECT_EQ(scan_nx, 0);
  EXPECT_EQ(scan_ny, 0);
  EXPECT_EQ(CurBufRecv + CurLineProc + CurPointRecv, 0);
  EXPECT_EQ(StopAtEndOfScan, 0);
  // -1 stands for no chosen half; the up-down test below shows how that value is handled.
  EXPECT_EQ(LapScan_ImageToGrab, -1);
  EXPECT_EQ(ScanRawMax2[1], 0);
  EXPECT_EQ(ScanDisplayDisabled, 0);
  EXPECT_EQ(stm_getMainSampleHold(), 0);
  EXPECT_EQ(stm_getSPSBit5(), 1);
  // The restore requests are used up, so a later wind-up does not apply them a second time.
  EXPECT_EQ(ScanWindUpSnapshot.sampleHoldChanged, 0);
  EXPECT_EQ(ScanWindUpSnapshot.spsBit5Restore, 0);

  // Point spectroscopy with points to measure keeps the display to itself.
  ScanObjectLinks links;
  links.psps_points_left = +[] { return 3; };
  SetScanObjectLinks(links);
  ScanDisplayDisabled = 1;
  // A null slot is accepted: there is no image to free, but the rest of the wind-up still runs.
  WindUpScan(nullptr, 0, 0);
  EXPECT_EQ(ScanDisplayDisabled, 1);
}

TEST_F(EndOfScanTest, RetractOnlyWhenTheFeedbackRuns) {
  stm_setStageFlag(1);
  stm_setFBfile(0.5);
  // The filter is noted first because the retract switches to a slow one for settling and has to
  // put this value back.
  const f64 filter = stm_getFBfilter();
  stm_setPause(1);
  // Hold 0 means the feedback is running, which is the condition for the retract.
  stm_setHold(0);
  Clear();
  const u64 start = Now();
  WindUpScan(nullptr, 1, 1);
  EXPECT_GE(Now() - start, 500u) << "hold, settle on a slow filter, reset";
  EXPECT_EQ(stm_getHold(), 0);
  EXPECT_EQ(stm_getFBfilter(), filter);
  EXPECT_EQ(stm_getPause(), 0);

  // Already on hold: no retract, but the scan is reset and PSPS stopped.
  stm_setHold(1);
  stm_setPause(1);
  const u64 again = Now();
  WindUpScan(nullptr, 1, 1);
  EXPECT_LT(Now() - again, 100u) << "no settling waits";
  EXPECT_EQ(stm_getHold(), 1);
  EXPECT_EQ(stm_getPause(), 0);
}

TEST_F(EndOfScanTest, FinishDisplayDrawsTheFrameOnce) {
  ScanDisplayInitialised = 1;
  SavedDisplayMode = 256;
  DisplayOriginX = 12;
  DisplayOriginY = 34;
  // Options and scale bar style are set beforehand to show that drawing the final frame leaves the
  // display with the same settings.
  SetDisplayOptions(0x13);
  SetScaleBarStyle(4);
  FinishDisplay(1);
  EXPECT_EQ(ScanDisplayInitialised, 0);
  EXPECT_EQ(GetDisplayMode(), 256);
  u16 x = 0, y = 0;
  GetDisplayOffset(&x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  EXPECT_EQ(GetDisplayOptions(), 0x13);
  EXPECT_EQ(DisplaySettings().scaleBarStyle, 4);
  // Once closed, or while disabled, nothing more happens.
  SetDisplayMode(128);
  FinishDisplay(1);
  // Now the display is open but disabled. FinishDisplay must return before closing it, so the
  // initialised flag stays 1.
  ScanDisplayInitialised = 1;
  ScanDisplayDisabled = 1;
  FinishDisplay(1);
  EXPECT_EQ(GetDisplayMode(), 128);
  EXPECT_EQ(ScanDisplayInitialised, 1);
}

// A 2 x 6 image is cut to 3 rows. Grab 1 keeps rows 0 to 2 and leaves the counters at 6 lines and
// 12 points. Grab 2 keeps the second half in reverse order, rows 5, 4, 3, and takes the dropped
// lines off the counters: 6 - 3 = 3 lines, 3 * 2 = 6 points. The unset value -1 is reported and
// treated like 1.
TEST_F(EndOfScanTest, UpDownImageKeepsTheChosenHalf) {
  struct Case {
    i16 grab;
    std::vector<int> rows;
    i32 lines_left;
    bool reported;
  } cases[] = {
      {1, {0, 1, 2}, 6, false},
      {2, {5, 4, 3}, 3, false},
      {-1, {0, 1, 2}, 6, true},
  };
  for (const Case& c : cases) {
    ImageHeaderType* item = SlotItem(2, 6);
    UpDownScan = 1;
    LapScan_ImageToGrab = c.grab;
    CurLineProc = 6;
    CurPointRecv = 12;
    LapScanPreProcessing(&ScanSlots[0]);
    // The call gets the slot's address and may put another item there, so the pointer is read
    // again before use.
    item = ScanSlots[0];
    EXPECT_EQ(scan_ny, 3);
    EXPECT_EQ(item->ny, 3);
    std::vector<int> rows;
    for (int r = 0; r < 3; ++r) rows.push_back(item->pixelData[r * 2 + 1]);
    EXPECT_EQ(rows, c.rows) << c.grab;
    EXPECT_EQ(CurLineProc, c.lines_left);
    EXPECT_EQ(CurPointRecv, c.lines_left * 2);
    EXPECT_EQ(Reported("LapScanPreProcessing LapScan_ImageToGrab=-1"), c.reported ? 1u : 0u);
    FreeScanImage(&ScanSlots[0]);
  }
}

TEST(FindZeroCrossingValue, InterpolatesWhereXChangesSign) {
  // Y values then X values.
  const f32 s[] = {10, 20, 30, 40, -2, -1, 1, 2};
  // X goes from -1 to 1 between the second and third points, so the result lies halfway between Y
  // 20 and 30.
  EXPECT_FLOAT_EQ(FindZeroCrossingValue(s, 4, 0), 25.0f);
  EXPECT_FLOAT_EQ(FindZeroCrossingValue(s, 4, 2), FLT_MAX) << "no sign change after the start";
  const f32 zero[] = {5, 7, 0, 0};  // X 0 counts as not positive
  EXPECT_FLOAT_EQ(FindZeroCrossingValue(zero, 2, 0), FLT_MAX);
  const f32 flat[] = {5, 7, 1, -1};
  // A falling X counts as well: from 1 to -1 the crossing is halfway between 5 and 7.
  EXPECT_FLOAT_EQ(FindZeroCrossingValue(flat, 2, 0), 6.0f);
}

TEST(FreeMemHandle, FreesOnlyValidHandles) {
  MemHandleType h{};
  ASSERT_TRUE(AllocateImageMem(4, 2, &h));
  FreeMemHandle(h);
  // An empty handle must be ignored; the test has no expectation and passes by returning.
  FreeMemHandle(MemHandleType{});
}

}  // namespace

// The end of a scan through the processing, as the scan tick calls it.
namespace {

// Runs DoEndOfScan as a whole against a stubbed host. Finished puts a complete image into slot 0,
// the call processes it, and ListLength and SavedFiles then show whether it was kept in memory and
// on disk.
class DoEndOfScanTest : public EndOfScanTest {
 protected:
  void SetUp() override {
    EndOfScanTest::SetUp();
    namespace ap = vorlan::scan::ap;
    ApCallbackFunctionTableType table{};
    // Every slot gets a stub first; the entries that need a particular answer are replaced
    // afterwards, so this loop must come before them.
    for (auto& slot : table.slot) slot = &Unused;
    // With AutoTitle off the title is asked of the host; this answers "Scan" and returns 1 for
    // accepted.
    Set(
        table, ap::kInputText,
        +[](void*, const char*, const char*, char* answer, u16 length) -> i16 {
          std::snprintf(answer, length + 1u, "%s", "Scan");
          return 1;
        });
    Set(
        table, ap::kShowDisplayWindow, +[](u16, i32) -> i32 { return 1; });
    Set(
        table, ap::kNotifyDataChanged, +[]() -> i32 { return 0; });
    ApCopyCallbackTable(&table);
    // This path reaches the disk as home_/data, the folder SavedFiles counts in.
    dl_SetDataDirectoryName("C:\\Vorlan\\data");
    InitMeasurementLog();
    qvSTM.AutoTitle = 0;
    qvSTM.RepeatScan = 0;
    ScanCondition.acqMode = 3;
    ScanMode = kScanAllPoints;
  }
  void TearDown() override {
    while (ImageHeaderType* im = GetDataListHead()) EraseCurrentData(im);
    // The current item may be one of those just erased, so the pointer is cleared before the base
    // teardown.
    SetCurrentData(nullptr);
    qvSTM.RepeatScan = 0;
    EndOfScanTest::TearDown();
  }
  // A complete topography image in slot 0.
  void Finished() {
    ImageHeaderType* item = SlotItem(16, 16);
    InitImageHeader(item, 16, 16);
    item->kind = kKindImage;
    item->source = 1;
    item->adcSourceBit = 1;
    // A signed ramp from -900 to 885, stored as 16-bit words, gives the processing both negative
    // and positive heights.
    for (int k = 0; k < 256; ++k)
      item->pixelData[k] = static_cast<u16>(static_cast<i16>(k * 7 - 900));
    ScanChannels[0] = {1, 1};
    ChannelNx = ChannelNy = 16;
    // All 16 lines processed and 16 * 16 = 256 points received is what makes the image complete.
    CurLineProc = 16;
    CurPointRecv = 256;
    ScanMode = kScanAllPoints;
  }
  static int ListLength() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im; im = im->next) ++n;
    return n;
  }
  int SavedFiles() const {
    int n = 0;
    const auto dir = home_ / "data";
    if (std::filesystem::exists(dir))
      for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        n += e.is_regular_file();
    return n;
  }
};

TEST_F(DoEndOfScanTest, RepetitionSingleAndRepeatedSingle) {
  struct Case {
    i16 single;
    u16 repeat;
    i32 mode;
    // The list is not emptied between rows, so the count adds up: the third row keeps its own
    // image beside the second row's.
    int items;
  } cases[] = {
      {0, 0, kScanRepeat, 0},  // a plain repetition keeps nothing
      {1, 0, kScanIdle, 1},    // a single scan is kept and the engine rests
      {1, 1, kScanRepeat, 2},  // with the repeat option the next scan follows
  };
  for (const Case& c : cases) {
    Finished();
    StopAtEndOfScan = c.single;
    qvSTM.RepeatScan = c.repeat;
    DoEndOfScan(0);
    EXPECT_EQ(ScanMode.load(), c.mode) << c.single << c.repeat;
    EXPECT_EQ(ListLength(), c.items);
    EXPECT_EQ(ScanSlots[0], nullptr);
    EXPECT_EQ(StopAtEndOfScan, 0);
    EXPECT_EQ(scan_nx, 0);
  }
  // Only the two kept images were written to disk; the plain repetition saved nothing.
  EXPECT_EQ(SavedFiles(), 2);
}

TEST_F(DoEndOfScanTest, GrabAndRepeatSeriesEndsIdleAfterItsLastScan) {
  GrabRepeatCount = GrabRepeatTotal = 3;
  std::vector<i32> modes;
  for (int scan = 0; scan < 3; ++scan) {
    Finished();
    // DoEndOfScan clears this flag, so it is set again for each scan. RepeatScan stays 0, so the
    // repeats come from the series counter alone.
    StopAtEndOfScan = 1;
    DoEndOfScan(0);
    modes.push_back(ScanMode.load());
  }
  EXPECT_EQ(modes, (std::vector<i32>{kScanRepeat, kScanRepeat, kScanIdle}));
  EXPECT_EQ(GrabRepeatCount, 0);
  EXPECT_EQ(GrabRepeatTotal, 0);
}

TEST_F(DoEndOfScanTest, UnfinishedImageOnlyReleasesWaitingSpectra) {
  ImageHeaderType* spectrum = NewDataItem(nullptr);
  ASSERT_NE(spectrum, nullptr);
  // INT32_MIN marks a spectrum waiting for its image; being released turns it into -1.
  spectrum->groupId = INT32_MIN;
  Finished();
  // One line short of 16. The image must stay in its slot and the mode unchanged even though a
  // stop is requested.
  CurLineProc = 15;
  StopAtEndOfScan = 1;
  DoEndOfScan(0);
  EXPECT_EQ(ScanMode.load(), kScanAllPoints);
  EXPECT_NE(ScanSlots[0], nullptr);
  EXPECT_EQ(spectrum->groupId, -1);
}

TEST_F(DoEndOfScanTest, MaintenanceStepEndsAfterItsScans) {
  // Static because the links are plain function pointers, whose lambdas cannot capture locals.
  // Statics outlive the test, so both are reset before use.
  static MaintenanceScanProgress progress;
  static std::vector<int> events;
  progress = {1, 0, 2, 2};
  events.clear();
  ScanObjectLinks links;
  links.maintenance = +[] { return &progress; };
  links.maintenance_step = +[](i16 e) {
    events.push_back(e);
    // Event 2 ends a step, and the link itself must count the step down and restart the scan
    // count. Counting scansDone up is left to DoEndOfScan.
    if (e == 2) {
      --progress.stepsRemaining;
      progress.scansDone = 0;
    }
  };
  SetScanObjectLinks(links);
  std::vector<i32> modes;
  for (int scan = 0; scan < 6; ++scan) {
    Finished();
    StopAtEndOfScan = 0;
    DoEndOfScan(0);
    modes.push_back(ScanMode.load());
  }
  // Two discarded scans, the kept one ends the step; the second step is the
  // last one and leaves the engine idle.
  EXPECT_EQ(events, (std::vector<int>{1, 1, 2, 1, 1, 2, 3}));
  // After the second event 2 no steps remain, so event 3 follows and the engine rests. One image
  // was kept per step, which makes two in the list.
  EXPECT_EQ(modes.back(), kScanIdle);
  EXPECT_EQ(modes[2], kScanRepeat);
  EXPECT_EQ(ListLength(), 2);
}

}  // namespace

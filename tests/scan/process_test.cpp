// End-of-scan processing through Process, as the end of a scan calls it:
// the slot's raw item becomes titled, saved data items.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/file_sequence.h"
#include "base/history.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/mapping_file_section.h"
#include "base/memory.h"
#include "measurement_log_support.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "scan/engine/config_file.h"
#include "scan/engine/end_of_scan.h"
#include "scan/engine/measurement_log.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_process.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/engine/status_line.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"
#include "support/product_folder.h"
#include "support/read_file.h"
#include "vorlan/scanlib_settings.h"

namespace fs = std::filesystem;
namespace ap = vorlan::scan::ap;

namespace {

// Drives Process with hand-made raw data and checks everything it leaves behind: the data list,
// the slot, files, log records and calls to the host. A test fills slot 0 through RawScan,
// RawCurves or RawMapping, which also set the channel and size globals that go with the data, then
// calls Process with a scan mode. The host callbacks are plain function pointers, so their answers
// and records live in globals that SetUp resets. Later fixtures build on ProcessTest, adding
// curves and then mapping sets.
std::string g_answer;  // the title the person types; empty: Cancel
int g_notified = 0;
std::vector<std::pair<bool, int>> g_announced;  // (item given, window)

void Unused() {}

// Fills every slot with Unused first and then overwrites the ones whose answers or calls matter to
// the tests; the order cannot be swapped.
void InstallHost() {
  ApCallbackFunctionTableType table{};
  for (auto& slot : table.slot) slot = &Unused;
  table.slot[ApSlot(ap::kInputText)] = reinterpret_cast<ApCallbackSlot>(
      +[](void*, const char*, const char* offered, char* answer, u16 length) -> i16 {
        if (g_answer.empty()) return 0;
        // The length counts characters without the closing zero, hence one more for the buffer
        // size. The answer "=" stands for accepting the offered title; an empty answer has already
        // returned 0, which means Cancel.
        std::snprintf(answer, length + 1u, "%s", g_answer == "=" ? offered : g_answer.c_str());
        return 1;
      });
  table.slot[ApSlot(ap::kNotifyDataChanged)] =
      reinterpret_cast<ApCallbackSlot>(+[]() -> i32 { return ++g_notified; });
  // Keeps just whether an item was given, not its pointer, since the item may be gone by the time
  // the test looks.
  table.slot[ApSlot(ap::kAnnounceDataItem)] = reinterpret_cast<ApCallbackSlot>(
      +[](void* item, u16 window) { g_announced.emplace_back(item != nullptr, window); });
  table.slot[ApSlot(ap::kShowDisplayWindow)] =
      reinterpret_cast<ApCallbackSlot>(+[](u16, i32) -> i32 { return 1; });
  ApCopyCallbackTable(&table);
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("process");
    fs::create_directories(home_);
    // A clock that stands still makes the file names built from the time predictable.
    previous_clock_ = vorlan::platform::SetClock(&clock_);
    vorlan::platform::SetUi(nullptr);
    vorlan::platform::DefaultUi().ClearJournal();
    InstallHost();
    g_answer = "My scan";
    g_notified = 0;
    g_announced.clear();
    ControllerOpen = 1;
    NoSpmFlag = 1;
    dl_SetDataDirectoryName("C:\\Vorlan\\data");
    InitMeasurementLog();
    // Title and image id of the last saved scan carry over between scans. They are cleared so that
    // a test sees what its own scan stored; -1 means no image.
    LastTitle[0] = '\0';
    LastImageId = -1;
    ScanEngine.Reset();
    // 1 ends the measurement and keeps its result, 0 means the scan is being repeated. With
    // AutoTitle at 0 the title is asked from the host, so g_answer decides whether the scan is
    // kept.
    StopAtEndOfScan = 1;
    qvSTM.LevellingMode = 1;
    qvSTM.AutoTitle = 0;
    qvSTM.scanSize = 100.0;
    qvSTM.bias = 0.5;
    ScanMode = kScanFinished;
  }
  // Items in the list are erased here, but raw data still in a slot is not: a test whose scan
  // stays in the slot must free it itself. The old clock has to be back before the fixture and its
  // clock_ member are destroyed.
  void TearDown() override {
    while (ImageHeaderType* im = GetDataListHead()) EraseCurrentData(im);
    SetCurrentData(nullptr);
    ControllerOpen = 0;
    NoSpmFlag = 0;
    ScanEngine.Reset();
    vorlan::platform::SetClock(previous_clock_);
    fs::remove_all(home_);
  }

  // A raw topography scan in slot 0: a tilted surface with one bump, as
  // signed A/D values; `channels` images side by side; `rows` lines (2 n
  // for an up-down scan).
  void RawScan(int n, int channels, int rows = 0) {
    if (rows == 0) rows = n;
    ImageHeaderType* raw = AllocateHeader();
    // The images lie side by side, so a four-channel scan with n = 16 is 64 pixels wide, and x % n
    // repeats the same surface in each image. At x = 5, y = 7 the value is 100 + 210 - 500 + 900 =
    // 710; without the bump it would be -190.
    InitImageHeader(raw, n * channels, rows);
    raw->nx = static_cast<i16>(n * channels);
    raw->ny = static_cast<i16>(rows);
    raw->kind = kKindImage;
    raw->adcSourceBit = 1;
    raw->source = 1;
    raw->scanParamsValid = 1;
    ASSERT_TRUE(AllocImageData(raw));
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < n * channels; ++x)
        raw->pixelData[y * n * channels + x] = static_cast<u16>(
            static_cast<i16>(20 * (x % n) + 30 * y - 500 + (x % n == 5 && y == 7) * 900));
    for (int c = 0; c < kScanChannelCount; ++c) ScanChannels[c] = {c < channels ? 1 : 0, 1};
    // ChannelNx is the width of one image, scan_nx that of the whole raw line with its channels
    // side by side.
    ChannelNx = ChannelNy = static_cast<i16>(n);
    scan_nx = static_cast<i16>(n * channels);
    scan_ny = static_cast<i16>(rows);
    CurLineProc = rows;
    // The slot now owns the raw item. Process takes it over or frees it, except where a test shows
    // that it stays in the slot.
    ScanSlots[0] = raw;
  }

  std::vector<std::string> LogRecords() const { return MeasurementLogRecords(home_); }

  static int ListLength() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im; im = im->next) ++n;
    return n;
  }

  fs::path home_;
  // Hour 14, minute 3, second 7 and 250 ms end up in file names as 14030725, the last two digits
  // being hundredths of a second.
  vorlan::platform::ManualClock clock_{{2024, 3, 2, 6, 14, 3, 7, 250}};
  vorlan::platform::Clock* previous_clock_ = nullptr;
};

TEST_F(ProcessTest, SingleScanIsLevelledTitledSavedLoggedAndAnnounced) {
  RawScan(16, 1);
  Process(&ScanSlots[0], 2, 1);

  EXPECT_EQ(ScanMode, kScanIdle);
  EXPECT_EQ(ProcessingScan, 0);
  // The slot is empty because the scan has become an item of the data list, where it is also the
  // current one.
  EXPECT_EQ(ScanSlots[0], nullptr);
  ASSERT_EQ(ListLength(), 1);
  ImageHeaderType* item = GetDataListHead();
  EXPECT_EQ(GetCurrentData(), item);
  EXPECT_STREQ(item->title, "My scan");
  EXPECT_STREQ(LastTitle, "My scan");
  EXPECT_EQ(LastImageId, static_cast<i32>(item->itemId));
  EXPECT_TRUE(SeeIfProcessDone(item, 22));
  EXPECT_EQ(item->biasVoltage, 0.5f);
  EXPECT_GE(item->scanSizeX, 100.0f);  // lengthened by the removed tilt

  // The saved file carries the header with its comment, history and path.
  const std::string path = "C:\\Vorlan\\data\\Img2024_0302_14030725.tif";
  EXPECT_STREQ(item->path, path.c_str());
  const std::string file = ReadFile(home_ / "data" / "Img2024_0302_14030725.tif");
  ASSERT_GT(file.size(), 6100u);
  // The header begins at byte 10 of the file, so each position is 10 plus the field's offset in
  // the header. Building a string from the pointer stops at the field's closing zero.
  EXPECT_EQ(std::string(file.data() + 10 + 150), "Measured by Ravo-B");
  EXPECT_EQ(static_cast<u8>(file[10 + 350]), 22);
  EXPECT_EQ(std::string(file.data() + 10 + 848), path);

  EXPECT_EQ(LogRecords(), std::vector<std::string>{path});
  EXPECT_EQ(fs::file_size(home_ / "TempSetting.cfg"), kConfigFileBytes);
  EXPECT_EQ(g_notified, 1);
  ASSERT_FALSE(g_announced.empty());
  EXPECT_EQ(g_announced[0], std::make_pair(true, 0));
}

// Cancel frees the raw scan and leaves no file, log record or change notice. The host is still
// told about window 0, but with no item, and LastImageId keeps its -1.
TEST_F(ProcessTest, RefusedTitleDropsTheScan) {
  RawScan(16, 1);
  g_answer.clear();
  Process(&ScanSlots[0], 2, 1);
  EXPECT_EQ(ScanSlots[0], nullptr);
  EXPECT_EQ(ListLength(), 0);
  EXPECT_FALSE(fs::exists(home_ / "data" / "Img2024_0302_14030725.tif"));
  EXPECT_TRUE(LogRecords().empty());
  EXPECT_EQ(g_notified, 0);
  EXPECT_EQ(g_announced.back(), std::make_pair(false, 0));
  EXPECT_EQ(LastImageId, -1);
}

TEST_F(ProcessTest, RepetitionKeepsNothing) {
  RawScan(16, 1);
  StopAtEndOfScan = 0;
  ImageHeaderType* raw = ScanSlots[0];
  Process(&ScanSlots[0], 2, 1);
  EXPECT_EQ(ScanSlots[0], raw);  // the next scan of the repetition reuses it
  EXPECT_EQ(ListLength(), 0);
  EXPECT_EQ(g_announced, (std::vector<std::pair<bool, int>>{{false, 0}}));
  EXPECT_EQ(ScanMode, kScanIdle);
  // Nothing entered the list, so TearDown would not find this item. The data go first because the
  // header holds the pointer to them.
  FreeItemData(raw);
  FreeHeader(raw);
  ScanSlots[0] = nullptr;
}

TEST_F(ProcessTest, FourInputScanGivesFourTitledImagesSavedAsOneMeasurement) {
  RawScan(16, 4);
  g_answer = "=";  // accept the offered title
  // Mode 10 cuts the 64-pixel-wide raw item into four images of 16, with files ending in A to D.
  // Each gets a log record, yet the host is notified once, and LastImageId is that of the first
  // image.
  Process(&ScanSlots[0], 10, 1);
  EXPECT_EQ(ScanSlots[0], nullptr);
  ASSERT_EQ(ListLength(), 4);
  int k = 0;
  for (ImageHeaderType* im = GetDataListHead(); im; im = im->next, ++k) {
    EXPECT_STREQ(im->title, "Topo x 4");
    EXPECT_EQ(im->nx, 16);
    const std::string name =
        std::string("Img2024_0302_14030725_4INPUT_") + static_cast<char>('A' + k) + ".tif";
    EXPECT_TRUE(fs::exists(home_ / "data" / name)) << name;
  }
  EXPECT_EQ(LogRecords().size(), 4u);
  EXPECT_EQ(g_notified, 1);
  EXPECT_EQ(LastImageId, static_cast<i32>(GetDataListHead()->itemId));
}

TEST_F(ProcessTest, GrabAndRepeatSavesUnderTheSeriesNameAndKeepsNothing) {
  fs::create_directories(home_ / "data");
  // The occupied name ending in 0 forces the series to start at 1. After the scan is saved there,
  // the next free name is already set to 2.
  std::ofstream(home_ / "data" / "run0000000000.tif") << "x";
  ASSERT_EQ(DataFileName().StartAtFreeName("C:\\Vorlan\\data\\run.tif"), 1);
  // A count above zero sends the scan down the series path: it is written to disk, but enters
  // neither the data list nor the measurement log.
  GrabRepeatCount = 3;
  RawScan(16, 1);
  Process(&ScanSlots[0], 2, 1);
  EXPECT_EQ(ScanSlots[0], nullptr);
  EXPECT_EQ(ListLength(), 0);
  EXPECT_GT(fs::file_size(home_ / "data" / "run0000000001.tif"), 6100u);
  EXPECT_EQ(DataFileName().FullName(), "C:\\Vorlan\\data\\run0000000002.tif");
  EXPECT_TRUE(LogRecords().empty());
  GrabRepeatCount = 0;
}

TEST_F(ProcessTest, UnknownModeIsAnInternalError) {
  RawScan(16, 1);
  ImageHeaderType* raw = ScanSlots[0];
  // No processing exists for mode 99. The raw item must stay untouched in its slot and the busy
  // flag must drop again, so the test frees the item itself.
  Process(&ScanSlots[0], 99, 1);
  EXPECT_EQ(ScanSlots[0], raw);
  EXPECT_EQ(ListLength(), 0);
  EXPECT_EQ(ProcessingScan, 0);
  FreeItemData(raw);
  FreeHeader(raw);
  ScanSlots[0] = nullptr;
}

}  // namespace

namespace {

TEST_F(ProcessTest, HighBiasModeStoresTwentyTimesTheControllerBias) {
  RawScan(16, 1);
  stm_setHighBias(1);
  Process(&ScanSlots[0], 2, 1);
  // Switched back before the assertions, because a failing ASSERT leaves the test at once and
  // would let the mode leak into later tests. The stored bias is 0.5 V times 20, thus 10 V.
  stm_setHighBias(0);
  ASSERT_EQ(ListLength(), 1);
  EXPECT_EQ(GetDataListHead()->biasVoltage, 10.0f);
}

TEST_F(ProcessTest, UpDownScanAsksWhichHalfToKeep) {
  // Two halves of 16 lines each, one per scan direction. The scripted answer No picks the up scan,
  // reported as image 2, and the item that remains has 16 lines.
  RawScan(16, 1, 32);
  UpDownScan = 1;
  vorlan::platform::DefaultUi().SetRule("Keep down scan", vorlan::platform::kIdNo);
  Process(&ScanSlots[0], 2, 1);
  EXPECT_EQ(LapScan_ImageToGrab, 2);
  bool asked = false;
  for (const auto& box : vorlan::platform::DefaultUi().Journal())
    asked |= box.text == "Keep down scan ('No' to keep up scan)";
  EXPECT_TRUE(asked);
  ASSERT_EQ(ListLength(), 1);
  EXPECT_EQ(GetDataListHead()->ny, 16);  // the kept half
  EXPECT_EQ(LogRecords().size(), 1u);
  UpDownScan = 0;
  // The scripted answer and the flag are global, so both are put back for the tests that follow.
  vorlan::platform::DefaultUi().SetRule("Keep down scan", vorlan::platform::kIdYes);
}

}  // namespace

// Spectroscopy: curves averaged into spectra, mapping sets scaled plane by
// plane.
namespace {

class SpectroscopyProcessTest : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    NoCCCFlag = 1;
    // The pre-scan reads the bias from the A/D only on the controller's
    // clock; fixtures that run the board leave the internal clock on.
    IntClkFlag = 0;
    previous_table_ = BiasDataTable;
    BiasDataTable = nullptr;  // no pre-scan data: X is the programmed ramp
  }
  void TearDown() override {
    // A test may have pointed the table at a local vector that no longer exists by now, so the old
    // pointer has to come back before anything else runs.
    BiasDataTable = previous_table_;
    NoCCCFlag = 0;
    ScanEngine.Reset();
    ProcessTest::TearDown();
  }

  // m curves of n points from `source` in slot 0: curve c at point i holds
  // 10 i + c - 500 (the average of three curves is 10 i - 499).
  void RawCurves(int n, int m, i32 source, i32 mode) {
    // Each row of the raw item is one curve, so nx is the number of points and ny the number of
    // curves to average.
    ImageHeaderType* raw = AllocateHeader();
    InitImageHeader(raw, n, m);
    raw->nx = static_cast<i16>(n);
    raw->ny = static_cast<i16>(m);
    raw->kind = kKindCurve;
    raw->mode = static_cast<u32>(mode);
    ASSERT_TRUE(AllocImageData(raw));
    for (int c = 0; c < m; ++c)
      for (int i = 0; i < n; ++i)
        raw->pixelData[c * n + i] = static_cast<u16>(static_cast<i16>(10 * i + c - 500));
    ScanChannels[0] = {source, 1};
    scan_nx = static_cast<i16>(n);
    scan_ny = static_cast<i16>(m);
    ScanSlots[0] = raw;
  }

  // Expected value for a raw code, computed with the library's own conversion and the gain and
  // offset in force. Exact comparison is therefore possible, but the tests check the averaging and
  // the choice of points, not the conversion itself.
  static f32 Real(i32 raw, i32 source) {
    u32 gain = 1;
    i32 offset = 0;
    ScanCondition.adc.GetGainOffset(&gain, &offset, source);
    return ADC2real(static_cast<u32>(raw), source, static_cast<i32>(gain), offset, qvSTM.ampGain);
  }

  f32* previous_table_ = nullptr;
};

TEST_F(SpectroscopyProcessTest, CurveModesAverageTheirCurvesIntoATitledSavedSpectrum) {
  struct Case {
    i32 mode;
    const char* title;
    f64 x_sign;
  };
  // The two force curve modes store their X axis with the sign reversed, which x_sign carries into
  // the expected value.
  for (const Case& c : {Case{12, "I-V", 1}, Case{13, "S-V", 1}, Case{14, "I-S", 1},
                        Case{15, "F-C", -1}, Case{16, "FFC", -1}}) {
    SCOPED_TRACE(c.mode);
    g_answer = "=";
    g_notified = 0;
    g_announced.clear();
    RawCurves(10, 3, 4, c.mode);
    Process(&ScanSlots[0], c.mode, 1);
    EXPECT_EQ(ScanSlots[0], nullptr);
    ImageHeaderType* item = GetCurrentData();
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->specData, nullptr);
    EXPECT_EQ(item->pixelData, nullptr);
    EXPECT_EQ(item->nx, 10);
    EXPECT_STREQ(item->title, c.title);
    for (int i = 0; i < 10; ++i) {
      // specData holds the n measured values first and the n X values after them, so with ten
      // points X starts at index 10.
      EXPECT_EQ(item->specData[i], Real(10 * i - 499, 4)) << i;
      EXPECT_EQ(item->specData[10 + i],
                static_cast<f32>(c.x_sign * stm_getBiasScanLevel(static_cast<u32>(c.mode), i, 10)))
          << i;
    }
    // These are the averaged codes at the two ends: point 0 gives -499 and point 9 gives 90 - 499
    // = -409. The real values beside them are sorted by size, since a conversion with negative
    // slope would swap the ends.
    EXPECT_EQ(static_cast<i16>(item->adcRawAtData0), -499);
    EXPECT_EQ(static_cast<i16>(item->adcRawAtData65535), -409);
    EXPECT_EQ(item->dataAtRaw0, std::min(item->specData[0], item->specData[9]));
    EXPECT_EQ(item->dataAtRaw65535, std::max(item->specData[0], item->specData[9]));
    // Saved as a spectrum file, announced and shown in window 4.
    EXPECT_NE(std::string(item->path).find(".spc"), std::string::npos);
    // The first 15 characters are the data directory with its closing backslash; what remains is
    // the bare file name.
    EXPECT_TRUE(fs::exists(home_ / "data" / fs::path(std::string(item->path).substr(15))));
    EXPECT_EQ(g_notified, 1);
    EXPECT_EQ(g_announced.front(), std::make_pair(true, 4));
    // The next case needs an empty list, and the clock has not moved, so files left behind could
    // take the names it expects.
    EraseCurrentData(item);
    fs::remove_all(home_ / "data");
  }
}

TEST_F(SpectroscopyProcessTest, LongIVCurveDropsItsLeadInAndLeadOut) {
  // 300 points asked for: the ramp runs 32 points beyond each end.
  RawCurves(364, 3, 4, 12);
  Process(&ScanSlots[0], 12, 1);
  ImageHeaderType* item = GetCurrentData();
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->nx, 300);
  EXPECT_EQ(item->specData[0], Real(10 * 32 - 499, 4));
  EXPECT_EQ(item->specData[299], Real(10 * 331 - 499, 4));
  EXPECT_EQ(item->specData[300], static_cast<f32>(stm_getBiasScanLevel(12, 32, 364)));
  EXPECT_EQ(item->specData[599], static_cast<f32>(stm_getBiasScanLevel(12, 331, 364)));
  // The stored file holds the 300 points.
  std::vector<std::string> log = LogRecords();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_STREQ(item->path, log[0].c_str());
}

TEST_F(SpectroscopyProcessTest, RefusedTitleOrRepetitionKeepsNoSpectrum) {
  // 1 tests the refused title, 0 the repetition. Unlike an image scan, which stays in its slot for
  // the next repetition, the raw curves are gone from the slot in both cases.
  for (int stop : {1, 0}) {
    SCOPED_TRACE(stop);
    g_answer.clear();
    g_announced.clear();
    StopAtEndOfScan = static_cast<i16>(stop);
    RawCurves(10, 2, 4, 12);
    Process(&ScanSlots[0], 12, 1);
    EXPECT_EQ(ScanSlots[0], nullptr);
    EXPECT_EQ(ListLength(), 0);
    EXPECT_EQ(g_announced.back(), std::make_pair(false, 4));
    EXPECT_TRUE(LogRecords().empty());
  }
}

TEST_F(SpectroscopyProcessTest, BiasPreScanFillsTheBiasTableAndStaysUnshown) {
  // The largest float marks entries not yet written. After a scan of 20 points entry 20 must still
  // hold it, which shows that the table is filled no further than the curve.
  std::vector<f32> table(kBiasDataValues, std::numeric_limits<f32>::max());
  BiasDataTable = table.data();
  ScanDisplayDisabled = 1;  // as the pre-scan runs
  RawCurves(20, 3, 0x40000, 12);
  Process(&ScanSlots[0], 12, 1);
  ImageHeaderType* item = GetCurrentData();
  ASSERT_NE(item, nullptr);
  u32 gain = 1;
  i32 offset = 0;
  ScanCondition.adc.GetGainOffset(&gain, &offset, 0x40000);
  for (int i = 0; i < 20; ++i) {
    // The table holds the averaged A/D reading in volts, so ADC2Volts is used here instead of
    // Real. The spectrum carries the same values.
    EXPECT_EQ(table[i], ADC2Volts(static_cast<u32>(10 * i - 499), static_cast<i32>(gain), offset))
        << i;
    EXPECT_EQ(item->specData[i], table[i]);
  }
  EXPECT_EQ(table[20], std::numeric_limits<f32>::max());
  EXPECT_TRUE(g_announced.empty());   // window 5 only under the debug option
  EXPECT_TRUE(LogRecords().empty());  // no title asked, nothing saved
}

TEST_F(SpectroscopyProcessTest, ProcessingIsShownOnTheStatusLineWhileItRuns) {
  // Static, so that the lambda can reach it without a capture and still convert to a function
  // pointer. The separate assignment clears it again if the test is repeated in one process.
  static i16 seen = 0;
  seen = 0;
  ApCallbackFunctionTableType table{};
  for (auto& slot : table.slot) slot = &Unused;
  table.slot[ApSlot(ap::kInputText)] = reinterpret_cast<ApCallbackSlot>(
      +[](void*, const char*, const char*, char* answer, u16) -> i16 {
        // The title is asked in the middle of Process, which makes this callback the place to
        // sample the flag while processing runs.
        seen = EndOfScanProcessing;
        answer[0] = 'x';
        answer[1] = '\0';
        return 1;
      });
  ApCopyCallbackTable(&table);
  RawCurves(10, 1, 4, 12);
  Process(&ScanSlots[0], 12, 1);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(EndOfScanProcessing, 0);
}

}  // namespace

namespace {

class MappingProcessTest : public SpectroscopyProcessTest {
 protected:
  void SetUp() override {
    SpectroscopyProcessTest::SetUp();
    RegisterMappingFileSections();
  }

  // A 16 x 16 mapping scan in slot 0: topography as RawScan, `planes`
  // planes of LinI where plane q holds 100 q + x + y - 50.
  void RawMapping(int planes) {
    // RawScan supplies the topography, its globals and the slot; the lines below then turn that
    // item into a mapping scan by changing its modes and attaching the set.
    RawScan(16, 1);
    ImageHeaderType* raw = ScanSlots[0];
    raw->mappingMode = 12;
    raw->mode = 11;
    CITSHeaderType* set = AllocateCITSDataSet(planes, 16, 16);
    ASSERT_NE(set, nullptr);
    for (int q = 0; q < planes; ++q) {
      // All planes come from source 4, the same source the second channel is given below. Within a
      // plane x + y runs from 0 to 30, so plane 1 spans 50 to 80.
      CITSRecord(set, q)->DataSource = 4;
      u16* plane = GetCITSImagePtr(set, q, 0);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          plane[y * 16 + x] = static_cast<u16>(static_cast<i16>(100 * q + x + y - 50));
    }
    // From here the set belongs to the raw item and goes with it.
    SetMappingSet(raw, set);
    ScanChannels[1] = {4, 1};
  }
};

TEST_F(MappingProcessTest, MappingScanScalesEveryPlaneAndSavesTheSetWithTheImage) {
  RawMapping(4);
  g_answer = "=";
  Process(&ScanSlots[0], 11, 1);
  EXPECT_EQ(ScanSlots[0], nullptr);
  ASSERT_EQ(ListLength(), 1);
  ImageHeaderType* item = GetDataListHead();
  EXPECT_STREQ(item->title, "SPS Mapping");
  EXPECT_TRUE(SeeIfProcessDone(item, 22));  // the topography levelled
  const CITSHeaderType* set = item->mappingSetData;
  ASSERT_NE(set, nullptr);
  // Starts at the lowest float so that the first plane passes the order check whatever its
  // voltage.
  f32 previous = -std::numeric_limits<f32>::max();
  for (int q = 0; q < 4; ++q) {
    const CITSImageRecordType* r = CITSRecord(set, q);
    EXPECT_GE(r->Voltage, previous) << q;  // sorted by voltage
    previous = r->Voltage;
    // Each plane spans its own raw range: 30 codes from its lowest.
    EXPECT_EQ(r->AdcHigh - r->AdcLow, 30) << q;
    EXPECT_EQ(r->DataMin, Real(r->AdcLow, 4));
    EXPECT_EQ(r->DataMax, Real(r->AdcHigh, 4));
    const u16* plane = static_cast<const u16*>(r->Plane.block);
    // The plane's own 30 codes are stretched over the full 16 bits: the lowest becomes 0 and the
    // highest 65535. One code above the lowest gives 65535 / 30 = 2184, with the fraction dropped.
    EXPECT_EQ(plane[0], 0);
    EXPECT_EQ(plane[255], 65535);
    EXPECT_EQ(plane[1], 65535 / 30);
  }
  // A search from position 0 that returns 0 means the comment begins with this text; the rest of
  // it is not compared.
  EXPECT_EQ(std::string(item->comment[1]).rfind("LinI-V (", 0), 0u) << item->comment[1];

  const fs::path file = home_ / "data" / "SPSMapping2024_0302_14030725.tif";
  EXPECT_STREQ(item->path, "C:\\Vorlan\\data\\SPSMapping2024_0302_14030725.tif");
  const std::string bytes = ReadFile(file);
  // Pixels take two bytes, so the image adds 512 bytes and the four planes 2048. The file must be
  // larger than 9710 bytes in all.
  ASSERT_GT(bytes.size(), 6100u + 16 * 16 * 2 + 390 + 4 * 165 + 4 * 16 * 16 * 2);
  EXPECT_EQ(static_cast<u8>(bytes[10 + 702]), 1);  // the set follows the pixels
  EXPECT_EQ(LogRecords().size(), 1u);
  EXPECT_EQ(g_notified, 1);
}

// Cancel must clear the slot and list nothing even when the raw item carries a mapping set.
TEST_F(MappingProcessTest, RefusedTitleFreesTheScanAndItsSet) {
  RawMapping(2);
  g_answer.clear();
  Process(&ScanSlots[0], 11, 1);
  EXPECT_EQ(ScanSlots[0], nullptr);
  EXPECT_EQ(ListLength(), 0);
  EXPECT_TRUE(LogRecords().empty());
}

TEST_F(MappingProcessTest, CouplingReferenceIsTheImageAtZeroBias) {
  RawMapping(4);
  ImageHeaderType* raw = ScanSlots[0];
  CITSHeaderType* set = raw->mappingSetData;
  // Zero bias lies a quarter of the way from plane 1 to plane 2, because the gap is 1 V and plane
  // 1 is 0.25 V away.
  const f32 volts[] = {-0.75f, -0.25f, 0.75f, 1.25f};
  for (int q = 0; q < 4; ++q) CITSRecord(set, q)->Voltage = volts[q];
  u32 gain = 1;
  i32 offset = 0;
  ScanCondition.adc.GetGainOffset(&gain, &offset, 4);
  // The offset in A/D codes: mV times gain, with 10000 mV corresponding to 32767 codes. It is
  // subtracted from the interpolated value below.
  const i32 o = static_cast<i32>(-static_cast<f64>(offset) * gain * 32767.0 / 10000.0);

  MemHandleType reference = CCCCimage(raw, 4);
  ASSERT_TRUE(IsMemHandleValid(&reference));
  // Between planes 1 (-0.25 V) and 2 (+0.75 V): weights 0.75 and 0.25.
  const u16* image = static_cast<const u16*>(reference.block);
  for (int k : {0, 9, 255}) {
    const i32 p1 = static_cast<i16>(GetCITSImagePtr(set, 1, 0)[k]),
              p2 = static_cast<i16>(GetCITSImagePtr(set, 2, 0)[k]);
    // The weights are in units of 1/16384: 0.75 is 12288 and 0.25 is 4096, and the shift by 14
    // divides them out. For k = 0 the planes hold 50 and 150, which gives 75 before the offset is
    // taken off.
    EXPECT_EQ(static_cast<i16>(image[k]), static_cast<i16>(((p1 * 12288 + p2 * 4096) >> 14) - o))
        << k;
  }
  // The reference is a block of its own and the caller has to free it.
  FreeMemHandle(reference);

  // Planes all on one side of 0 V give no reference.
  for (int q = 0; q < 4; ++q) CITSRecord(set, q)->Voltage = 0.1f * (q + 1);
  const MemHandleType none = CCCCimage(raw, 4);
  EXPECT_FALSE(IsMemHandleValid(&none));
  // Process never ran here, so the test still owns the scan. The set and the pixels are both
  // reached through the header, which therefore goes last.
  FreeImageCITSDataSet(raw);
  FreeItemData(raw);
  FreeHeader(raw);
  ScanSlots[0] = nullptr;
}

}  // namespace

namespace {

TEST_F(ProcessTest, AFMImagesRecordTheSignalAtTheSetPoint) {
  // Each link has its own factor, so a result shows which conversion was used. With the set point
  // 1.5, force from volts gives 3.0, force from RMS 4.5 and amplitude from RMS 7.5.
  AFMSignalLinks links;
  links.v2force = [](f64 v) { return 2.0 * v; };
  links.rms2force = [](f64 v) { return 3.0 * v; };
  links.rms2amplitude = [](f64 v) { return 5.0 * v; };
  links.freq_shift = [](f64 v) { return 7.0 * v; };
  links.signal_value = [](i32 source, f64 filter_hz, i32 count) {
    return count == 10 ? source + filter_hz : 0.0;  // distinct per source and filter
  };
  SetAFMSignalLinks(links);
  // A reference to the live calibration: the changes below reach the code under test, and
  // assigning the copy through it at the end puts everything back.
  wint_SPMCalType& cal = CurrentSPMCal();
  const wint_SPMCalType kept = cal;
  cal.fmdCalValid = 1;
  cal.fmdOrigin = -8.0;
  struct Case {
    i16 stage;
    u32 afm_mode;
    f64 conversion, amplitude, standard;
  };
  // For mode 4 the inputs come from signal_value instead of the set point, and the standard signal
  // is fmdOrigin. Stage 2 and mode 3 yield nothing, so their valid flag must stay 0.
  for (const Case& c :
       {Case{1, 1, 3.0, 0, 0}, Case{1, 2, 4.5, 7.5, 0}, Case{1, 4, 7.0 * 356, 5.0 * 50128, -8.0},
        Case{2, 1, 0, 0, 0}, Case{1, 3, 0, 0, 0}}) {
    SCOPED_TRACE(c.afm_mode);
    RawScan(16, 1);
    ScanSlots[0]->spmType = c.stage;
    ScanSlots[0]->afmMode = c.afm_mode;
    ScanSlots[0]->setPoint = 1.5f;
    Process(&ScanSlots[0], 2, 1);
    ImageHeaderType* item = GetCurrentData();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->afmConversion, c.conversion);
    EXPECT_EQ(item->cantileverAmplitude, c.amplitude);
    EXPECT_EQ(item->standardSignal, c.standard);
    EXPECT_EQ(item->afmSignalValid, c.conversion != 0 || c.amplitude != 0 ? 1 : 0);
    EraseCurrentData(item);
    fs::remove_all(home_ / "data");
  }
  cal = kept;
  // Empty links replace the test's lambdas, which would otherwise stay installed for later tests.
  SetAFMSignalLinks({});
}

}  // namespace

namespace {

TEST_F(SpectroscopyProcessTest, CurveAtAPointOfTheLastImageIsLinkedToIt) {
  // An image has to be processed first, since the curve is linked through the LastImageId it
  // leaves behind.
  RawScan(16, 1);
  Process(&ScanSlots[0], 2, 1);
  ImageHeaderType* image = GetCurrentData();
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(LastImageId, static_cast<i32>(image->itemId));
  // The spot position becomes a pixel of the 16-pixel image at 64 steps per pixel: 512 gives
  // column 8 and 256 gives row 4.
  stm_setspotx(512);
  stm_setspoty(256);
  RawCurves(10, 2, 4, 12);
  Process(&ScanSlots[0], 12, 1);
  ImageHeaderType* spectrum = GetCurrentData();
  ASSERT_NE(spectrum, image);
  EXPECT_EQ(spectrum->groupId, LastImageId);
  EXPECT_EQ(spectrum->stsPointX, 8);
  EXPECT_EQ(spectrum->stsPointY, 4);
  // The image is saved again with its spectrum; no log record of its own.
  EXPECT_STREQ(spectrum->path, image->path);
  EXPECT_EQ(LogRecords().size(), 1u);
  // The spot position belongs to the controller, not the fixture, so it is moved back to the
  // origin for later tests.
  stm_setspotx(0);
  stm_setspoty(0);
}

}  // namespace

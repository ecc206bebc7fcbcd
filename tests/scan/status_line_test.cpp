/*
 * Checks the record of short texts that describes the scanner and the running scan. Without an
 * open controller, or with the no-SPM option, the record only counts images and spectra. Otherwise
 * its texts come from calibration, geometry, clock and scan state, all of them globals that the
 * fixture resets and each test then sets. Most tests read the record directly; one sends it
 * through the host's callback table. The rule for the number of decimals is tested separately.
 */
#include "scan/engine/status_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/data_items.h"
#include "base/image_header.h"
#include "board_test_support.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"

namespace ap = vorlan::scan::ap;

namespace {

void Unused() {}
// Globals, because the host callback below must convert to a plain function pointer and so cannot
// capture anything.
std::string g_host_activity;
int g_host_calls = 0;

class StatusLineTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    while (GetDataListHead()) FreeDataItem(GetDataListHead());
    // Every test starts from acquisition mode 3, for which the activity text can carry a
    // percentage; tests that need another mode set it themselves.
    qvSTM = SPMCondition{};
    qvSTM.acqMode = 3;
    qvSTM.ampGain = 1;
    BufferCleaning = 0;
    EndOfScanProcessing = 0;
    ScanEngine.Reset();
    // Zeroing also makes entry 0 the current scanner until a test selects another.
    std::memset(SPMCalParam, 0, sizeof SPMCalParam);
  }
  void TearDown() override {
    while (GetDataListHead()) FreeDataItem(GetDataListHead());
    BoardTest::TearDown();
  }

  // Appends each item after the last one, images first. AddItems(3, 2) makes items 0 to 2 images
  // and items 3 and 4 curves.
  static void AddItems(int images, int spectra) {
    ImageHeaderType* last = nullptr;
    for (int i = 0; i < images + spectra; ++i) {
      last = NewDataItem(last);
      last->kind = i < images ? kKindImage : kKindCurve;
    }
  }

  static wint_SttsLineInfoType Read() {
    wint_SttsLineInfoType info;
    // The filler makes an unwritten field show up as garbage instead of passing for an empty text.
    std::memset(&info, 0x55, sizeof info);
    dl_GetSttsLineInfo1(&info);
    return info;
  }
};

TEST_F(StatusLineTest, WithoutControllerCountsImagesAndSpectra) {
  AddItems(3, 2);
  const auto info = Read();
  EXPECT_STREQ(info.scanner, "Images : 3");
  EXPECT_STREQ(info.maxRange, "Spectra: 2");
  EXPECT_STREQ(info.activity, "Cannot Use");
  for (const char* empty : {info.maxHeight, info.velocity, info.scanTime, info.imageCount})
    EXPECT_STREQ(empty, "");
}

TEST_F(StatusLineTest, SelfLinkedItemEndsTheWalk) {
  AddItems(1, 0);
  ImageHeaderType* head = GetDataListHead();
  ImageHeaderType* saved = head->next;
  // An item that points to itself must count once and stop the walk, which would otherwise never
  // end. The real link is put back before the checks, because the tear-down frees the list through
  // it.
  head->next = head;
  const auto info = Read();
  head->next = saved;
  EXPECT_STREQ(info.scanner, "Images : 1");
}

TEST_F(StatusLineTest, NoSpmOptionCountsEvenWithOpenController) {
  Open("DT3016");
  NoSpmFlag = 1;
  EXPECT_STREQ(Read().activity, "Cannot Use");
}

TEST_F(StatusLineTest, WithControllerDescribesScannerAndScan) {
  Open("DT3016");
  // Entry 0 holds the index of the scanner in use, so the name is taken from entry 2. It is longer
  // than the field and must arrive cut to 29 characters.
  SPMCalParam[0].currentScanner = 2;
  std::strcpy(SPMCalParam[2].name, "A scanner name well beyond twenty-nine characters");
  // The size is in nanometres: 12345 becomes 12.345 um and is shown with one decimal, as for any
  // value from 10 up to 100.
  ScanGeometry.maxScanSize = 12345.0;
  AddItems(2, 1);
  const auto info = Read();
  EXPECT_EQ(std::string(info.scanner), std::string(SPMCalParam[2].name).substr(0, 29));
  EXPECT_STREQ(info.maxRange, "Max X,Y 12.3 um");
  EXPECT_EQ(std::string(info.maxHeight).rfind("Max Z ", 0), 0u);
  EXPECT_EQ(std::string(info.velocity).rfind("Velocity ", 0), 0u);
  EXPECT_STREQ(info.imageCount, "Grabbed Images 3");
  EXPECT_STREQ(info.activity, "Waiting");

  // With a total of 5 and a count of 2 the line reads 4/5, so the stored count is not shown as it
  // stands.
  GrabRepeatTotal = 5;
  GrabRepeatCount = 2;
  EXPECT_STREQ(Read().imageCount, "Grab & Repeat 4/5");
}

TEST_F(StatusLineTest, VelocityUnitsFollowTheMagnitude) {
  Open("DT3016");
  qvSTM.clockIndex = 20;
  const f64 period_s = ScanClockTable.GetClock_s(20);
  // v = size / (1024 x period): pick sizes for 500 nm/s, 25 um/s and 3 mm/s.
  const struct {
    f64 velocity;
    const char* text;
  } cases[] = {
      {500.0, "Velocity 500 nm/s"}, {25000.0, "Velocity 25.0 um/s"}, {3e6, "Velocity 3.00 mm/s"}};
  for (const auto& c : cases) {
    // Reverses the velocity formula, so the expected text holds whatever period the clock table
    // gives. 25000 nm/s comes back as 25.0 um/s: the unit changes first, then the decimals follow
    // the scaled number.
    qvSTM.scanSize = c.velocity * 1024.0 * period_s;
    EXPECT_STREQ(Read().velocity, c.text) << c.velocity;
  }
}

TEST_F(StatusLineTest, ScanTimeDoublesForUpDownScan) {
  Open("DT3016");
  qvSTM.clockIndex = 20;
  const std::string single = Read().scanTime;
  qvSTM.upDownScan = 1;
  const std::string twice = Read().scanTime;
  // Skips the ten characters of label so that the conversion begins at the number.
  const f64 a = std::stod(single.substr(10));
  const f64 b = std::stod(twice.substr(10));
  EXPECT_GT(a, 0.0);
  // The two per cent allow for rounding, since both times are read back from displayed text.
  EXPECT_NEAR(b, 2 * a, a * 0.02);
}

TEST_F(StatusLineTest, ActivityByState) {
  Open("DT3016");
  // The percentage is finished lines over 256, so 64 lines give 25% and 128 give 50%.
  ChannelNx = ChannelNy = 256;
  // Scanning and pausing carry a percentage in acquisition mode 3 but not in modes 12 and 15. A
  // state without a text of its own, such as vector lithography, gives an empty string.
  const struct {
    i32 state;
    u32 acq;
    i32 lines;
    const char* text;
  } cases[] = {
      {kScanFinished, 3, 0, "Finishing"},
      {kScanAllPoints, 3, 0, "Finishing"},
      {kScanIdle, 3, 0, "Waiting"},
      {kScanAborted, 3, 0, "Waiting"},
      {kScanNoise, 3, 0, "Noise Measuring"},
      {kScanScanning, 12, 0, "Measuring"},
      {kScanPaused, 15, 0, "Pausing"},
      {kScanScanning, 3, 64, "Measuring ( 25%)"},
      {kScanPaused, 3, 128, "Pausing ( 50%)"},
      {kScanRepeat, 3, 256, "Measuring (100%)"},
      {kScanVectorLitho, 3, 0, ""},
  };
  for (const auto& c : cases) {
    ScanMode = c.state;
    qvSTM.acqMode = c.acq;
    CurLineProc = c.lines;
    EXPECT_STREQ(Read().activity, c.text) << c.state << " " << c.acq;
  }
  ScanMode = kScanScanning;
  qvSTM.acqMode = 3;
  // With no line finished and an overscan set, the mask scan is reported with its duration. Ten
  // extra points on each side make 276 per line, over 4 lines, times the clock period and a factor
  // of 2.
  CurLineProc = 0;
  SPMCalParam[0].xOverScan = 10.0;
  SPMCalParam[0].yOverScan = 4.0;
  qvSTM.clockIndex = 20;
  char expected[40];
  std::snprintf(expected, sizeof expected, "Mask Scanning (%.2lfs)",
                (256 + 20) * 4 * ScanClockTable.GetClock_s(20) * 2);
  EXPECT_STREQ(Read().activity, expected);

  // ScanMode still says scanning, so this shows that the flag goes before the scan state. It is
  // cleared again so that the next flag is tested alone.
  BufferCleaning = 1;
  EXPECT_STREQ(Read().activity, "Buffer Cleaning");
  BufferCleaning = 0;
  EndOfScanProcessing = 1;
  EXPECT_STREQ(Read().activity, "Data Processing");
}

TEST_F(StatusLineTest, UpdateSendsTheRecordToTheHost) {
  ApCallbackFunctionTableType table{};
  for (auto& slot : table.slot) slot = &Unused;
  table.slot[ApSlot(ap::kStatusLineInfo)] = nullptr;
  ApCopyCallbackTable(&table);
  EXPECT_EQ(UpdateStatusLine(), 0);  // a host without the service is not called
  // The inner cast turns the lambda into the exact function type, and the outer one stores it in
  // the table's common slot type. A call with any other signature would be undefined.
  table.slot[ApSlot(ap::kStatusLineInfo)] = reinterpret_cast<ApCallbackSlot>(
      static_cast<ap::StatusLineInfoFn>([](const void* record) -> i16 {
        ++g_host_calls;
        g_host_activity = static_cast<const wint_SttsLineInfoType*>(record)->activity;
        return 7;
      }));
  ASSERT_TRUE(ApCopyCallbackTable(&table));
  // The 7 is the host's own answer, handed back unchanged.
  EXPECT_EQ(UpdateStatusLine(), 7);
  EXPECT_EQ(g_host_calls, 1);
  EXPECT_EQ(g_host_activity, "Cannot Use");
}

// Goes by the absolute value and keeps about three significant digits. The limits 100, 10 and 1
// belong to the larger range: 10.0 gets one decimal, 9.99 gets two.
TEST(StatusDecimals, ByMagnitude) {
  const struct {
    f64 value;
    int decimals;
  } cases[] = {{100.0, 0}, {-150.0, 0}, {99.9, 1}, {10.0, 1}, {9.99, 2},
               {1.0, 2},   {0.99, 3},   {-0.5, 3}, {0.0, 3}};
  for (const auto& c : cases) EXPECT_EQ(StatusDecimals(c.value), c.decimals) << c.value;
}

}  // namespace

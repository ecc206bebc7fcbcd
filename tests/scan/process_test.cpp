// End-of-scan processing through Process, as the end of a scan calls it:
// the slot's raw item becomes titled, saved data items.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/file_sequence.h"
#include "base/history.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "scan/engine/measurement_log.h"
#include "scan/engine/scan_process.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/controller_port.h"
#include "scan/interface/ap_slots.h"
#include "scan/interface/ap_wrappers.h"
#include "scan/interface/config_file.h"
#include "scan/interface/data_directory.h"
#include "scan/interface/option_flags.h"

namespace fs = std::filesystem;
namespace ap = vorlan::scan::ap;

namespace {

std::string g_answer;  // the title the person types; empty: Cancel
int g_notified = 0;
std::vector<std::pair<bool, int>> g_announced;  // (item given, window)

void Unused() {}

void InstallHost() {
  ApCallbackFunctionTableType table{};
  for (auto& slot : table.slot) slot = &Unused;
  table.slot[ApSlot(ap::kInputText)] = reinterpret_cast<ApCallbackSlot>(
      +[](void*, const char*, const char* offered, char* answer, u16 length) -> i16 {
        if (g_answer.empty()) return 0;
        std::snprintf(answer, length + 1u, "%s", g_answer == "=" ? offered : g_answer.c_str());
        return 1;
      });
  table.slot[ApSlot(ap::kNotifyDataChanged)] =
      reinterpret_cast<ApCallbackSlot>(+[]() -> i32 { return ++g_notified; });
  table.slot[ApSlot(ap::kAnnounceDataItem)] =
      reinterpret_cast<ApCallbackSlot>(+[](void* item, u16 window) {
        g_announced.emplace_back(item != nullptr, window);
      });
  table.slot[ApSlot(ap::kShowDisplayWindow)] =
      reinterpret_cast<ApCallbackSlot>(+[](u16, i32) -> i32 { return 1; });
  ApCopyCallbackTable(&table);
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("process-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    ::setenv("VORLAN_HOME", home_.c_str(), 1);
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
    LastTitle[0] = '\0';
    LastImageId = -1;
    StopAtEndOfScan = 1;
    GrabRepeatCount = 0;
    UpDownScan = 0;
    LapScan_ImageToGrab = -1;
    qvSTM.LevellingMode = 1;
    qvSTM.AutoTitle = 0;
    qvSTM.scanSize = 100.0;
    qvSTM.bias = 0.5;
    ScanMode = kScanFinished;
  }
  void TearDown() override {
    while (ImageHeaderType* im = GetDataListHead()) EraseCurrentData(im);
    SetCurrentData(nullptr);
    ControllerOpen = 0;
    NoSpmFlag = 0;
    StopAtEndOfScan = 0;
    vorlan::platform::SetClock(previous_clock_);
    fs::remove_all(home_);
  }

  // A raw topography scan in slot 0: a tilted surface with one bump, as
  // signed A/D values; `channels` images side by side; `rows` lines (2 n
  // for an up-down scan).
  void RawScan(int n, int channels, int rows = 0) {
    if (rows == 0) rows = n;
    ImageHeaderType* raw = AllocateHeader();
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
        raw->pixelData[y * n * channels + x] =
            static_cast<u16>(static_cast<i16>(20 * (x % n) + 30 * y - 500 + (x % n == 5 && y == 7) * 900));
    for (int c = 0; c < kScanChannelCount; ++c) ScanChannels[c] = {c < channels ? 1 : 0, 1};
    ChannelNx = ChannelNy = static_cast<i16>(n);
    scan_nx = static_cast<i16>(n * channels);
    scan_ny = static_cast<i16>(rows);
    CurLineProc = rows;
    ScanSlots[0] = raw;
  }

  std::vector<std::string> LogRecords() const {
    std::ifstream in(home_ / "vorlan_datalist.dat", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    std::vector<std::string> out;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
      u32 n = 0;
      std::memcpy(&n, bytes.data() + at, 4);
      out.push_back(bytes.substr(at + 4, n));
      at += 4 + n;
    }
    return out;
  }

  std::string FileBytes(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static int ListLength() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im; im = im->next) ++n;
    return n;
  }

  fs::path home_;
  vorlan::platform::ManualClock clock_{{2024, 3, 2, 6, 14, 3, 7, 250}};
  vorlan::platform::Clock* previous_clock_ = nullptr;
};

TEST_F(ProcessTest, SingleScanIsLevelledTitledSavedLoggedAndAnnounced) {
  RawScan(16, 1);
  Process(&ScanSlots[0], 2, 1);

  EXPECT_EQ(ScanMode, kScanIdle);
  EXPECT_EQ(ProcessingScan, 0);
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
  const std::string file = FileBytes(home_ / "data" / "Img2024_0302_14030725.tif");
  ASSERT_GT(file.size(), 6100u);
  EXPECT_EQ(std::string(file.data() + 10 + 150), "Measured by Ravo-B");
  EXPECT_EQ(static_cast<u8>(file[10 + 350]), 22);
  EXPECT_EQ(std::string(file.data() + 10 + 848), path);

  EXPECT_EQ(LogRecords(), std::vector<std::string>{path});
  EXPECT_EQ(fs::file_size(home_ / "TempSetting.cfg"), kConfigFileBytes);
  EXPECT_EQ(g_notified, 1);
  ASSERT_FALSE(g_announced.empty());
  EXPECT_EQ(g_announced[0], std::make_pair(true, 0));
}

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
  FreeItemData(raw);
  FreeHeader(raw);
  ScanSlots[0] = nullptr;
}

TEST_F(ProcessTest, FourInputScanGivesFourTitledImagesSavedAsOneMeasurement) {
  RawScan(16, 4);
  g_answer = "=";  // accept the offered title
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
  std::ofstream(home_ / "data" / "run0000000000.tif") << "x";
  ASSERT_EQ(DataFileName().StartAtFreeName("C:\\Vorlan\\data\\run.tif"), 1);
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
  stm_setHighBias(0);
  ASSERT_EQ(ListLength(), 1);
  EXPECT_EQ(GetDataListHead()->biasVoltage, 10.0f);
}

TEST_F(ProcessTest, UpDownScanAsksWhichHalfToKeep) {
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
  vorlan::platform::DefaultUi().SetRule("Keep down scan", vorlan::platform::kIdYes);
}

}  // namespace

/*
 * Saves scan items into a temporary product folder and checks what a save leaves behind: file
 * name, header bytes, measurement log and the call to the host. DumpImageToTempDirectory builds a
 * name from the clock and the scan mode, writes the item, logs a newly saved file and notifies the
 * host once the last channel of a measurement is through. A manual clock that stands still makes
 * the names predictable, and a callback table counts the notifications. Folder, clock and
 * callbacks have to be in place before the first save, and the fixture takes them down again
 * afterwards.
 */
#include "scan/engine/scan_save.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/dos_types.h"
#include "base/image_file.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "measurement_log_support.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "scan/engine/config_file.h"
#include "scan/engine/measurement_log.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"
#include "support/product_folder.h"
#include "vorlan/scanlib_settings.h"

namespace fs = std::filesystem;
namespace ap = vorlan::scan::ap;

namespace {

// Global, because the host's callback slots are plain function pointers: the lambdas that fill
// them can't capture the fixture.
int g_notified = 0;
std::vector<int> g_shown;

void Unused() {}

void InstallHost() {
  ApCallbackFunctionTableType table{};
  // Fills the slots with a function that does nothing, so that a host call no test looks at
  // doesn't go through a null pointer.
  for (auto& slot : table.slot) slot = &Unused;
  // The table stores its entries as one pointer type, so the caller has to convert an entry back
  // to the signature given here.
  table.slot[ApSlot(ap::kNotifyDataChanged)] =
      reinterpret_cast<ApCallbackSlot>(+[]() -> i32 { return ++g_notified; });
  table.slot[ApSlot(ap::kShowDisplayWindow)] =
      reinterpret_cast<ApCallbackSlot>(+[](u16 w, i32) -> i32 {
        g_shown.push_back(w);
        return 1;
      });
  ApCopyCallbackTable(&table);
}

class ScanSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("scansave");
    fs::create_directories(home_);
    // The former clock is kept for TearDown: clock_ is a member and dies with the fixture, so the
    // platform must not go on pointing to it.
    previous_clock_ = vorlan::platform::SetClock(&clock_);
    vorlan::platform::SetUi(nullptr);
    vorlan::platform::DefaultUi().ClearJournal();
    InstallHost();
    g_notified = 0;
    g_shown.clear();
    // The configuration writer needs an open controller; the state capture
    // stays away from the board.
    ControllerOpen = 1;
    NoSpmFlag = 1;
    dl_SetDataDirectoryName("C:\\Vorlan\\data");
    InitMeasurementLog();
  }
  void TearDown() override {
    for (ImageHeaderType* im : items_) {
      // The data goes before the header, since the header holds the pointers to it.
      FreeItemData(im);
      FreeHeader(im);
    }
    ControllerOpen = 0;
    NoSpmFlag = 0;
    vorlan::platform::SetClock(previous_clock_);
    fs::remove_all(home_);
  }

  // A 16 x 16 image outside the list.
  ImageHeaderType* Image() {
    ImageHeaderType* im = AllocateHeader();
    InitImageHeader(im, 16, 16);
    // The dimensions have to be set before the allocation, which gets nothing but the header to
    // work out the size from.
    im->nx = im->ny = 16;
    im->kind = kKindImage;
    AllocImageData(im);
    // The fixture owns the item and frees it in TearDown. Tests reach items by the order of their
    // creation: items_[2] is the third.
    items_.push_back(im);
    return im;
  }

  std::vector<std::string> LogRecords() const { return MeasurementLogRecords(home_); }

  fs::path Data(const std::string& name) const { return home_ / "data" / name; }

  fs::path home_;
  // Saturday 2 March 2024, 14:03:07.250. Names carry hundredths of a second, so 250 ms ends them
  // in 25: 2024_0302_14030725.
  vorlan::platform::ManualClock clock_{{2024, 3, 2, 6, 14, 3, 7, 250}};
  vorlan::platform::Clock* previous_clock_ = nullptr;
  std::vector<ImageHeaderType*> items_;
};

TEST_F(ScanSaveTest, FourInputScanSharesOneBaseNameWithChannelLetters) {
  // The last argument is the channel: 0 to 3 give the letters A to D, while -1 in other tests
  // means a single image without a letter.
  for (int k = 0; k < 4; ++k) DumpImageToTempDirectory(Image(), 10, k);
  for (const char* letter : {"A", "B", "C", "D"}) {
    EXPECT_TRUE(fs::exists(Data(std::string("Img2024_0302_14030725_4INPUT_") + letter + ".tif")))
        << letter;
  }
  EXPECT_EQ(std::string(items_[2]->path), "C:\\Vorlan\\data\\Img2024_0302_14030725_4INPUT_C.tif");
  // The file carries its own path in its header.
  std::ifstream file(Data("Img2024_0302_14030725_4INPUT_C.tif"), std::ios::binary);
  // Ten bytes precede the header in the file, and the path lies 848 bytes into the header. It can
  // only be found there if it was entered before the header was written.
  std::string head(10 + 848 + 260, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_STREQ(head.c_str() + 10 + 848, items_[2]->path);
  EXPECT_EQ(LogRecords().size(), 4u);  // one record per saved file
  EXPECT_EQ(g_notified, 1);            // after channel 3
  EXPECT_EQ(fs::file_size(home_ / "TempSetting.cfg"), kConfigFileBytes);
}

TEST_F(ScanSaveTest, ExistingNameGetsALetterAndIsNeverOverwritten) {
  fs::create_directories(home_ / "data");
  // Four bytes stand in for an older measurement; the unchanged size below proves that it was not
  // written over.
  std::ofstream(Data("Img2024_0302_14030725.tif")) << "keep";
  DumpImageToTempDirectory(Image(), 2, -1);
  EXPECT_TRUE(fs::exists(Data("Img2024_0302_14030725A.tif")));
  EXPECT_EQ(fs::file_size(Data("Img2024_0302_14030725.tif")), 4u);
  // The clock has not moved, so the same name comes up again. The plain name and A are both taken
  // by now, which leaves B.
  DumpImageToTempDirectory(Image(), 2, -1);
  EXPECT_TRUE(fs::exists(Data("Img2024_0302_14030725B.tif")));
  EXPECT_EQ(LogRecords(),
            (std::vector<std::string>{"C:\\Vorlan\\data\\Img2024_0302_14030725A.tif",
                                      "C:\\Vorlan\\data\\Img2024_0302_14030725B.tif"}));
  EXPECT_EQ(g_notified, 2);
}

TEST_F(ScanSaveTest, FailedSaveIsNeitherLoggedNorNotified) {
  // A plain file where the data folder should be (outside the product
  // folder, so it is left alone) makes every save fail.
  fs::create_directories(home_ / "drives" / "d");
  std::ofstream(home_ / "drives" / "d" / "blocked") << "not a folder";
  dl_SetDataDirectoryName("D:\\blocked");
  DumpImageToTempDirectory(Image(), 9, 0);
  // The last channel of a two-input scan would normally notify the host, but there is nothing
  // saved to tell of.
  DumpImageToTempDirectory(Image(), 9, 1);
  EXPECT_TRUE(LogRecords().empty());
  EXPECT_EQ(g_notified, 0);
  // The crash-recovery configuration is written all the same.
  EXPECT_TRUE(fs::exists(home_ / "TempSetting.cfg"));
}

TEST_F(ScanSaveTest, DroppedChannelStillCompletesTheMeasurement) {
  DumpImageToTempDirectory(Image(), 9, 0);
  // Completion depends on the channel number and not on the item: channel 1 ends a two-input scan
  // even when it comes without one, while only the saved channel is logged.
  DumpImageToTempDirectory(nullptr, 9, 1);
  EXPECT_EQ(LogRecords().size(), 1u);
  EXPECT_EQ(g_notified, 1);
}

TEST_F(ScanSaveTest, SpectrumAtAPointOfAnImageResavesThatImage) {
  // Unlike the items from Image(), this one is in the data list, where the spectrum's groupId can
  // find it by its itemId.
  ImageHeaderType* image = NewDataItem(GetLastDataItem());
  InitImageHeader(image, 16, 16);
  image->nx = image->ny = 16;
  image->kind = kKindImage;
  AllocImageData(image);
  DumpImageToTempDirectory(image, 2, -1);
  ASSERT_EQ(LogRecords().size(), 1u);

  ImageHeaderType* spectrum = AllocateHeader();
  items_.push_back(spectrum);
  InitImageHeader(spectrum, 8, 1);
  spectrum->nx = 8;
  spectrum->ny = 1;
  spectrum->kind = kKindCurve;
  spectrum->specData = AllocateSpecMem(8);
  spectrum->groupId = static_cast<i32>(image->itemId);
  // Removed, so that its return proves the spectrum's save wrote the image again.
  fs::remove(Data("Img2024_0302_14030725.tif"));
  DumpImageToTempDirectory(spectrum, 12, 0);
  EXPECT_TRUE(fs::exists(Data("Img2024_0302_14030725.tif")));
  EXPECT_STREQ(spectrum->path, image->path);
  // Writing the image again adds no log record, but the host is notified a second time, as the
  // data has changed.
  EXPECT_EQ(LogRecords().size(), 1u);
  EXPECT_EQ(g_notified, 2);
  FreeSpecMem(spectrum->specData);
  // Cleared after the release, because TearDown frees the data of this item again. The image is in
  // the list and not in items_, so it is erased through the list.
  spectrum->specData = nullptr;
  EraseCurrentData(image);
}

TEST_F(ScanSaveTest, LineTraceIsWrittenAsTextBesideItsImage) {
  ImageHeaderType* trace = AllocateHeader();
  items_.push_back(trace);
  InitImageHeader(trace, 8, 1);
  trace->nx = 8;
  trace->ny = 1;
  trace->kind = kKindLineProfile;
  trace->source = 1;
  trace->specData = AllocateSpecMem(8);
  DumpImageToTempDirectory(trace, 52, 0);
  // A line trace gets a prefix and an extension of its own, and its source 1 appears as TOPO
  // instead of a channel letter.
  EXPECT_TRUE(fs::exists(Data("DPAT2024_0302_14030725_TOPO.dat")));
  EXPECT_EQ(LogRecords().size(), 1u);
  EXPECT_EQ(g_notified, 1);
  FreeSpecMem(trace->specData);
  trace->specData = nullptr;
}

TEST_F(ScanSaveTest, EmptyDataDirectoryBecomesTheLoginFolder) {
  dl_SetDataDirectoryName("");
  DumpImageToTempDirectory(Image(), 2, -1);
  const std::string path = items_[0]->path;
  // Searching backwards from position 0 can only match at the start, so this tests the prefix.
  EXPECT_EQ(path.rfind("C:\\Vorlan\\", 0), 0u) << path;
  EXPECT_EQ(LogRecords().size(), 1u);
}

TEST_F(ScanSaveTest, TooLongPathFailsWith0x8008) {
  // The folder has 250 characters; the separator and the 25 characters of the file name bring the
  // path to 276, more than the 260 bytes of a path.
  dl_SetDataDirectoryName(("C:\\Vorlan\\" + std::string(240, 'd')).c_str());
  DumpImageToTempDirectory(Image(), 2, -1);
  EXPECT_EQ(items_[0]->path[0], '\0');
  EXPECT_TRUE(LogRecords().empty());
  EXPECT_EQ(g_notified, 0);
  bool reported = false;
  // SetUp clears the journal, so a matching box can only come from this save.
  for (const auto& box : vorlan::platform::DefaultUi().Journal())
    reported |= box.text.find("Unable to open file") != std::string::npos;
  EXPECT_TRUE(reported);
}

// A tag ends in an underscore because the channel letter follows it. The Img prefix, the letter
// and the extension are not part of the base name, and mode 2 has no tag at all.
TEST(ScanBaseName, ModeTags) {
  const DosDateType date{2, 3, 2024, 6};
  const DosTimeType time{14, 3, 7, 25};
  struct Case {
    i32 mode;
    const char* name;
  } cases[] = {{2, "2024_0302_14030725"},          {9, "2024_0302_14030725_2INPUT_"},
               {29, "2024_0302_14030725_2INPUT_"}, {10, "2024_0302_14030725_4INPUT_"},
               {23, "2024_0302_14030725_VEAFM_"},  {24, "2024_0302_14030725_MFM_"},
               {31, "2024_0302_14030725_MFM_"},    {25, "2024_0302_14030725_LMFFM_"},
               {26, "2024_0302_14030725_SKPM_"},   {27, "2024_0302_14030725_FFM_"},
               {30, "2024_0302_14030725_SCFM_"}};
  for (const Case& c : cases) {
    char name[80];
    MakeScanBaseName(date, time, c.mode, name, sizeof name);
    EXPECT_STREQ(name, c.name) << c.mode;
  }
}

}  // namespace

namespace {

TEST_F(ScanSaveTest, SavedItemCarriesTheLockInSettings) {
  // The fixture does not reset the lock-in model, so the test puts the global value back itself.
  const i32 model = LockInModelFlag;
  LockInModelFlag = 5110;
  LIAOptions.lockIn[0].oscFrequency = 12.5;
  ImageHeaderType* item = Image();
  DumpImageToTempDirectory(item, 3, -1);
  LockInModelFlag = model;
  EXPECT_EQ(item->lockInModel, 5110);
  std::ifstream file(Data("Img2024_0302_14030725.tif"), std::ios::binary);
  // Reads 136 bytes past the start of the lock-in record at 2778; the record must not be longer
  // than that for the comparison below.
  std::string head(10 + 2914, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  u8 expected[kLiaSettingsRecordSize];
  // Set again for this call, so that the expected record is taken under the same model as the
  // saved one.
  LockInModelFlag = 5110;
  lia_GetSettings(expected);
  LockInModelFlag = model;
  EXPECT_EQ(std::memcmp(head.data() + 10 + 2778, expected, sizeof expected), 0);
}

}  // namespace

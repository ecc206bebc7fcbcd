/*
 * Exercises the DOS-style directory search, clock and drive calls on a small folder tree built
 * anew for each test. The search position is kept by the calls themselves, not by the caller:
 * _dos_findfirst opens a search, _dos_findnext continues it, and _dos_findclose, which takes no
 * argument, ends it. The drive calls read and change the current directory, which outlives a test.
 * Misuse shows up in the reports, which the tests read through Reported().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/dos_calls.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "utils_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace vorlan::platform;

class DosCallsTest : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    // The names mix upper and lower case so that searches in another case show that case is
    // ignored.
    fs::create_directories(home_ / "Data" / "Sub1");
    fs::create_directories(home_ / "Data" / "sub2");
    std::ofstream(home_ / "Data" / "a.tif") << "1";
    std::ofstream(home_ / "Data" / "B.SPC") << "2";
  }
  void TearDown() override {
    // An open search and a changed current directory would carry over into the next test, so both
    // are reset before the base fixture ends.
    _dos_findclose();
    SetCurrentDirectory("C:\\Vorlan");
    ReportFixture::TearDown();
  }
  // Every name a search returns, first and next.
  std::set<std::string> Names(const char* pattern, unsigned attributes) {
    // A set makes the order in which the folder is read irrelevant.
    std::set<std::string> names;
    DosFindType found{};
    for (unsigned rc = _dos_findfirst(pattern, attributes, &found); rc == 0;
         rc = _dos_findnext(&found)) {
      names.insert(found.name);
    }
    return names;
  }
};

TEST_F(DosCallsTest, DirectoryAttributeFindsOnlyFolders) {
  // Attribute 16 asks for the folder bit, which "." and ".." carry too. Attribute 0 asks for
  // nothing and so returns files and folders alike.
  EXPECT_EQ(Names("C:\\Vorlan\\Data\\*.*", 16), (std::set<std::string>{".", "..", "Sub1", "sub2"}));
  EXPECT_EQ(Names("C:\\Vorlan\\Data\\*.*", 0),
            (std::set<std::string>{".", "..", "Sub1", "sub2", "a.tif", "B.SPC"}));
  EXPECT_EQ(Names("c:\\vorlan\\data\\*.spc", 32), (std::set<std::string>{"B.SPC"}));
}

TEST_F(DosCallsTest, FoundEntryCarriesItsAttributes) {
  DosFindType found{};
  ASSERT_EQ(_dos_findfirst("C:\\Vorlan\\Data\\sub1", 0, &found), 0u);
  // The name comes back as stored on disk, not as typed in the pattern.
  EXPECT_STREQ(found.name, "Sub1");
  EXPECT_TRUE(DosAttributesMatch(found.attributes, 16));
  EXPECT_EQ(_dos_findnext(&found), 1u);
  EXPECT_EQ(_dos_findnext(nullptr), 1u);  // stays at its end until closed
  EXPECT_FALSE(Reported("Invalid search handle"));
}

TEST_F(DosCallsTest, NoMatchLeavesTheRecordUntouched) {
  DosFindType found{};
  // A fill pattern makes any write to the record visible, which a zeroed record could hide.
  std::memset(&found, 0x5A, sizeof found);
  const DosFindType before = found;
  // a.tif matches the pattern but is no folder, so the attribute rules it out.
  EXPECT_NE(_dos_findfirst("C:\\Vorlan\\Data\\*.tif", 16, &found), 0u);
  EXPECT_NE(_dos_findfirst("C:\\Vorlan\\Missing\\*.*", 0, &found), 0u);
  EXPECT_EQ(std::memcmp(&found, &before, sizeof found), 0);
}

TEST_F(DosCallsTest, FindNextAfterCloseReportsTheHandle) {
  DosFindType found{};
  ASSERT_EQ(_dos_findfirst("C:\\Vorlan\\Data\\*.*", 0, &found), 0u);
  _dos_findclose();
  // The same return value as at a normal end, so the report is what tells the two cases apart.
  EXPECT_EQ(_dos_findnext(&found), 1u);
  EXPECT_TRUE(Reported("_dos_findnext: Invalid search handle"));
}

TEST_F(DosCallsTest, AttributeRule) {
  // Every wanted bit must be present, and extra ones do not matter: 18 holds 16, but 16 does not
  // hold 17.
  EXPECT_TRUE(DosAttributesMatch(16 | 2, 16));
  EXPECT_TRUE(DosAttributesMatch(32, 0));
  EXPECT_FALSE(DosAttributesMatch(32, 16));
  EXPECT_FALSE(DosAttributesMatch(16, 16 | 1));
}

TEST_F(DosCallsTest, DateAndTimeComeFromTheLocalClock) {
  ManualClock clock({2026, 3, 14, 6, 15, 9, 26, 535});
  Clock* previous = SetClock(&clock);
  DosDateType date{};
  DosTimeType time{};
  _dos_getdate(&date);
  _dos_gettime(&time);
  // The clock is a local object, so the earlier one goes back before any check.
  SetClock(previous);
  EXPECT_EQ(date.day, 14);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.year, 2026);
  EXPECT_EQ(date.weekday, 6);  // a Saturday
  EXPECT_EQ(time.hour, 15);
  EXPECT_EQ(time.minute, 9);
  EXPECT_EQ(time.second, 26);
  // 535 ms are cut to 53 hundredths, not rounded to 54.
  EXPECT_EQ(time.hundredths, 53);

  _dos_getdate(nullptr);
  _dos_gettime(nullptr);
  EXPECT_TRUE(Reported("_dos_getdate"));
  EXPECT_TRUE(Reported("_dos_gettime"));
}

TEST_F(DosCallsTest, DrivesFollowTheCurrentDirectory) {
  unsigned drives = 99, drive = 0;
  // Drives count from 1 for A, so 3 is C. The drive count comes back as 0, replacing the 99.
  _dos_setdrive(3, &drives);
  EXPECT_EQ(drives, 0u);
  EXPECT_EQ(CurrentDirectory(), "C:");
  _dos_getdrive(&drive);
  EXPECT_EQ(drive, 3u);

  _dos_setdrive(27, &drives);
  // The letter 'c' is passed as its code 99. Like 27 it lies beyond Z, so it is reported and the
  // directory stays.
  _dos_setdrive('c', &drives);
  EXPECT_EQ(CurrentDirectory(), "C:");
  EXPECT_TRUE(Reported("_dos_setdrive 27"));
  EXPECT_TRUE(Reported("_dos_setdrive 99"));

  SetCurrentDirectory("d:\\data");
  _dos_getdrive(&drive);
  EXPECT_EQ(drive, 4u);

  SetCurrentDirectory("/tmp/scans");
  _dos_getdrive(&drive);
  EXPECT_EQ(drive, 51u);
  EXPECT_TRUE(Reported("_dos_getdrive GetCurrentDirectory=/tmp/scans"));
  EXPECT_TRUE(Reported("_dos_getdrive 51 GetCurrentDirectory=/tmp/scans"));
  EXPECT_EQ(HeapShrink(), 0);
}

}  // namespace

/*
 * Checks how Windows-style paths map to real folders, and how the replaceable clock, the scripted
 * message box and the timed lock behave. The path tests share a fixture that gives the product
 * folder a place of its own and deletes it afterwards. The clock and the emulated current
 * directory outlive a single test, so a test that changes one sets it again before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/ui.h"
#include "support/product_folder.h"

namespace fs = std::filesystem;
using namespace vorlan::platform;

namespace {
// UseProductFolder has to run before any path is mapped, since home_ is what C:\Vorlan then stands
// for.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("vorlan-platform");
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }
  fs::path home_;
};
}  // namespace

// The product prefix matches in either case and with either slash. Other drives go below drives/
// under their lower-case letter, and a leading forward slash marks a path that is already a POSIX
// one.
TEST_F(TempHome, MapsProductFolderDrivesAndPosixPaths) {
  EXPECT_EQ(MapPath("C:\\Vorlan\\INIT\\a.ini"), home_.string() + "/INIT/a.ini");
  EXPECT_EQ(MapPath("c:/vorlan/x.log"), home_.string() + "/x.log");
  EXPECT_EQ(MapPath("D:\\data\\f.tif"), home_.string() + "/drives/d/data/f.tif");
  EXPECT_EQ(MapPath("/tmp/x"), "/tmp/x");
}

TEST_F(TempHome, MatchesExistingComponentsCaseInsensitively) {
  fs::create_directories(home_ / "Init");
  std::ofstream(home_ / "Init" / "User.INI") << "x";
  // Folders and files that exist take their spelling from the disk.
  EXPECT_EQ(MapPath("C:\\VORLAN\\INIT\\user.ini"), (home_ / "Init" / "User.INI").string());
  EXPECT_TRUE(PathExists("C:\\Vorlan\\init\\USER.ini"));
  EXPECT_EQ(FileSize("C:\\Vorlan\\init\\USER.ini"), 1);
}

TEST_F(TempHome, RelativePathsHangOffTheEmulatedDirectory) {
  SetCurrentDirectory("C:\\Vorlan\\Data");
  EXPECT_EQ(MapPath("a.tif"), home_.string() + "/Data/a.tif");
  // A leading backslash means the root of the current drive, not the current directory.
  EXPECT_EQ(MapPath("\\x\\b.tif"), home_.string() + "/drives/c/x/b.tif");
  SetCurrentDirectory("C:\\Vorlan");
}

TEST_F(TempHome, FindFilesMatchesWildcardsAndMarksFolders) {
  fs::create_directories(home_ / "d" / "sub");
  std::ofstream(home_ / "d" / "a.TIF") << "1";
  std::ofstream(home_ / "d" / "b.spc") << "2";
  auto all = FindFiles("C:\\Vorlan\\d\\*.*");
  // As on Windows, *.* also matches names without a dot, such as sub.
  ASSERT_EQ(all.size(), 5u);  // ".", "..", a.TIF, b.spc, sub
  auto tifs = FindFiles("C:\\Vorlan\\d\\*.tif");
  ASSERT_EQ(tifs.size(), 1u);
  EXPECT_EQ(tifs[0].name, "a.TIF");
  auto sub = FindFiles("C:\\Vorlan\\d\\s?b");
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_TRUE(sub[0].attributes & kAttrDirectory);
  EXPECT_TRUE(FindFiles("C:\\Vorlan\\missing\\*").empty());
}

TEST(ManualClock, SleepsAdvanceVirtualTimeAndDatesRoll) {
  // 100 ms before the year ends, so a sleep of 150 ms lands on 00:00:00.050 and every larger field
  // has to carry.
  ManualClock clock(LocalTime{2026, 12, 31, 4, 23, 59, 59, 900});
  Clock* prev = SetClock(&clock);
  GetClock().SleepMs(150);
  LocalTime t = GetClock().Now();
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.weekday, 5);  // 2027-01-01 is a Friday
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.millisecond, 50);
  // The counter starts at 1000, to which the sleep adds 150.
  EXPECT_EQ(GetClock().Milliseconds(), 1050u);
  // The manual clock is a local, so the previous one must be back before it goes.
  SetClock(prev);
}

TEST(ScriptedUi, AnswersQueueThenRulesThenDefaultButton) {
  ScriptedUi ui;
  // With no queued answer and no rule, the second button of Yes, No, Cancel decides.
  EXPECT_EQ(ui.MessageBox("q", "Vorlan", kMbYesNoCancel | kMbDefButton2), kIdNo);
  ui.QueueAnswer(kIdCancel);
  ui.SetRule("Exit", kIdYes);
  // The queued answer beats the matching rule and is used up, so the same question then gets the
  // rule's Yes.
  EXPECT_EQ(ui.MessageBox("Exit program ?", "Vorlan", kMbYesNo | kMbDefButton2), kIdCancel);
  EXPECT_EQ(ui.MessageBox("Exit program ?", "Vorlan", kMbYesNo | kMbDefButton2), kIdYes);
  EXPECT_EQ(ui.MessageBox("ok", "Vorlan", kMbOk), kIdOk);
  auto journal = ui.Journal();
  ASSERT_EQ(journal.size(), 4u);
  EXPECT_EQ(journal[1].text, "Exit program ?");
}

TEST(TimedLock, HoldReleasesOnlyWhatItTook) {
  TimedLock lock;
  {
    TimedHold first(lock, 10);
    ASSERT_TRUE(first.Held());
    // The lock can't be taken twice, even by the same thread. This hold ends without having it and
    // must not release it for the first.
    TimedHold second(lock, 5);
    EXPECT_FALSE(second.Held());
  }
  TimedHold again(lock, 10);
  EXPECT_TRUE(again.Held());
}

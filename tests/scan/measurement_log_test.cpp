/*
 * Checks the log of saved files byte by byte: starting empties it, and appending adds a length and
 * a path. Record builds the expected bytes on its own, so the format is not tested against itself.
 * The log must be initialised before paths are appended, but an append also copes with a file that
 * has vanished since. Failures reach the user as message boxes, which the tests read from the
 * journal.
 */
#include "scan/engine/measurement_log.h"

#include <filesystem>
#include <string>

#include "base/log_test_support.h"
#include "platform/file_fault_support.h"

namespace {

class MeasurementLogTest : public LogTest {};

std::string Record(const std::string& path) {
  const auto n = static_cast<unsigned>(path.size());
  // The length goes out lowest byte first, so "x" becomes 01 00 00 00 78. The braces build the
  // string from single characters and keep the zero bytes, where a C string would end at the first
  // one.
  std::string r{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
  return r + path;
}

TEST_F(MeasurementLogTest, StartsEmptyAndAppendsLengthPrefixedPaths) {
  std::filesystem::create_directories(home_);
  EXPECT_TRUE(InitMeasurementLog());
  // The log reports its path in the product folder, while the file itself is found in the test's
  // home folder.
  EXPECT_EQ(MeasurementLogPath(), "C:\\Vorlan\\vorlan_datalist.dat");
  ASSERT_TRUE(std::filesystem::exists(home_ / "vorlan_datalist.dat"));
  EXPECT_EQ(ReadFile("vorlan_datalist.dat"), "");

  const std::string first = "C:\\Vorlan\\Admin\\Img2024_0302_14030725.tif";
  AppendMeasurementLog(first.c_str());
  AppendMeasurementLog("");  // nothing for an empty path
  AppendMeasurementLog(nullptr);
  AppendMeasurementLog("x");
  EXPECT_EQ(ReadFile("vorlan_datalist.dat"), Record(first) + Record("x"));

  // The next start begins an empty log.
  InitMeasurementLog();
  EXPECT_EQ(ReadFile("vorlan_datalist.dat"), "");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MeasurementLogTest, AppendCreatesAMissingLog) {
  std::filesystem::create_directories(home_);
  InitMeasurementLog();
  std::filesystem::remove(home_ / "vorlan_datalist.dat");
  AppendMeasurementLog("a");
  EXPECT_EQ(ReadFile("vorlan_datalist.dat"), Record("a"));
}

TEST_F(MeasurementLogTest, AFailedAppendKeepsTheLogWhole) {
  std::filesystem::create_directories(home_);
  InitMeasurementLog();
  file_faults::ExpectEveryFaultKeepsOldFile(
      "the measurement log", home_ / "vorlan_datalist.dat", [] {
        // The append is judged by its boxes: one more than before means that it failed, and the
        // callback then returns false.
        const std::size_t boxes = Boxes().size();
        AppendMeasurementLog("C:\\Vorlan\\Admin\\Img2024_0302_14030725.tif");
        return Boxes().size() == boxes;
      });
  EXPECT_EQ(Boxes().back().text,
            "Cannot write measurement log file C:\\Vorlan\\vorlan_datalist.dat.");
}

TEST_F(MeasurementLogTest, FailuresAreShownInMessageBoxes) {
  // A folder with the name of the log makes both the start and the append fail.
  std::filesystem::create_directories(home_ / "vorlan_datalist.dat");
  EXPECT_FALSE(InitMeasurementLog());
  AppendMeasurementLog("a");
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "Cannot initialize measuremet log file.\n" + (home_ / "vorlan_datalist.dat").string());
  // The mask 0xF0 picks the icon bits out of the message box style, so the buttons do not matter
  // here.
  EXPECT_EQ(boxes[0].style & 0xF0, vorlan::platform::kMbIconHand);
  EXPECT_EQ(boxes[1].text, "Cannot open measurement log file C:\\Vorlan\\vorlan_datalist.dat.");
}

}  // namespace

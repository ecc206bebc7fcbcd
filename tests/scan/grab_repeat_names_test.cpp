#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_sequence.h"

namespace {

// A series never writes over anything that exists under its next name: a
// folder of that name counts as taken like a file.
TEST(GrabRepeatNames, ExistingFilesAndFoldersAreTaken) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("grabnames-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "run0000000001.tif");
  std::ofstream(dir / "run0000000000.tif") << "x";
  CDataFileName series;
  EXPECT_EQ(series.StartAtFreeName((dir / "run.tif").string().c_str()), 2);
  EXPECT_EQ(series.FullName(), (dir / "run0000000002.tif").string());
  std::filesystem::remove_all(dir);
}

}  // namespace

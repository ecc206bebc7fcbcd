// scanlib's display and image exports as the host calls them: the file
// check before the host's dialogs read or write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/log_test_support.h"
#include "vorlan/file_checks.h"

namespace {

class DisplayExports : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    std::filesystem::create_directories(home_);
  }
  std::string P(const std::string& name) const { return (home_ / name).string(); }
  void Write(const std::string& name, int bytes) {
    std::ofstream(home_ / name, std::ios::binary) << std::string(bytes, 'x');
  }
};

// A write is proved without touching a file of the person's: their
// "<path>.dum" keeps its bytes, and no probe is left behind.
TEST_F(DisplayExports, CanOpenFileProbesWritesWithAFileOfItsOwn) {
  Write("there.bin", 16);
  EXPECT_NE(dl_CanOpenFile(P("there.bin").c_str(), 1), 0);
  EXPECT_EQ(dl_CanOpenFile(P("missing.bin").c_str(), 1), 0);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().text, P("missing.bin") + " contain an invalid path");

  EXPECT_NE(dl_CanOpenFile(P("new.tif").c_str(), 0), 0);
  EXPECT_FALSE(std::filesystem::exists(home_ / "new.tif.dum"));
  Write("kept.tif.dum", 64);
  EXPECT_NE(dl_CanOpenFile(P("kept.tif").c_str(), 0), 0);
  ASSERT_TRUE(std::filesystem::exists(home_ / "kept.tif.dum"));
  EXPECT_EQ(std::filesystem::file_size(home_ / "kept.tif.dum"), 64u);
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(home_))
    entries += e.path().filename().string().rfind("vorlan-probe-", 0) == 0;
  EXPECT_EQ(entries, 0u) << "the folder's probe is gone";
  EXPECT_EQ(dl_CanOpenFile(P("no/such/folder/new.tif").c_str(), 0), 0);
}

}  // namespace

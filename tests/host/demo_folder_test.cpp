// The demo's output folder: a folder that already holds anything is left
// alone unless the user asked for it to be replaced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/demo.h"
#include "support/product_folder.h"

namespace {

namespace fs = std::filesystem;

class DemoFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = TestFolder("demo-folder");
    fs::create_directories(out_ / "Vorlan" / "Data");
    Write(out_ / "Vorlan" / "Data" / "Img0001.tif", "the user's own scan");
    Write(out_ / "notes.txt", "the user's notes");
    // No board: a run that gets past the folder check stops at scanlib's
    // start, after it has made the product folder afresh.
    ::setenv("VORLAN_DAQ", "none", 1);
  }
  void TearDown() override { fs::remove_all(out_); }

  static void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  fs::path out_;
};

TEST_F(DemoFolder, AFolderThatIsNotEmptyIsRefusedAndLeftAsItWas) {
  const vorlan::host::DemoResult r = vorlan::host::RunDemo(out_.string(), nullptr, false);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.failure.find("is not empty; give --force"), std::string::npos) << r.failure;
  EXPECT_NE(r.failure.find(out_.string()), std::string::npos) << r.failure;
  EXPECT_TRUE(fs::exists(out_ / "Vorlan" / "Data" / "Img0001.tif"));
  EXPECT_TRUE(fs::exists(out_ / "notes.txt"));
  EXPECT_FALSE(fs::exists(out_ / "host-echo.txt"));
  EXPECT_FALSE(fs::exists(out_ / "Vorlan" / "INIT"));
}

TEST_F(DemoFolder, AFileInPlaceOfTheFolderIsRefused) {
  const fs::path file = out_ / "notes.txt";
  const vorlan::host::DemoResult r = vorlan::host::RunDemo(file.string(), nullptr, true);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.failure.find("is not a folder"), std::string::npos) << r.failure;
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "the user's notes");
}

TEST_F(DemoFolder, ForceReplacesTheProductFolderAndKeepsOtherFiles) {
  const vorlan::host::DemoResult r = vorlan::host::RunDemo(out_.string(), nullptr, true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure.find("not empty"), std::string::npos) << r.failure;
  EXPECT_FALSE(fs::exists(out_ / "Vorlan" / "Data" / "Img0001.tif"));
  EXPECT_TRUE(fs::exists(out_ / "Vorlan" / "INIT"));
  EXPECT_TRUE(fs::exists(out_ / "notes.txt"));
}

}  // namespace

// A fresh product folder per test process, and a look into what the library
// reported there (its log).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/log_file.h"
#include "support/product_folder.h"

class ReportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("utils");
    std::filesystem::create_directories(home_);
    dl_InitLogFileName();
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // True when some file of the product folder holds `text` (the log).
  bool Reported(const std::string& text) const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream all;
      all << in.rdbuf();
      if (all.str().find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::filesystem::path home_;
};

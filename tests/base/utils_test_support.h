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

class ReportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("VORLAN_TEST_TMP");
    home_ = std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string()) /
            ("utils-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    ::setenv("VORLAN_HOME", home_.c_str(), 1);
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

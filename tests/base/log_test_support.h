// A fixture for the error, trace and log tests of both libraries: a fresh
// product folder per test process, a manual clock at 09:05:03.007, the
// built-in scripted UI with an empty journal, and no start-up options.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/messages.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "support/product_folder.h"
#include "support/read_file.h"

// The log file of the library this test program is built for.
inline constexpr const char* kLogFile =
    vorlan::flavour::kScanLib ? "VorlanScan700.log" : "VorlanProc310.log";

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("errlog");
    clock_.AdvanceMs(7);
    previous_clock_ = vorlan::platform::SetClock(&clock_);
    vorlan::platform::SetUi(nullptr);
    vorlan::platform::DefaultUi().ClearJournal();
    DebugFlag = 0;
    VerboseFlag = 0;
    CloseLogMutex();
  }

  void TearDown() override {
    vorlan::platform::SetClock(previous_clock_);
    std::filesystem::remove_all(home_);
  }

  // The whole content of a file in the product folder ("" when missing).
  std::string ReadFile(const std::string& name) const { return ::ReadFile(home_ / name); }

  static std::vector<vorlan::platform::MessageBoxRecord> Boxes() {
    return vorlan::platform::DefaultUi().Journal();
  }

  // Shows a plain error so that the next internal error starts a new run.
  static void RestartInternalErrorRun() {
    ReportError(err::kNotEnoughDiskSpace);
    vorlan::platform::DefaultUi().ClearJournal();
  }

  struct CatalogueCase {
    unsigned code;
    const char* text;
  };
  // Each code, reported alone, shows one box with exactly its catalogue text.
  static void ExpectCatalogueTexts(std::initializer_list<CatalogueCase> cases) {
    for (const CatalogueCase& c : cases) {
      vorlan::platform::DefaultUi().ClearJournal();
      ReportError(c.code);
      ASSERT_EQ(Boxes().size(), 1u) << std::hex << c.code;
      EXPECT_EQ(Boxes()[0].text, c.text);
    }
  }

  // The lines of a log (split at CR LF) that contain `part`.
  std::vector<std::string> LinesWith(const std::string& log, const std::string& part) const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::string line = log.substr(start, end - start);
      if (line.find(part) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  // The reported errors, in order, as logged (trailing blanks cut).
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    const std::string marker = "ERROR : ";
    for (std::string line : LinesWith(ReadFile(kLogFile), marker)) {
      line = line.substr(line.find(marker) + marker.size());
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.push_back(line);
    }
    return out;
  }

  std::filesystem::path home_;
  vorlan::platform::ManualClock clock_{{2026, 1, 2, 5, 9, 5, 3, 0}};
  vorlan::platform::Clock* previous_clock_ = nullptr;
};

// A fixture for scanlib's settings-file tests: a fresh product folder per
// test process (LogTest), the login "Admin" with its section selected, and
// helpers to read and plant settings files.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include "base/log_test_support.h"
#include "base/user_settings.h"
#include "platform/profile.h"
#include "scan/hardware/scan_error_hooks.h"
#include "scan/hardware/settings_store.h"
#include "scan/interface/settings_exports.h"

class SettingsTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    vorlan::scan::SetScanErrorHooks({});
    dl_InitLogFileName();
    dl_UserID("Admin");
  }

  static std::string Win(const std::string& name) { return "C:\\Vorlan\\INIT\\" + name; }
  std::filesystem::path Init(const std::string& name) const { return home_ / "INIT" / name; }
  static std::string UserFile(const std::string& login = "Admin") {
    return Win("VorlanScan700-" + login + ".ini");
  }
  static std::string DeviceFile() { return Win("VorlanDeviceSetting700.ini"); }

  void WriteText(const std::filesystem::path& path, const std::string& text) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::size_t ErrorsWith(const std::string& text) const {
    return LinesWith(ReadFile("VorlanScan700.log"), "ERROR : " + text).size();
  }
};

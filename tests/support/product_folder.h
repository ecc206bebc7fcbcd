// A product folder of a test's own: the library maps C:\Vorlan\ to
// $VORLAN_HOME, so each fixture points it at a fresh folder.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Empties <VORLAN_TEST_TMP or the system's temporary folder>/<name>-<pid>
// and returns it. The folder itself is not made: a test that needs it first
// makes it. The caller removes it when done.
inline std::filesystem::path TestFolder(const std::string& name) {
  const char* tmp = std::getenv("VORLAN_TEST_TMP");
  const std::filesystem::path folder =
      std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string()) /
      (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  return folder;
}

// The test folder `name` (TestFolder) as the product folder: set as
// VORLAN_HOME and returned.
inline std::filesystem::path UseProductFolder(const std::string& name) {
  const std::filesystem::path home = TestFolder(name);
  ::setenv("VORLAN_HOME", home.c_str(), 1);
  return home;
}

// The checks against Python's numerical libraries: a test writes a case file
// and a script beside it in tests/proc compares; where the Python modules
// are missing the test is skipped (scripts/deps.sh installs them).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

constexpr const char* kReferencePython = "/usr/bin/python3";

// True when the system's Python imports `module`.
inline bool PythonHasModule(const char* module) {
  const std::string command =
      std::string(kReferencePython) + " -c 'import " + module + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// The command that runs tests/proc/<script> on the case file; it exits 0
// when every case agrees.
inline std::string ReferenceCommand(const char* script, const std::filesystem::path& cases) {
  const std::filesystem::path path = std::filesystem::path(VORLAN_TESTS_DIR) / "proc" / script;
  return std::string(kReferencePython) + " " + path.string() + " " + cases.string();
}

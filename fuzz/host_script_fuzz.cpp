// Host scripts are outside input: every line of a hostile script is checked,
// and nothing of it runs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/script_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<vorlan::host::ScriptLine> lines;
  std::string error;
  if (!vorlan::host::ParseScript("fuzz.vhs", text, lines, error) && error.empty()) __builtin_trap();
  return 0;
}

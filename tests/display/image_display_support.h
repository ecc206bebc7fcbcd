// Helpers shared by the tests of the image display modules.
#pragma once
#include <string>
#include <vector>

// The texts of logged internal errors without their catalogue prefix.
inline std::vector<std::string> WithoutPrefix(std::vector<std::string> errors) {
  const std::string prefix = "Program error - ";
  for (std::string& e : errors)
    if (e.rfind(prefix, 0) == 0) e.erase(0, prefix.size());
  return errors;
}

// The measurement log ("vorlan_datalist.dat" in the product folder) as the
// scan tests read it back: one record per saved file, each a 4-byte
// little-endian length and that many bytes of path.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/read_file.h"

// The paths recorded in the measurement log of `home` (none when missing).
inline std::vector<std::string> MeasurementLogRecords(const std::filesystem::path& home) {
  const std::string bytes = ReadFile(home / "vorlan_datalist.dat");
  std::vector<std::string> out;
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data() + at, 4);
    out.push_back(bytes.substr(at + 4, n));
    at += 4 + n;
  }
  return out;
}

// What the two seed programs share: reading a written file, storing a seed
// in the corpus folder, and a settings seed in the settings fuzz programs'
// input form (a selector byte, then each block behind its table index).
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/profile.h"

namespace vorlan::fuzz {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Writes one seed; false (and a note) when there is nothing to write.
inline bool WriteSeed(const std::filesystem::path& corpus, const std::string& target,
                      const std::string& name, const Bytes& bytes) {
  if (bytes.empty()) {
    std::fprintf(stderr, "no seed %s/%s: nothing was written\n", target.c_str(), name.c_str());
    return false;
  }
  std::filesystem::create_directories(corpus / target);
  std::ofstream out(corpus / target / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return true;
}

// The selector byte, then each named block as `file` holds it behind its
// index in `table`; empty when a block is missing.
template <std::size_t N>
Bytes SettingsSeed(std::uint8_t selector, const Block (&table)[N], const std::string& file,
                   const std::string& section, std::initializer_list<const char*> keys) {
  Bytes out{selector};
  for (const char* key : keys) {
    std::size_t index = 0;
    while (index < N && std::string(table[index].key) != key) ++index;
    Bytes block(index < N ? table[index].size : 0);
    if (index == N ||
        !platform::profile::ReadStruct(file, section, key, block.data(), block.size())) {
      std::fprintf(stderr, "block %s is not in the table or was not written to %s\n", key,
                   file.c_str());
      return {};
    }
    out.push_back(static_cast<std::uint8_t>(index));
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

}  // namespace vorlan::fuzz

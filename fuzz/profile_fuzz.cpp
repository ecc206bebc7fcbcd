// The settings-file engine: every section and key of a hand-edited file is
// read as text and in the struct form at a few sizes, and one key is
// rewritten, which parses and writes the whole file back. The same file put
// into the in-memory store (the settings fuzz programs' files) must read
// and change the same way.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/profile.h"

namespace {

namespace profile = vorlan::platform::profile;

// Everything the readers make of a file, in order.
struct Reading {
  std::vector<std::string> names;
  std::vector<std::optional<std::string>> values;
  std::vector<int> numbers;
  std::vector<bool> blocks;
  bool operator==(const Reading&) const = default;
};

Reading ReadAll(const std::string& file) {
  Reading r;
  std::array<u8, 1042> block{};
  for (const std::string& section : profile::SectionNames(file)) {
    r.names.push_back("[" + section);
    for (const std::string& key : profile::KeyNames(file, section)) {
      r.names.push_back(key);
      r.values.push_back(profile::ReadString(file, section, key));
      r.numbers.push_back(profile::ReadInt(file, section, key, 0));
      for (std::size_t n : {std::size_t{1}, std::size_t{192}, block.size()})
        r.blocks.push_back(profile::ReadStruct(file, section, key, block.data(), n));
    }
  }
  return r;
}

// Reads the file, rewrites one key and one block, reads it again.
std::array<Reading, 2> ReadChangeRead(const std::string& file) {
  const Reading before = ReadAll(file);
  const u8 block[3] = {1, 2, 3};
  profile::WriteString(file, "Fuzz", "Key", "Value");
  profile::WriteStruct(file, "Fuzz", "Block", block, sizeof block);
  return {before, ReadAll(file)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& env = vorlan::fuzz::Env();
  const std::string file = (env.Home() / "input.ini").string();
  env.Write("input.ini", data, size);
  const std::array<Reading, 2> disk = ReadChangeRead(file);

  profile::UseMemoryStore(true);
  profile::PutMemoryFile(file, std::string(reinterpret_cast<const char*>(data), size));
  const std::array<Reading, 2> memory = ReadChangeRead(file);
  profile::UseMemoryStore(false);
  if (disk != memory) {
    std::fprintf(stderr, "the in-memory store reads the file otherwise than the disk\n");
    std::abort();
  }
  env.Reset();
  return 0;
}

// The settings-file engine: every section and key of a hand-edited file is
// read as text and in the struct form at a few sizes, and one key is
// rewritten, which parses and writes the whole file back.
#include <array>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace profile = vorlan::platform::profile;
  auto& env = vorlan::fuzz::Env();
  const std::string file = (env.Home() / "input.ini").string();
  env.Write("input.ini", data, size);
  std::array<u8, 1042> block{};
  for (const std::string& section : profile::SectionNames(file)) {
    for (const std::string& key : profile::KeyNames(file, section)) {
      profile::ReadString(file, section, key);
      profile::ReadInt(file, section, key, 0);
      for (std::size_t n : {std::size_t{1}, std::size_t{192}, block.size()})
        profile::ReadStruct(file, section, key, block.data(), n);
    }
  }
  profile::WriteString(file, "Fuzz", "Key", "Value");
  env.Reset();
  return 0;
}

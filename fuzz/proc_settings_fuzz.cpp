// proclib's user settings file as start-up reads it: the montage, display,
// font, kernel, elastic-modulus, multi-spectra-plot and colour-table blocks
// applied to the records; what was taken is stored again, so the writer
// meets what the reader let through. The stored blocks carry a checksum, so
// the input is cut into blocks that are stored properly (one byte naming
// the block, then its bytes); a first byte with bit 1 set plants the raw
// input as the file's text instead.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "base/user_settings.h"
#include "display/colour_tables.h"
#include "fuzz/proc_settings_blocks.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace profile = vorlan::platform::profile;
  using vorlan::fuzz::kProcBlocks;
  auto& env = vorlan::fuzz::Env();
  static const bool started = [] {
    SetUserName("Admin");
    SetConfigurationSection();
    return true;
  }();
  (void)started;
  // Every input starts from the records as the library starts.
  InitialiseColourTables();
  InitialiseDisplayFonts();
  DisplayParam() = DefaultDisplayParam();
  ProcSettings.Reset();
  if (size == 0) return 0;
  const bool raw = data[0] & 2;
  ++data;
  --size;

  char name[260];
  GetUserIniFileName(0, name);
  const std::string file = name;
  const std::string section = GetConfigurationSection();
  std::filesystem::remove(env.Home() / "INIT" / "VorlanProc310-Admin.ini");
  if (raw) {
    env.Write("INIT/VorlanProc310-Admin.ini", data, size);
  } else {
    profile::WriteString(file, section, "Revision", "310");
    profile::WriteString(file, section, "Sub-Revision", "18");
    std::map<std::size_t, std::vector<u8>> planted;
    while (size != 0) {
      const std::size_t index = data[0] % std::size(kProcBlocks);
      ++data;
      --size;
      const std::size_t take = std::min(size, kProcBlocks[index].size);
      std::vector<u8>& bytes = planted[index];
      bytes.assign(kProcBlocks[index].size, 0);
      std::memcpy(bytes.data(), data, take);
      data += take;
      size -= take;
    }
    for (const auto& [index, bytes] : planted)
      profile::WriteStruct(file, section, kProcBlocks[index].key, bytes.data(), bytes.size());
  }
  RetrieveConfigurationFromDisk();
  StoreConfigurationToDisk();
  env.Reset();
  return 0;
}

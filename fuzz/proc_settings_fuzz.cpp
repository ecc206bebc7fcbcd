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
  // The settings file lives in memory (the profile layer's store): the
  // reader and the checks of the values read are what this program fuzzes,
  // not the disk.
  profile::UseMemoryStore(true);
  // Every input starts from the records as the library starts.
  InitialiseColourTables();
  InitialiseDisplayFonts();
  DisplayParam() = DefaultDisplayParam();
  ProcSettings.Reset();
  if (size == 0) return 0;
  const bool raw = data[0] & 2;
  ++data;
  --size;

  const std::string section = GetConfigurationSection();
  std::string text;
  if (raw) {
    text.assign(reinterpret_cast<const char*>(data), size);
  } else {
    text = "[" + section + "]\r\nRevision=310\r\nSub-Revision=18\r\n" +
           vorlan::fuzz::PlantedBlockLines(kProcBlocks, std::size(kProcBlocks), data, size);
  }
  char file[260];
  GetUserIniFileName(0, file);
  profile::PutMemoryFile(file, text);
  RetrieveConfigurationFromDisk();
  StoreConfigurationToDisk();
  // The input's files are freed within it: the fuzzer runs an input that
  // ends holding more memory than it began with again, to look for leaks.
  profile::UseMemoryStore(true);
  env.Reset();
  return 0;
}

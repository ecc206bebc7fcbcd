// The macro file reader: the input is the file. Every question the reader
// asks is answered with the scripted UI's default (OK), so a file is read to
// its end; a file it takes must save and read back to the same table.
#include <string>

#include "fuzz/scan_fuzz_support.h"
#include "vorlan/scanlib_macro.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorlan::fuzz::StartScanLibrary();
  auto& env = vorlan::fuzz::Env();
  const std::string path = env.Write("input.mac", data, size);
  CMacro_DataModel macro;
  if (macro.LoadMacroFile(path) == 0) {
    const std::string copy = env.Write("copy.mac", nullptr, 0);
    if (macro.SaveMacroFile(copy) == 0) {
      CMacro_DataModel back;
      back.DeleteAllRecords();
      if (back.LoadMacroFile(copy) != 0 || back.GetRecords().size() != macro.GetRecords().size())
        __builtin_trap();
      for (std::size_t i = 0; i < back.GetRecords().size(); ++i)
        if (back.GetRecords()[i].control != macro.GetRecords()[i].control ||
            back.GetRecords()[i].comment != macro.GetRecords()[i].comment)
          __builtin_trap();
    }
  }
  vorlan::fuzz::EndScanInput();
  return 0;
}

// The user colour-table file reader: the input is the file, loaded into user
// table 6 as the colour dialog's open button does; a table it accepts is
// saved again.
#include "display/colour_tables.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/proc_start.h"
#include "vorlan/proclib_colour.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& env = vorlan::fuzz::StartedEnv();
  static const bool tables = [] {
    InitialiseColourTables();
    return true;
  }();
  (void)tables;
  SetColourTable(6);
  const std::string path = env.Write("input.lut", data, size);
  dl_pb_ColourOpen(path.c_str());
  dl_pb_ColourSave("C:\\Vorlan\\output.lut");
  env.Reset();
  return 0;
}

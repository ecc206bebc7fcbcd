// The configuration file as the host's "load configuration" and the crash
// recovery read it ("TempSetting.cfg"); a file it takes is written again, so
// the writer meets what the reader let through.
#include "fuzz/scan_fuzz_support.h"
#include "scan/engine/config_file.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/option_flags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& env = vorlan::fuzz::Env();
  // An open controller whose state capture stays away from the board.
  ControllerOpen = 1;
  NoSpmFlag = 1;
  const std::string path = env.Write("TempSetting.cfg", data, size);
  LoadConfigFile(path.c_str());
  SaveConfigFile("C:\\Vorlan\\output.cfg");
  vorlan::fuzz::EndScanInput();
  return 0;
}

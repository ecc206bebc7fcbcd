// The spectrum file reader (current and legacy headers); a spectrum it
// accepts is written again as a spectrum file and as text.
#include "base/stm_data_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& env = vorlan::fuzz::Env();
  const std::string path = env.Write("input.spc", data, size);
  if (OpenSTMData(kOpenSpectrumFile, path.c_str(), false, false, false) == 0) {
    SaveSTMData(kSaveSpectrumFile, "C:\\Vorlan\\output.spc", false);
    SaveSTMData(kSaveAsciiHeader, "C:\\Vorlan\\output.hdr", false);
  }
  env.Reset();
  return 0;
}

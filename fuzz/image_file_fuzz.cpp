// The image file reader with every revision, packing and section it knows;
// an image it accepts is written again, so the writers meet what the reader
// let through.
#include "base/stm_data_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& env = vorlan::fuzz::Env();
  const std::string path = env.Write("input.tif", data, size);
  if (OpenSTMData(kOpenImageFile, path.c_str(), false, false, false) == 0)
    SaveSTMData(kSaveImage16, "C:\\Vorlan\\output.tif", false);
  env.Reset();
  return 0;
}

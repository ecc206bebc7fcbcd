// The raw and ASCII imports of images and FFT data. The first byte picks
// the open type; the rest is the file.
#include "base/stm_data_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr i32 kTypes[] = {kOpenRawImage, kOpenRawFft, kOpenAsciiImage, kOpenAsciiFft};
  const i32 type = kTypes[data[0] % 4];
  auto& env = vorlan::fuzz::Env();
  const std::string path =
      env.Write(type <= kOpenRawFft ? "input.bin" : "input.asc", data + 1, size - 1);
  OpenSTMData(type, path.c_str(), false, false, false);
  env.Reset();
  return 0;
}

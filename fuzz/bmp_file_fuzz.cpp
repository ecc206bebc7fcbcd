// The bitmap file reader of the wallpaper: the input is the file.
#include "display/bmp_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& env = vorlan::fuzz::Env();
  const std::string path = env.Write("input.bmp", data, size);
  vorlan::platform::Bitmap bitmap;
  if (ReadBmpFile(path, &bitmap) &&
      bitmap.rgb.size() != std::size_t(bitmap.width) * std::size_t(bitmap.height) * 3)
    __builtin_trap();
  env.Reset();
  return 0;
}

// The mask file reader. The first four bytes give the size the caller
// expects (1 to 1024 each way); the rest is the file.
#include <cstring>
#include <vector>

#include "base/mask_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const i32 nx = 1 + (data[0] | (data[1] << 8)) % 1024;
  const i32 ny = 1 + (data[2] | (data[3] << 8)) % 1024;
  auto& env = vorlan::fuzz::Env();
  const std::string path = env.Write("input.msk", data + 4, size - 4);
  std::vector<u8> mask(static_cast<std::size_t>(nx) * ny, 0x5A);
  LoadMask(path.c_str(), nx, ny, mask.data());
  env.Reset();
  return 0;
}

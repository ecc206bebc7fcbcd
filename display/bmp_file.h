// The reader of device-independent bitmap files (.bmp): the core and the
// info headers (12 to 124 bytes), 1, 4 and 8 bits through a palette, 16 and
// 32 bits plain or with bit-field masks, and 24 bits; rows bottom-up or
// top-down. Compressed (run-length) bitmaps are not read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/device_context.h"

// The largest bitmap read: 16384 pixels a side, 64 million pixels.
inline constexpr int kBmpMaxSide = 16384;
inline constexpr std::int64_t kBmpMaxPixels = std::int64_t(64) << 20;

// Decodes the bytes of a whole file. Returns 0, or the catalogue code of the
// refusal (nothing reported): 0x8006 when the headers or the pixels reach
// past the end or the file's size field says more than there is, 0x8009
// when the headers are not those of a bitmap this reader takes or contradict
// one another.
[[nodiscard]] unsigned DecodeBmp(const std::uint8_t* data, std::size_t size,
                                 vorlan::platform::Bitmap* out);

// Reads a bitmap file. False after reporting the catalogue error with the
// file's name; `out` is then left as it was.
[[nodiscard]] bool ReadBmpFile(const std::string& path, vorlan::platform::Bitmap* out);

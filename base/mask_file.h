// Mask files: the bit masks of the FFT filter. A 167-byte header
// (MaskFileHeader) followed by the mask, 8 pixels per byte, least
// significant bit first. Legacy files (first i16 0, 100..105 or 200..204)
// keep the height at 4 and the width at 6 and one byte per pixel from
// offset 8. Masks are 128, 256 or 512 pixels a side. In memory a mask is one
// byte per pixel, 0 or non-zero; a loaded mask holds 0 or 0xFF.
#pragma once
#include <cstddef>

#include "base/dos_types.h"
#include "base/types.h"

#pragma pack(push, 1)
struct MaskFileHeader {
  i16 revision;  // 700
  i16 nx;
  i16 ny;
  i16 packed;  // 1: 8 pixels per byte
  DosDateType savedDate;
  DosTimeType savedTime;
  u8 reserved17[150];
};
#pragma pack(pop)
static_assert(sizeof(MaskFileHeader) == 167);
static_assert(offsetof(MaskFileHeader, nx) == 2);
static_assert(offsetof(MaskFileHeader, ny) == 4);
static_assert(offsetof(MaskFileHeader, packed) == 6);
static_assert(offsetof(MaskFileHeader, savedDate) == 8);
static_assert(offsetof(MaskFileHeader, savedTime) == 13);
static_assert(offsetof(MaskFileHeader, reserved17) == 17);

// Writes the nx x ny mask; afterwards every set pixel of the caller's mask
// is 0xFF. 0 ok, 1 failure (reported; a failed save can leave a partial
// file).
i32 SaveWindowFile(const char* path, i32 nx, i32 ny, u8* mask);
// Reads a mask file of exactly nx x ny into the mask (0 or 0xFF per pixel).
// 0 ok, 1 failure (reported; the caller's mask is left as it was).
i32 LoadMask(const char* path, i32 nx, i32 ny, u8* mask);

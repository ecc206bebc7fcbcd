/*
 * Turns host codes and running numbers into library values by table lookup, without keeping any
 * state. Input outside a table falls back to a fixed result, and only the overlay choice reports
 * it. Plot colours are computed: 23 base colours pass through eight channel variants.
 */
#include "proc/interface/code_conversions.h"

#include <strings.h>
#include <cstring>

#include "base/errors.h"
#include "base/file_paths.h"

namespace {

struct Rgb {
  u8 r, g, b;
};

constexpr Rgb kPlotColours[23] = {{255, 0, 255},  {68, 114, 196},  {237, 125, 49},  {165, 165, 165},
                                  {255, 192, 0},  {91, 155, 213},  {112, 173, 71},  {38, 68, 120},
                                  {158, 72, 14},  {99, 99, 99},    {153, 115, 0},   {37, 94, 145},
                                  {67, 104, 43},  {105, 142, 208}, {241, 151, 90},  {183, 183, 183},
                                  {255, 205, 51}, {124, 175, 221}, {140, 193, 104}, {51, 90, 161},
                                  {210, 96, 18},  {132, 132, 132}, {204, 154, 0}};

// Choices 14 and 16 both give entry 12, so an entry cannot be turned back into its choice.
constexpr i16 kOverlayEntries[18] = {16, 17, 18, 21, 22, 23, 26, 27, 30,
                                     32, 7,  8,  9,  10, 12, 13, 12, 14};

}  // namespace

int FileExt2OpenType(const char* path) {
  static const char* const kExtensions[] = {".tif", ".spc", ".bin", ".bft", ".asc", ".aft", ".bmp"};
  const char* extension = path ? GetFileNamePart(path) : nullptr;
  if (extension == nullptr) return 2;
  for (int i = 0; i < 7; ++i) {
    if (strcasecmp(extension, kExtensions[i]) == 0) return i + 2;
  }
  return 2;
}

i16 GetColurLUTIndex(i16 choice) {
  if (choice >= 0 && choice < 18) return kOverlayEntries[choice];
  ReportError(kInternalError, "GetColurLUTIndex (%d)", static_cast<int>(choice));
  return 0;
}

u32 GetPlotColour(i32 n) {
  if (n < 0) n = 0;
  // 184 is 23 colours times 8 variants. For n = 50 the base is 50 % 23 = 4, (255, 192, 0), and the
  // variant 50 / 23 = 2 rotates it to (192, 0, 255), returned as 0x00FF00C0.
  const int i = n % 184;
  const Rgb c = kPlotColours[i % 23];
  const int R = c.r, G = c.g, B = c.b;
  int r = R, g = G, b = B;
  // Odd variants are the complements of the even ones before them.
  switch (i / 23) {
    case 0: break;
    case 1:
      r = 255 - R;
      g = 255 - G;
      b = 255 - B;
      break;
    case 2:
      r = G;
      g = B;
      b = R;
      break;
    case 3:
      r = 255 - G;
      g = 255 - B;
      b = 255 - R;
      break;
    case 4:
      r = B;
      g = R;
      b = G;
      break;
    case 5:
      r = 255 - B;
      g = 255 - R;
      b = 255 - G;
      break;
    case 6:
      r = R;
      g = B;
      b = G;
      break;
    case 7:
      r = 255 - R;
      g = 255 - B;
      b = 255 - G;
      break;
  }
  return static_cast<u32>(r) | static_cast<u32>(g) << 8 | static_cast<u32>(b) << 16;
}

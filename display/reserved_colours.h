// The colours each library reserves at the start of every colour table for
// its overlays, cursors and marks; the table itself is the library's own
// (display/scanlib/ or display/proclib/).
#pragma once
#include "base/types.h"

struct RgbTriple {
  u8 r, g, b;
};

inline constexpr int kReservedColours = 33;
extern const RgbTriple kReservedColourTable[kReservedColours];

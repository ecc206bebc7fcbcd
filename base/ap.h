// The host callback wrappers of the library this copy of base and display is
// built into. Shared modules include this header, never a library's own.
// The two libraries name and shape some services differently; where shared
// code needs one call for both, the neutral form is here.
#pragma once

#if defined(VORLAN_SCANLIB)
#include "scan/interface/ap_wrappers.h"
#else
#include "proc/interface/ap_wrappers.h"
#endif

// One pixel of the current display window. scanlib's host has no blend: the
// mode is proclib's only (non-zero adds a third of the colour).
inline void ApPutPixel(int value, int blend, int x, int y) {
#if defined(VORLAN_SCANLIB)
  (void)blend;
  ap_PutPixel(static_cast<u16>(value), static_cast<u16>(x), static_cast<u16>(y));
#else
  ap_PutPixel(static_cast<i16>(value), static_cast<u8>(blend), static_cast<i16>(x),
              static_cast<i16>(y));
#endif
}

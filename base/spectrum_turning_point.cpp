/*
 * Finds where a sweep reverses by checking each X step against the first; X values 0, 1, 2, 1 give
 * index 2, and a repeated X counts as a turn.
 */
#include "base/spectrum_turning_point.h"

#include "base/image_header.h"

int FindSpecTurningPoint(const ImageHeaderType* item) {
  if (item == nullptr || !IsSpectrumKind(item->kind) || item->specData == nullptr || item->nx < 3)
    return 0;
  const f32* x = item->specData + item->nx;
  const f32 s = x[1] > x[0] ? 1.0f : -1.0f;
  for (i32 k = 2; k < item->nx; ++k)
    if ((x[k] - x[k - 1]) * s <= 0.0f) return k - 1;
  return 0;
}

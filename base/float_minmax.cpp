/*
 * Scans the array once for both extremes; a NaN fails both comparisons and so never changes either
 * result.
 */
#include "base/float_minmax.h"

#include <limits>

void FloatMinMax(const f32* values, f32* minimum, f32* maximum, i32 n) {
  f32 lo = std::numeric_limits<f32>::max();
  f32 hi = -std::numeric_limits<f32>::max();
  for (i32 i = 0; i < n; ++i) {
    if (values[i] < lo) lo = values[i];
    if (values[i] > hi) hi = values[i];
  }
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
}

/*
 * Small arithmetic helpers that keep no state. FloorToMultiple rests on RoundToInt, and the two
 * array searches share one template and differ only in the comparison they pass.
 */
#include "base/number_utils.h"

#include <cmath>

int SignInt(std::int32_t value) { return (value > 0) - (value < 0); }

int SignFloat(float value) { return (value > 0.0f) - (value < 0.0f); }

int BitIndex(std::int32_t value) {
  if (value == 0) return 32;
  const std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  // A power of two shares no bit with its predecessor: 8 & 7 is 0, while 12 & 11 is 8.
  if (magnitude & (magnitude - 1)) return -32768;
  const int k = __builtin_ctz(magnitude);
  return value < 0 ? -k : k;
}

std::uint32_t LowestSetBitValue(std::uint32_t value) { return value & (0u - value); }

// The addend just short of a half sends exact halves down, unlike RoundToTenth, where 0.25 gives
// 0.3. The result must fit an int.
int RoundToInt(double value) { return static_cast<int>(std::floor(value + 0.49999999)); }

double RoundToTenth(double value) { return std::floor(10.0 * value + 0.5) / 10.0; }

// Rounds to the nearest multiple despite its name: with step 2, 7.5 gives 8 and 7 gives 6. The
// step must not be 0.
double FloorToMultiple(double value, double step) { return RoundToInt(value / step) * step; }

namespace {
template <typename Better>
int FindExtreme(const float* values, float* out, std::int16_t n, Better better) {
  if (n < 1 || !values || !out) return -1;
  int index = 0;
  for (int i = 1; i < n; ++i) {
    // The strict comparison keeps the first index among equal values.
    if (better(values[i], values[index])) index = i;
  }
  *out = values[index];
  return index;
}
}  // namespace

int FloatArrayMax(const float* values, float* out, std::int16_t n) {
  return FindExtreme(values, out, n, [](float a, float b) { return a > b; });
}

int FloatArrayMin(const float* values, float* out, std::int16_t n) {
  return FindExtreme(values, out, n, [](float a, float b) { return a < b; });
}

double InterpolateLinear(double x, double x1, double y1, double x2, double y2) {
  if (x1 == x2) return (y1 + y2) / 2.0;
  return y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

/*
 * Checks small numeric helpers for signs, bit positions, rounding, array extremes and
 * interpolation, mostly at the edges where their conventions show: ties, zero, empty or null
 * arrays and coinciding points.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "base/number_utils.h"

namespace {

TEST(NumberUtils, SignsAndBitIndex) {
  EXPECT_EQ(SignInt(-7), -1);
  EXPECT_EQ(SignInt(0), 0);
  EXPECT_EQ(SignInt(3), 1);
  EXPECT_EQ(SignFloat(-0.5f), -1);
  EXPECT_EQ(SignFloat(__builtin_nanf("")), 0);
  // The index carries the sign of the value, except at bit 0, where 1 and -1 both give 0. Zero
  // gives 32, and 12 = 8 + 4 has two bits set and gives -32768.
  const struct {
    int value, index;
  } bits[] = {{8, 3}, {-8, -3}, {12, -32768},     {0, 32},
              {1, 0}, {-1, 0},  {INT32_MIN, -31}, {1 << 30, 30}};
  for (const auto& b : bits) EXPECT_EQ(BitIndex(b.value), b.index) << b.value;
  EXPECT_EQ(LowestSetBitValue(120), 8u);
}

TEST(NumberUtils, RoundingHalvesGoDown) {
  EXPECT_EQ(RoundToInt(2.5), 2);
  EXPECT_EQ(RoundToInt(-2.5), -3);
  EXPECT_EQ(RoundToInt(2.6), 3);
  // RoundToTenth takes this half upwards, unlike RoundToInt. FloorToMultiple picks the nearest
  // multiple with halves going down: 7.5 / 5 = 1.5 gives 1, while 7.6 / 5 = 1.52 gives 2.
  EXPECT_DOUBLE_EQ(RoundToTenth(1.25), 1.3);
  EXPECT_DOUBLE_EQ(FloorToMultiple(7.5, 5.0), 5.0);
  EXPECT_DOUBLE_EQ(FloorToMultiple(7.6, 5.0), 10.0);
}

TEST(NumberUtils, ArrayExtremesGiveTheFirstIndex) {
  float out = -1.0f;
  const float a[] = {5, 3, 1};
  EXPECT_EQ(FloatArrayMax(a, &out, 3), 0);
  EXPECT_EQ(out, 5.0f);
  EXPECT_EQ(FloatArrayMin(a, &out, 3), 2);
  EXPECT_EQ(out, 1.0f);
  const float b[] = {1, 5, 5};
  EXPECT_EQ(FloatArrayMax(b, &out, 3), 1);
  EXPECT_EQ(out, 5.0f);
  // A refused call returns -1 and leaves the output value as it was.
  out = 42.0f;
  EXPECT_EQ(FloatArrayMax(b, &out, 0), -1);
  EXPECT_EQ(FloatArrayMax(nullptr, &out, 3), -1);
  EXPECT_EQ(out, 42.0f);
}

TEST(NumberUtils, InterpolateLinear) {
  EXPECT_DOUBLE_EQ(InterpolateLinear(1.5, 1.0, 10.0, 2.0, 20.0), 15.0);
  // Points outside the interval are extrapolated. When both x values coincide, the slope would
  // divide by zero, and the mean of 10 and 20 is returned.
  EXPECT_DOUBLE_EQ(InterpolateLinear(3.0, 1.0, 10.0, 2.0, 20.0), 30.0);
  EXPECT_DOUBLE_EQ(InterpolateLinear(9.0, 1.0, 10.0, 1.0, 20.0), 15.0);
}

}  // namespace

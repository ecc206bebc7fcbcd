// Signs, bit positions, rounding, array extremes and linear interpolation.
#pragma once
#include <cstdint>

int SignInt(std::int32_t value);
// -1, 0 or 1; 0 also for a value that is not a number.
int SignFloat(float value);

// k for 2^k, -k for -(2^k), 32 for 0, -32768 for any other value.
int BitIndex(std::int32_t value);

// Value of the lowest set bit (120 gives 8); used to pick a default from a
// bit set of allowed values. 0 for 0.
std::uint32_t LowestSetBitValue(std::uint32_t value);

// Nearest integer, halves towards minus infinity (2.5 gives 2, -2.5 gives -3).
int RoundToInt(double value);
double RoundToTenth(double value);
// The nearest multiple of step, halves downwards.
double FloorToMultiple(double value, double step);

// The largest (smallest) of n elements into *out and its first index; -1 and
// nothing written when n < 1 or a pointer is missing.
int FloatArrayMax(const float* values, float* out, std::int16_t n);
int FloatArrayMin(const float* values, float* out, std::int16_t n);

// y at x on the line through (x1, y1) and (x2, y2); the mean of y1 and y2
// when x1 equals x2.
double InterpolateLinear(double x, double x1, double y1, double x2, double y2);

// Minimum and maximum of a float array.
#pragma once
#include "base/types.h"

// Each output is optional. With n = 0 the minimum is the largest finite float
// and the maximum its negative.
void FloatMinMax(const f32* values, f32* minimum, f32* maximum, i32 n);

// Golden-section search for the minimum of a function of one variable on an
// interval, with the ratio 0.618, as both libraries search fitted curves.
#pragma once
#include <functional>

#include "base/types.h"

// The minimum of f on [a, b]. *status is 0 when the search converged within
// 100 passes, else -1 and the result 0. The interval counts as small
// relative to max(1, |a| + |b|), so a minimum at 0 converges too. After
// convergence an end of the interval replaces the point found when its
// value is smaller.
f64 GoldenSectionMin(const std::function<f64(f64)>& f, f64 a, f64 b, i32* status);

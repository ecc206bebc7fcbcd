/*
 * Narrows an interval around a minimum, keeping two interior points so that each narrowing needs
 * just one new function value, then compares the point found with both ends.
 */
#include "base/golden_section.h"

#include <algorithm>
#include <cmath>

f64 GoldenSectionMin(const std::function<f64(f64)>& f, f64 a, f64 b, i32* status) {
  constexpr f64 g = 0.618;
  f64 x1 = b - g * (b - a), x2 = a + g * (b - a);
  f64 f1 = f(x1), f2 = f(x2);
  bool converged = false;
  f64 result = 0.0;
  for (int pass = 0; pass < 100 && !converged; ++pass) {
    // Relative to the interval's size, but never below an absolute
    // tolerance: a minimum at 0 would otherwise never count as found.
    const bool small = std::fabs(b - a) < 1e-10 * std::max(1.0, std::fabs(a) + std::fabs(b));
    if (f2 > f1) {
      if (small) {
        result = x1;
        converged = true;
      } else {
        // The lower value is at x1, so the search keeps [a, x2] and reuses x1 as the new x2: on
        // [0, 1] the points 0.382 and 0.618 become 0.236 and 0.382.
        b = x2;
        x2 = x1;
        f2 = f1;
        x1 = a + (1.0 - g) * (b - a);
        f1 = f(x1);
      }
    } else if (small) {
      result = x2;
      converged = true;
    } else {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = b - (1.0 - g) * (b - a);
      f2 = f(x2);
    }
  }
  if (!converged) {
    if (status) *status = -1;
    return 0.0;
  }
  if (status) *status = 0;
  const f64 fa = f(a), fb = f(b);
  const f64 end = fa <= fb ? a : b;
  if (std::min(fa, fb) < f(result)) result = end;
  return result;
}

/*
 * Sums the areas segment by segment, choosing the side of each piece by comparing its sample with
 * the reference line.
 */
#include "proc/imaging/profile_areas.h"

#include <cmath>

void ProfileAreas(const f32* x, const f32* z, i32 n, f32 a, f32 b, f32* above, f32* below) {
  f32 up = 0, down = 0;
  auto line = [a, b](f32 v) { return a * v + b; };
  for (i32 i = 1; i < n; ++i) {
    const f32 x0 = x[i - 1], x1 = x[i], z0 = z[i - 1], z1 = z[i];
    // Where the segment's own line meets the reference line.
    const f32 m = (z0 - z1) / (x0 - x1);
    const f32 c = (x0 * z1 - z0 * x1) / (x0 - x1);
    const f32 cross = (c - b) / (a - m);
    if (cross > x0 && cross < x1) {
      const f32 first = std::fabs((z0 - line(x0)) / 2 * (cross - x0));
      const f32 second = std::fabs((z1 - line(x1)) / 2 * (x1 - cross));
      (z0 >= line(x0) ? up : down) += first;
      (z1 >= line(x1) ? up : down) += second;
    } else {
      const f32 trapezoid = std::fabs((z1 + z0 - line(x0) - line(x1)) / 2 * (x1 - x0));
      (z0 >= line(x0) ? up : down) += trapezoid;
    }
  }
  *above = up;
  *below = down;
}

// The stepping rule of the legacy line drawers: from (x0, y0) towards
// (x0 + dx, y0 + dy) in max(|dx|, |dy|) + 1 steps, each adding |dx| and |dy|
// to two error sums and moving one pixel along an axis whose sum passed the
// step count. The first step never moves, so the line ends at its far end.
#pragma once
#include <algorithm>
#include <cstdlib>

// Calls `each` (x, y, moved) for every step, with the pixel reached and
// whether the step moved.
template <typename Fn>
void StepLinePixels(int x0, int y0, int dx, int dy, Fn each) {
  const int adx = std::abs(dx), ady = std::abs(dy);
  const int n = std::max(adx, ady);
  const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0), sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
  int ex = 0, ey = 0, x = x0, y = y0;
  for (int i = 0; i <= n; ++i) {
    ex += adx;
    ey += ady;
    bool moved = false;
    if (ex > n) {
      ex -= n;
      x += sx;
      moved = true;
    }
    if (ey > n) {
      ey -= n;
      y += sy;
      moved = true;
    }
    each(x, y, moved);
  }
}

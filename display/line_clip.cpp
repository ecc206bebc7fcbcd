/*
 * Cuts lines to a rectangle by two separate methods, with points on the sides counted as inside.
 * ClipLine moves one outlying end at a time onto a side until both ends are in or both lie beyond
 * the same side; ClipLineInt runs it on integers. ClipLineCorners finds the crossed sides from the
 * signs of the line's equation at the four corners.
 */
#include "display/line_clip.h"

#include <algorithm>

namespace {
int Sign(i64 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
}  // namespace

int LineOutCode(i32 x, i32 y, i32 left, i32 top, i32 right, i32 bottom) {
  int code = 0;
  if (y > bottom)
    code |= 1;
  else if (y < top)
    code |= 2;
  if (x > right)
    code |= 4;
  else if (x < left)
    code |= 8;
  return code;
}

i16 ClipLine(f64* x0, f64* y0, f64* x1, f64* y1, f64 left, f64 top, f64 right, f64 bottom) {
  const i32 l = i32(left), t = i32(top), r = i32(right), b = i32(bottom);
  // Ends are judged by their truncated values, so y = 10.7 still counts as within a bottom of 10.
  auto code = [&](f64 x, f64 y) { return LineOutCode(i32(x), i32(y), l, t, r, b); };
  int c0 = code(*x0, *y0), c1 = code(*x1, *y1);
  // Each pass settles one side of one end; more passes than sides mean the
  // values are not numbers.
  for (int pass = 0; pass < 8; ++pass) {
    if ((c0 | c1) == 0) return 1;
    if (c0 & c1) return 0;
    const int c = c0 ? c0 : c1;
    f64 x, y;
    // The ends share no outside bit here, so the divisor cannot be 0. For (0, 0) to (20, 10) and a
    // right side of 10, the far end becomes (10, 5).
    if (c & 1) {
      y = bottom;
      x = *x0 + (*x1 - *x0) * (bottom - *y0) / (*y1 - *y0);
    } else if (c & 2) {
      y = top;
      x = *x0 + (*x1 - *x0) * (top - *y0) / (*y1 - *y0);
    } else {
      x = (c & 4) ? right : left;
      y = *y0 + (*y1 - *y0) * (x - *x0) / (*x1 - *x0);
    }
    if (c == c0) {
      *x0 = x, *y0 = y;
      c0 = code(x, y);
    } else {
      *x1 = x, *y1 = y;
      c1 = code(x, y);
    }
  }
  return 0;
}

i16 ClipLineInt(i32* x0, i32* y0, i32* x1, i32* y1, i32 left, i32 top, i32 right, i32 bottom) {
  f64 a = *x0, b = *y0, c = *x1, d = *y1;
  // The ends are written back truncated, even when the line is rejected part-way.
  const i16 inside = ClipLine(&a, &b, &c, &d, left, top, right, bottom);
  *x0 = i32(a), *y0 = i32(b), *x1 = i32(c), *y1 = i32(d);
  return inside;
}

i16 ClipLineCorners(i32 line[4], i32 left, i32 top, i32 right, i32 bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  i64 x0 = line[0], y0 = line[1], x1 = line[2], y1 = line[3];
  if ((x0 < left && x1 < left) || (x0 > right && x1 > right) || (y0 < top && y1 < top) ||
      (y0 > bottom && y1 > bottom))
    return 0;
  if (y0 == y1) {
    if (x0 > x1) std::swap(x0, x1);
    line[0] = i32(std::clamp<i64>(x0, left, right));
    line[2] = i32(std::clamp<i64>(x1, left, right));
    return 1;
  }
  if (x0 == x1) {
    if (y0 > y1) std::swap(y0, y1);
    line[1] = i32(std::clamp<i64>(y0, top, bottom));
    line[3] = i32(std::clamp<i64>(y1, top, bottom));
    return 1;
  }
  // With the upper end first, the top side below need only move y0.
  if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
  // The sign of x * dy - y * dx + c tells on which side of the line a point lies; 0 is on it.
  i64 dy = y0 - y1, dx = x0 - x1, c = x0 * y1 - y0 * x1;
  auto f = [&](i64 x, i64 y) { return Sign(x * dy - y * dx + c); };
  const int lt = f(left, top), lb = f(left, bottom), rb = f(right, bottom), rt = f(right, top);
  // Integer division shifts the line a little, so its equation is renewed after each move. Once it
  // is horizontal or vertical no end is moved again, since a division by 0 could follow.
  auto recompute = [&] {
    dy = y0 - y1, dx = x0 - x1, c = x0 * y1 - y0 * x1;
    return dx != 0 && dy != 0;
  };
  bool crossed = false, usable = true;
  if (lt != lb) {
    crossed = true;
    if (usable && x0 < left) x0 = left, y0 = (left * dy + c) / dx, usable = recompute();
    if (usable && x1 < left) x1 = left, y1 = (left * dy + c) / dx, usable = recompute();
  }
  if (lb != rb) {
    crossed = true;
    if (usable && y0 > bottom) y0 = bottom, x0 = (bottom * dx - c) / dy, usable = recompute();
    if (usable && y1 > bottom) y1 = bottom, x1 = (bottom * dx - c) / dy, usable = recompute();
  }
  if (rb != rt) {
    crossed = true;
    if (usable && x0 > right) x0 = right, y0 = (right * dy + c) / dx, usable = recompute();
    if (usable && x1 > right) x1 = right, y1 = (right * dy + c) / dx, usable = recompute();
  }
  if (rt != lt) {
    crossed = true;
    if (usable && y0 < top) y0 = top, x0 = (top * dx - c) / dy, usable = recompute();
  }
  line[0] = i32(x0), line[1] = i32(y0), line[2] = i32(x1), line[3] = i32(y1);
  // 0 means that all four corners lie on one side; the ends are then unmoved but may be exchanged.
  return crossed ? 1 : 0;
}

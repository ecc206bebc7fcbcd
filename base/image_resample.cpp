/*
 * Changes the length of 16-bit pixel rows and turns whole planes into n x n squares. ResamplePlane
 * uses a direct two-dimensional loop for a few square sizes; other sizes, and ResamplePlaneRC for
 * every size, go through Separable. That resamples source rows with the row function it is given
 * and blends two neighbouring rows into each output row. Stretch positions count 1/128 of an input
 * point: >> 7 gives the point and & 127 the fraction towards the next one.
 */
#include "base/image_resample.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Each output is the mean of a box with whole-point edges. From 5 to 3 points the step is 106, and
// the boxes are point 0, points 1 to 2 and point 3.
void BoxMean(i32 from, i32 to, const u16* in, u16* out) {
  const i64 step = static_cast<i64>(from) * 64 / to;  // 1/64 point units
  for (i32 k = 0; k < to; ++k) {
    const i64 a = (k * step) >> 6, b = ((k + 1) * step) >> 6;
    u64 sum = 0;
    for (i64 i = a; i < b; ++i) sum += in[i];
    // With from > to the step is at least 64, so a box holds at least one point; the other branch
    // keeps a shorter step from dividing by zero.
    out[k] =
        b > a ? static_cast<u16>(sum / static_cast<u64>(b - a)) : in[std::min<i64>(a, from - 1)];
  }
}

// Position of output k in 1/128 input points when stretching.
inline i64 StretchPosition(i32 k, i32 from, i32 to) {
  // The last output lands exactly on the last input. From 3 to 5 points, output 1 is at 64,
  // halfway between points 0 and 1. A single output takes position 0, which avoids a division by
  // zero.
  return to > 1 ? static_cast<i64>(k) * 128 * (from - 1) / (to - 1) : 0;
}

// The exact shortcuts for the standard lengths; false for any other pair.
bool FixedPair(i32 from, i32 to, const u16* in, u16* out) {
  auto avg2 = [](u32 a, u32 b) { return static_cast<u16>((a + b) >> 1); };
  if ((from == 256 && to == 128) || (from == 512 && to == 256)) {
    for (i32 k = 0; k < to; ++k) out[k] = avg2(in[2 * k], in[2 * k + 1]);
    return true;
  }
  if (from == 512 && to == 128) {
    for (i32 k = 0; k < to; ++k)
      out[k] =
          static_cast<u16>((u32{in[4 * k]} + in[4 * k + 1] + in[4 * k + 2] + in[4 * k + 3]) >> 2);
    return true;
  }
  // The first point is written once more in front, and the last one closes the row, since 128
  // points have only 127 gaps: 1 + 127 * 2 + 1 = 256.
  if ((from == 128 && to == 256) || (from == 256 && to == 512)) {
    u16* o = out;
    *o++ = in[0];
    for (i32 i = 0; i < from - 1; ++i) {
      *o++ = in[i];
      *o++ = avg2(in[i], in[i + 1]);
    }
    *o++ = in[from - 1];
    return true;
  }
  // Three values for each of the 127 gaps, at 0, 1/3 and 2/3, plus one copy of the first point and
  // two of the last: 1 + 381 + 2 = 384.
  if (from == 128 && to == 384) {
    u16* o = out;
    *o++ = in[0];
    for (i32 i = 0; i < 127; ++i) {
      const u32 a = in[i], b = in[i + 1];
      *o++ = static_cast<u16>(a);
      *o++ = static_cast<u16>((2 * a + b) / 3);
      *o++ = static_cast<u16>((a + 2 * b) / 3);
    }
    *o++ = in[127];
    *o++ = in[127];
    return true;
  }
  // Four values per gap and two copies at either end: 2 + 127 * 4 + 2 = 512.
  if (from == 128 && to == 512) {
    u16* o = out;
    *o++ = in[0];
    *o++ = in[0];
    for (i32 i = 0; i < 127; ++i) {
      const u32 a = in[i], b = in[i + 1];
      *o++ = static_cast<u16>(a);
      *o++ = static_cast<u16>((3 * a + b) >> 2);
      *o++ = static_cast<u16>((a + b) >> 1);
      *o++ = static_cast<u16>((a + 3 * b) >> 2);
    }
    *o++ = in[127];
    *o++ = in[127];
    return true;
  }
  // Every two input points give three outputs. The loop stops at 127 groups because a group reads
  // the first point of the next one; the last pair is written separately.
  if (from == 256 && to == 384) {
    u16* o = out;
    for (i32 j = 0; j < 127; ++j) {
      const u32 a = in[2 * j], b = in[2 * j + 1], c = in[2 * j + 2];
      *o++ = static_cast<u16>(a);
      *o++ = static_cast<u16>((a + 2 * b) / 3);
      *o++ = static_cast<u16>((2 * b + c) / 3);
    }
    *o++ = in[254];
    *o++ = avg2(in[254], in[255]);
    *o++ = in[255];
    return true;
  }
  // Every four input points give three outputs, the second and third weighted 2:1 and 1:2. The
  // last group is copied without blending.
  if (from == 512 && to == 384) {
    u16* o = out;
    for (i32 j = 0; j < 127; ++j) {
      *o++ = in[4 * j];
      *o++ = static_cast<u16>((2 * u32{in[4 * j + 1]} + in[4 * j + 2]) / 3);
      *o++ = static_cast<u16>((u32{in[4 * j + 2]} + 2 * u32{in[4 * j + 3]}) / 3);
    }
    *o++ = in[508];
    *o++ = in[509];
    *o++ = in[510];
    return true;
  }
  if ((from == 128 || from == 256) && to == 400) {
    for (i32 k = 0; k < to; ++k) {
      // Since 400 is 16 * 25 and both lengths divide by 16, the position is exact. From 128,
      // output 3 has q = 24, so it is 1/25 of point 0 and 24/25 of point 1.
      const i32 q = k * from / 16;  // position in 25ths
      const i32 i = q / 25, f = q % 25;
      out[k] = i + 1 < from ? static_cast<u16>((u32{in[i]} * (25 - f) + u32{in[i + 1]} * f) / 25)
                            : in[from - 1];
    }
    return true;
  }
  if (from == 512 && to == 400) {
    // Takes single points without blending; the factor 511 / 399 puts the last output on the last
    // input.
    for (i32 k = 0; k < to; ++k) out[k] = in[k * 511 / 399];
    return true;
  }
  return false;
}

// Separable conversion with a row resampler and a vertical blend.
template <typename RowFn, typename BlendFn>
bool Separable(const u16* src, i32 sx, i32 sy, u16* dst, i32 n, RowFn resampleRow, BlendFn blend,
               const PlaneRowSink& rowDone) {
  std::vector<u16> bufA, bufB;
  // Both line buffers are obtained before any output is written, so a failure leaves dst untouched
  // and no row reported.
  try {
    bufA.resize(n);
    bufB.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  u16* a = bufA.data();
  u16* b = bufB.data();
  // The source row that each buffer holds, -1 for none. Source positions never go back as i grows,
  // so two buffers are enough and no source row is resampled twice.
  i32 rowInA = -1, rowInB = -1;
  for (i32 i = 0; i < n; ++i) {
    // The same formula serves shrinking: five rows to three use source rows 0, 2 and 4.
    const i64 p = StretchPosition(i, sy, n);
    const i32 j = static_cast<i32>(p >> 7), f = static_cast<i32>(p & 127);
    if (rowInA != j) {
      if (rowInB == j) {
        // Moving down one row makes the old lower row the upper one; swapping the pointers saves
        // resampling it again.
        std::swap(a, b);
        std::swap(rowInA, rowInB);
      } else {
        resampleRow(sx, n, src + static_cast<i64>(j) * sx, a);
        rowInA = j;
      }
    }
    // The last source row has no row below it and is blended with itself.
    const bool haveNext = j + 1 < sy;
    if (haveNext && rowInB != j + 1) {
      resampleRow(sx, n, src + static_cast<i64>(j + 1) * sx, b);
      rowInB = j + 1;
    }
    u16* out = dst + static_cast<i64>(i) * n;
    for (i32 c = 0; c < n; ++c) out[c] = blend(a[c], haveNext ? b[c] : a[c], f);
    if (rowDone) rowDone(i, out);
  }
  return true;
}

// Needs a square source with sx = 2 * n.
void Mean2x2(const u16* src, i32 sx, u16* dst, i32 n, const PlaneRowSink& rowDone) {
  for (i32 r = 0; r < n; ++r) {
    const u16* s0 = src + static_cast<i64>(2 * r) * sx;
    const u16* s1 = s0 + sx;
    u16* out = dst + static_cast<i64>(r) * n;
    for (i32 c = 0; c < n; ++c)
      out[c] = static_cast<u16>((u32{s0[2 * c]} + s0[2 * c + 1] + s1[2 * c] + s1[2 * c + 1]) >> 2);
    if (rowDone) rowDone(r, out);
  }
}

void Mean4x4(const u16* src, i32 sx, u16* dst, i32 n, const PlaneRowSink& rowDone) {
  for (i32 r = 0; r < n; ++r) {
    u16* out = dst + static_cast<i64>(r) * n;
    for (i32 c = 0; c < n; ++c) {
      // Sixteen values of at most 65535 fit easily in 32 bits.
      u32 sum = 0;
      for (i32 y = 0; y < 4; ++y) {
        const u16* s = src + static_cast<i64>(4 * r + y) * sx + 4 * c;
        sum += u32{s[0]} + s[1] + s[2] + s[3];
      }
      out[c] = static_cast<u16>(sum >> 4);
    }
    if (rowDone) rowDone(r, out);
  }
}

// Source points go to even rows and columns, the means to the odd ones between. With a = 10, b =
// 20 and below them d = 30, e = 40, the four outputs are 10, 15 and 20, 25. At the right and
// bottom edges the missing neighbour is replaced by the edge point.
void Enlarge2(const u16* src, i32 s, u16* dst, i32 n, const PlaneRowSink& rowDone) {
  for (i32 r = 0; r < s; ++r) {
    const u16* row = src + static_cast<i64>(r) * s;
    const u16* next = r + 1 < s ? row + s : row;
    u16* o0 = dst + static_cast<i64>(2 * r) * n;
    u16* o1 = o0 + n;
    for (i32 c = 0; c < s; ++c) {
      const u32 a = row[c], d = next[c];
      o0[2 * c] = static_cast<u16>(a);
      o1[2 * c] = static_cast<u16>((a + d) >> 1);
      if (c + 1 < s) {
        const u32 b = row[c + 1], e = next[c + 1];
        o0[2 * c + 1] = static_cast<u16>((a + b) >> 1);
        o1[2 * c + 1] = static_cast<u16>((a + b + d + e) >> 2);
      } else {
        o0[2 * c + 1] = static_cast<u16>(a);
        o1[2 * c + 1] = static_cast<u16>((a + d) >> 1);
      }
    }
    // Both rows are filled in the same pass, so they are reported only after the column loop, in
    // order.
    if (rowDone) {
      rowDone(2 * r, o0);
      rowDone(2 * r + 1, o1);
    }
  }
}

void Enlarge4(const u16* src, i32 s, u16* dst, i32 n, const PlaneRowSink& rowDone) {
  for (i32 r = 0; r < s; ++r) {
    const u16* row = src + static_cast<i64>(r) * s;
    const u16* next = r + 1 < s ? row + s : row;
    u16* o[4];
    for (i32 k = 0; k < 4; ++k) o[k] = dst + static_cast<i64>(4 * r + k) * n;
    for (i32 c = 0; c < s; ++c) {
      const u32 a = row[c], d = next[c];
      if (c + 1 < s) {
        const u32 b = row[c + 1], e = next[c + 1];
        // t runs along this source row and u along the next; the four output rows then blend t
        // towards u by quarters. With a = 0, b = 40, d = 80, e = 120, t is 0, 10, 20, 30 and u is
        // 80, 90, 100, 110, so the second output row starts 20, 30, 40, 50.
        const u32 t[4] = {a, (3 * a + b) >> 2, (a + b) >> 1, (a + 3 * b) >> 2};
        const u32 u[4] = {d, (3 * d + e) >> 2, (d + e) >> 1, (d + 3 * e) >> 2};
        for (i32 k = 0; k < 4; ++k) {
          o[0][4 * c + k] = static_cast<u16>(t[k]);
          o[1][4 * c + k] = static_cast<u16>((3 * t[k] + u[k]) >> 2);
          o[2][4 * c + k] = static_cast<u16>((t[k] + u[k]) >> 1);
          o[3][4 * c + k] = static_cast<u16>((t[k] + 3 * u[k]) >> 2);
        }
      } else {
        // The last column has nothing to its right, so each output row repeats its vertical blend
        // four times.
        const u16 v[4] = {static_cast<u16>(a), static_cast<u16>((3 * a + d) >> 2),
                          static_cast<u16>((a + d) >> 1), static_cast<u16>((a + 3 * d) >> 2)};
        for (i32 k = 0; k < 4; ++k) std::fill(o[k] + 4 * c, o[k] + 4 * c + 4, v[k]);
      }
    }
    if (rowDone)
      for (i32 k = 0; k < 4; ++k) rowDone(4 * r + k, o[k]);
  }
}

}  // namespace

void ResampleImageData(i32 from, i32 to, const u16* in, u16* out) {
  if (from < 1 || to < 1) return;
  if (from == to) {
    // With equal lengths the two rows may overlap. Stretching must have separate rows, as it
    // writes ahead of input still to be read.
    std::memmove(out, in, sizeof(u16) * from);
    return;
  }
  // Must come before the general methods, because the standard pairs include both shrinking and
  // stretching.
  if (FixedPair(from, to, in, out)) return;
  if (from > to) {
    BoxMean(from, to, in, out);
    return;
  }
  for (i32 k = 0; k < to; ++k) {
    const i64 p = StretchPosition(k, from, to);
    const i32 i = static_cast<i32>(p >> 7), f = static_cast<i32>(p & 127);
    const u32 next = i + 1 < from ? in[i + 1] : in[i];
    out[k] = static_cast<u16>((u32{in[i]} * (127 - f) + next * f) >> 7);
  }
}

void ResampleLine(i32 from, i32 to, const u16* in, u16* out) {
  if (from < 1 || to < 1) return;
  if (from == to) {
    std::memmove(out, in, sizeof(u16) * from);
    return;
  }
  if (from > to) {
    BoxMean(from, to, in, out);
    return;
  }
  for (i32 k = 0; k < to; ++k) {
    const i64 p = StretchPosition(k, from, to);
    const i32 i = static_cast<i32>(p >> 7), f = static_cast<i32>(p & 127);
    const u16 a = in[i];
    const u16 b = i + 1 < from ? in[i + 1] : a;
    // One mark in the pair is enough to prevent blending: a = 5000, b = 20000 and f = 64 give
    // 20000, not a value between.
    if (a > kMarkLimit && b > kMarkLimit)
      out[k] = static_cast<u16>((u32{a} * (127 - f) + u32{b} * f) >> 7);
    else
      out[k] = f >= 64 ? b : a;
  }
}

// Works on the full nx x ny plane; the view's rectangle is not used.
bool ResamplePlane(ImageView plane, u16* dst, i32 n, const PlaneRowSink& rowDone) {
  const u16* src = plane.pixels;
  const i32 sx = plane.nx, sy = plane.ny;
  if (sx < 1 || sy < 1 || n < 1) return false;
  if (sx == sy) {
    if ((sx == 256 && n == 128) || (sx == 512 && n == 256)) {
      Mean2x2(src, sx, dst, n, rowDone);
      return true;
    }
    if (sx == 512 && n == 128) {
      Mean4x4(src, sx, dst, n, rowDone);
      return true;
    }
    if ((sx == 256 && n == 512) || (sx == 128 && n == 256)) {
      Enlarge2(src, sx, dst, n, rowDone);
      return true;
    }
    if (sx == 128 && n == 512) {
      Enlarge4(src, sx, dst, n, rowDone);
      return true;
    }
  }
  auto blend = [](u16 a, u16 b, i32 f) {
    return static_cast<u16>((u32{a} * (127 - f) + u32{b} * f) >> 7);
  };
  // Rows can still meet a fixed shortcut here: a 512 x 256 plane converted to 256 averages pairs
  // along each row.
  return Separable(src, sx, sy, dst, n, ResampleImageData, blend, rowDone);
}

bool ResamplePlaneRC(ImageView plane, u16* dst, i32 n, const PlaneRowSink& rowDone) {
  const u16* src = plane.pixels;
  const i32 sx = plane.nx, sy = plane.ny;
  if (sx < 1 || sy < 1 || n < 1) return false;
  auto blend = [](u16 a, u16 b, i32 f) -> u16 {
    if (a > kMarkLimit && b >= kMarkLimit)
      return static_cast<u16>((u32{a} * (127 - f) + u32{b} * f) >> 7);
    // Splits at the same point as ResampleLine: fractions up to 63 take the upper row, larger ones
    // the lower.
    return f <= 63 ? a : b;
  };
  return Separable(src, sx, sy, dst, n, ResampleLine, blend, rowDone);
}

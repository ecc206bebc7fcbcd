/*
 * Computes roughness figures from plain arrays: for a profile, for a rectangle of raw pixels, and
 * the surface area and histogram of such pixels. Both roughness calculations take the mean and
 * range in a first pass, the deviations from that mean in a second, and then search for five peaks
 * and five valleys. One search serves both, because multiplying by a sign of -1 turns the lowest
 * value into the highest. Nothing is kept between calls. The rectangle of an area must lie in its
 * plane, whereas the histogram clamps its own bounds.
 */
#include "proc/imaging/roughness.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "proc/imaging/profile_areas.h"

namespace {

constexpr f32 kFloatMax = 3.4028235e38f;
constexpr i32 kSlots = 5;

// The five best extrema of one sign, best first, and how many were found.
struct ProfileSlots {
  // The slots are not sorted: a new value overwrites the worst one, so they are to be read as a
  // set.
  f32 value[kSlots];
  i32 found = 0;
};

// One pass of the profile's ten-point height: the five highest (sign +1)
// or lowest (sign -1) samples that are extrema of a window of `half`
// samples either side; a run of equal samples counts once.
ProfileSlots ProfileExtrema(const f32* z, i32 n, i32 half, i32 sign) {
  ProfileSlots s;
  // Every slot starts at the worst value for its sign, so real samples replace it first.
  std::fill(std::begin(s.value), std::end(s.value), -kFloatMax * static_cast<f32>(sign));
  for (i32 i = 0; i < n; ++i) {
    // The window is cut at the ends of the profile: sample 2 with a half of 10 looks back only 2.
    const i32 right = std::min(half, n - i - 1), left = std::min(half, i);
    if (!IsExtremum(sign, z + i, left, right)) continue;
    i32 worst = 0;
    for (i32 k = 1; k < kSlots; ++k)
      if (sign * s.value[k] < sign * s.value[worst]) worst = k;
    if (sign * z[i] > sign * s.value[worst]) s.value[worst] = z[i];
    // Counted even when the value displaced nothing, so seven peaks give 7. The loop below then
    // steps over equal samples, so 3, 7, 7, 7, 2 has one peak.
    ++s.found;
    while (i + 1 < n && z[i + 1] == z[i]) ++i;
  }
  return s;
}

// Tries ever narrower windows until five peaks and five valleys turn up: for 512 samples the
// halves are 256, 128 and 85. A flat profile is one single run, never reaches five and gives 0.
f32 ProfileTenPointHeight(const f32* z, i32 n, f32 mean) {
  for (i32 divisor = 1; divisor <= 3; ++divisor) {
    const i32 half = (n / divisor) / 2;
    const ProfileSlots peaks = ProfileExtrema(z, n, half, 1);
    const ProfileSlots valleys = ProfileExtrema(z, n, half, -1);
    if (peaks.found < kSlots || valleys.found < kSlots) continue;
    f32 sum = 0;
    for (i32 k = 0; k < kSlots; ++k)
      sum += std::fabs(peaks.value[k] - mean) + std::fabs(valleys.value[k] - mean);
    const f32 result = sum / kSlots;
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace

// The caller must make sure that `left` samples lie before z and `right` after it. Equal
// neighbours do not disqualify a sample.
bool IsExtremum(i32 sign, const f32* z, i32 left, i32 right) {
  const f32 v = sign * z[0];
  for (i32 k = -left; k <= right; ++k)
    if (v < sign * z[k]) return false;
  return true;
}

ProfileRoughness CalcProfileRoughness(const f32* x, const f32* z, i32 n, f32 a, f32 b) {
  ProfileRoughness r;
  // Must come before z[0] is read below.
  if (n < 1) return r;
  f32 sum = 0, lo = z[0], hi = z[0];
  for (i32 i = 0; i < n; ++i) {
    sum += z[i];
    lo = std::min(lo, z[i]);
    hi = std::max(hi, z[i]);
  }
  const f32 mean = sum / static_cast<f32>(n);
  // A second pass, since the deviations need the finished mean.
  f32 absSum = 0, squares = 0;
  for (i32 i = 0; i < n; ++i) {
    const f32 d = z[i] - mean;
    absSum += std::fabs(d);
    squares += d * d;
  }
  r.ra = absSum / static_cast<f32>(n);
  // Divides by n, while the standard deviation of an area divides by one less than its count.
  r.rq = std::sqrt(squares / static_cast<f32>(n));
  r.rz = hi - lo;
  // The length of the curve through the samples, with x and z taken as given, so it is meaningful
  // only if they share a unit.
  for (i32 i = 1; i < n; ++i) r.length += std::hypot(x[i] - x[i - 1], z[i] - z[i - 1]);
  ProfileAreas(x, z, n, a, b, &r.above, &r.below);
  r.rzjis = ProfileTenPointHeight(z, n, mean);
  return r;
}

namespace {

// The five best extrema of one sign over the area, best first, with their
// positions; `filled` counts the slots that hold one.
struct AreaSlots {
  // Has no default because the start value depends on the sign; AreaExtrema fills it in.
  i32 value[kSlots];
  i32 x[kSlots] = {}, y[kSlots] = {};
  i32 filled = 0;
};

// For every pixel of the area, the largest (sign +1) or smallest (sign -1)
// value of its square window of `half` pixels either side, clipped to the
// plane; row by row as the area's.
std::vector<i32> WindowExtremes(ImageView v, i32 half, i32 sign) {
  // The results keep the sign: with sign -1 a window whose minimum is 300 yields -300, so callers
  // must compare them with sign x value.
  const ImageRect a = v.rect;
  const i32 w = a.right - a.left + 1, h = a.bottom - a.top + 1;
  const i32 top = std::max(0, a.top - half), bottom = std::min(v.ny - 1, a.bottom + half);
  // Along the rows first, for every row the windows reach.
  std::vector<i32> rows(std::size_t(bottom - top + 1) * w);
  for (i32 r = top; r <= bottom; ++r) {
    const u16* row = v.Row(r);
    i32* out = rows.data() + std::size_t(r - top) * w;
    for (i32 c = a.left; c <= a.right; ++c) {
      // Clipped to the plane, not to the area, so a higher pixel just outside the area can rule
      // out one on its edge.
      const i32 c0 = std::max(0, c - half), c1 = std::min(v.nx - 1, c + half);
      i32 best = sign * row[c0];
      for (i32 k = c0 + 1; k <= c1; ++k) best = std::max(best, sign * row[k]);
      out[c - a.left] = best;
    }
  }
  // Then down the columns: the best of the row results is the best of the whole square, without
  // visiting each of its pixels for every centre.
  std::vector<i32> result(std::size_t(w) * h);
  for (i32 r = a.top; r <= a.bottom; ++r) {
    const i32 r0 = std::max(top, r - half), r1 = std::min(bottom, r + half);
    i32* out = result.data() + std::size_t(r - a.top) * w;
    std::copy_n(rows.data() + std::size_t(r0 - top) * w, w, out);
    for (i32 k = r0 + 1; k <= r1; ++k) {
      const i32* in = rows.data() + std::size_t(k - top) * w;
      for (i32 c = 0; c < w; ++c) out[c] = std::max(out[c], in[c]);
    }
  }
  return result;
}

AreaSlots AreaExtrema(ImageView v, i32 sign, const AreaProgress& progress, i32 percentBase) {
  const ImageRect a = v.rect;
  // A plane 512 wide gives a window of 16 and a half of 8. Below 64 the half is 0, and every pixel
  // is its own extremum.
  const i32 window = v.nx / 32, half = window / 2;
  AreaSlots s;
  // Both start values lie just outside the 16-bit range, so even a peak of 0 or a valley of 65535
  // beats them.
  std::fill(std::begin(s.value), std::end(s.value), sign > 0 ? -1 : 65536);
  const std::vector<i32> extremes = WindowExtremes(v, half, sign);
  const i32 w = a.right - a.left + 1, rows = a.bottom - a.top + 1;
  for (i32 r = a.top; r <= a.bottom; ++r) {
    // Each pass covers 50 percent, shifted by its base.
    if (progress) progress((r - a.top) * 50 / rows + percentBase);
    const u16* row = v.Row(r);
    const i32* ext = extremes.data() + std::size_t(r - a.top) * w;
    for (i32 c = a.left; c <= a.right; ++c) {
      const i32 value = row[c];
      if (sign * value != ext[c - a.left]) continue;
      // The slots run from best to worst, so an equal value nearby is met before any slot the new
      // one could take. An equal value farther away goes in behind it.
      for (i32 k = 0; k < kSlots; ++k) {
        // The same value near a kept one is the same peak.
        if (s.value[k] == value && std::abs(s.x[k] - c) <= half && std::abs(s.y[k] - r) <= half)
          break;
        if (sign * s.value[k] < sign * value) {
          // Shifted from the end so that nothing is overwritten before it has moved: 80 put into
          // 90, 70, 60, 50, 40 gives 90, 80, 70, 60, 50.
          for (i32 m = kSlots - 1; m > k; --m) {
            s.value[m] = s.value[m - 1];
            s.x[m] = s.x[m - 1];
            s.y[m] = s.y[m - 1];
          }
          s.value[k] = value;
          s.x[k] = c;
          s.y[k] = r;
          s.filled = std::min(kSlots, s.filled + 1);
          break;
        }
      }
    }
  }
  return s;
}

}  // namespace

AreaRoughnessRaw AreaRoughnessPixels(ImageView v, bool withRzjis, const AreaProgress& progress) {
  AreaRoughnessRaw out;
  const ImageRect a = v.rect;
  if (v.Empty() || a.right < a.left || a.bottom < a.top) return out;
  const f64 count = f64(a.right - a.left + 1) * f64(a.bottom - a.top + 1);
  f64 sum = 0;
  u16 lo = 65535, hi = 0;
  for (i32 r = a.top; r <= a.bottom; ++r) {
    const u16* row = v.Row(r);
    for (i32 c = a.left; c <= a.right; ++c) {
      sum += row[c];
      lo = std::min(lo, row[c]);
      hi = std::max(hi, row[c]);
    }
  }
  out.mean = sum / count;
  out.min = lo;
  out.max = hi;
  f64 squares = 0, absSum = 0;
  // The mean cut to a whole raw value, 100.7 to 100. `ra` and the ten-point height use it, the
  // standard deviation the exact mean.
  const i32 m = static_cast<i32>(std::clamp(out.mean, 0.0, 65535.0));
  for (i32 r = a.top; r <= a.bottom; ++r) {
    const u16* row = v.Row(r);
    for (i32 c = a.left; c <= a.right; ++c) {
      const f64 d = row[c] - out.mean;
      squares += d * d;
      absSum += std::abs(row[c] - m);
    }
  }
  // A single pixel has no spread.
  const f64 variance = count > 1 ? squares / (count - 1) : 0.0;
  out.sd = variance > 0 ? std::sqrt(variance) : 0.0;
  out.ra = absSum / count;
  if (!withRzjis) return out;
  const AreaSlots peaks = AreaExtrema(v, 1, progress, 0);
  const AreaSlots valleys = AreaExtrema(v, -1, progress, 50);
  // Peak distances adding up to 500 and valley distances to -300 give (500 + 300) / 5 = 160. With
  // too few of either the height stays 0, but the positions found are still passed on.
  if (peaks.filled >= kSlots && valleys.filled >= kSlots) {
    i64 up = 0, down = 0;
    for (i32 k = 0; k < kSlots; ++k) {
      up += peaks.value[k] - m;
      down += valleys.value[k] - m;
    }
    out.rzjis = static_cast<f64>(std::llabs(up) + std::llabs(down)) / kSlots;
  }
  // Pixels become 256ths of the plane: column 128 of 512 gives 64. Unfilled entries keep kNoPeak.
  for (i32 k = 0; k < peaks.filled; ++k)
    out.peaks[k] = {static_cast<u16>((peaks.x[k] << 8) / v.nx),
                    static_cast<u16>((peaks.y[k] << 8) / v.ny)};
  for (i32 k = 0; k < valleys.filled; ++k)
    out.peaks[kSlots + k] = {static_cast<u16>((valleys.x[k] << 8) / v.nx),
                             static_cast<u16>((valleys.y[k] << 8) / v.ny)};
  return out;
}

f64 SurfaceAreaPixels(ImageView v, f64 dx, f64 dy, const f64* height) {
  const ImageRect a = v.rect;
  f64 sum = 0;
  // Each root below is twice the area of a triangle, which the final halving corrects. A flat cell
  // with dx 2 and dy 3 gives 6 + 6, halved to 6.
  const f64 dxdy2 = (dx * dy) * (dx * dy);
  // Starts one row and one column in, as each cell looks back; a single row or column gives 0.
  for (i32 r = a.top + 1; r <= a.bottom; ++r) {
    const u16* above = v.Row(r - 1);
    const u16* row = v.Row(r);
    for (i32 c = a.left + 1; c <= a.right; ++c) {
      const f64 z00 = height[above[c - 1]], z10 = height[above[c]];
      const f64 z01 = height[row[c - 1]], z11 = height[row[c]];
      const f64 t1 =
          ((z10 - z00) * dy) * ((z10 - z00) * dy) + ((z11 - z10) * dx) * ((z11 - z10) * dx) + dxdy2;
      const f64 t2 =
          ((z11 - z01) * dy) * ((z11 - z01) * dy) + ((z01 - z00) * dx) * ((z01 - z00) * dx) + dxdy2;
      sum += std::sqrt(t1) + std::sqrt(t2);
    }
  }
  return sum / 2;
}

void BearingRatio(const f32* histogram, i32 bins, f32* bearing) {
  f64 total = 0;
  for (i32 k = 0; k < bins; ++k) total += histogram[k];
  f64 below = 0;
  for (i32 k = 0; k < bins; ++k) {
    // Bin k is added to `below` only afterwards, so it does not count as below itself: 1, 1, 2
    // gives 1, 0.75, 0.5.
    bearing[k] = total > 0 ? static_cast<f32>(1.0 - below / total) : 0.0f;
    below += histogram[k];
  }
}

void HistogramBearingPixels(ImageView plane, i32 x0, i32 y0, i32 x1, i32 y1, f32* histogram,
                            f32* bearing, i32 bins) {
  // Cleared ahead of the early return, so the caller gets zeros from it.
  std::fill_n(histogram, bins, 0.0f);
  std::fill_n(bearing, bins, 0.0f);
  // The upper bounds are exclusive, so nx and ny themselves are allowed.
  x0 = std::clamp(x0, 0, plane.nx);
  x1 = std::clamp(x1, 0, plane.nx);
  y0 = std::clamp(y0, 0, plane.ny);
  y1 = std::clamp(y1, 0, plane.ny);
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (bins < 1 || plane.Empty() || (x0 == x1 && y0 == y1)) return;
  // Counted in integers because a float stops growing by ones at 16777216.
  std::vector<u32> counts(std::size_t(bins), 0);
  for (i32 r = y0; r < y1; ++r) {
    const u16* row = plane.Row(r);
    // Dividing last keeps the precision: with 256 bins, 32768 goes to bin 127 and 65535 to bin
    // 255, the last one.
    for (i32 c = x0; c < x1; ++c) ++counts[std::size_t(row[c]) * (bins - 1) / 65535];
  }
  for (i32 k = 0; k < bins; ++k) histogram[k] = static_cast<f32>(counts[k]);
  BearingRatio(histogram, bins, bearing);
}

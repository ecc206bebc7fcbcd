/*
 * Samples a plane along a line, averaging across the line's width, and turns such a profile into a
 * histogram. The histogram path chains the parts: the line is sampled at a count that follows its
 * length, resampled to the count asked for, counted into bins, and the bearing curve is made from
 * the finished counts.
 */
#include "proc/imaging/profile_line.h"

#include <algorithm>
#include <cmath>

#include "proc/imaging/roughness.h"

namespace {

constexpr i32 kMinSamples = 10;

// The bilinear value at (x, y), whose whole part lies in the plane; the
// neighbour column and row are clamped to the plane.
f64 Bilinear(ImageView p, f64 x, f64 y, i32 ix, i32 iy) {
  const f64 fx = x - ix, fy = y - iy;
  // In the last column or row the neighbour is the pixel itself, so nothing outside the plane is
  // read.
  const i32 jx = std::min(ix + 1, p.nx - 1), jy = std::min(iy + 1, p.ny - 1);
  const u16* r0 = p.Row(iy);
  const u16* r1 = p.Row(jy);
  return (1 - fx) * (1 - fy) * r0[ix] + fx * (1 - fy) * r0[jx] + (1 - fx) * fy * r1[ix] +
         fx * fy * r1[jx];
}

}  // namespace

LineSamples SampleProfileLine(ImageView plane, f64 x0, f64 y0, f64 x1, f64 y1, i32 width) {
  LineSamples s;
  const f64 angle = std::atan2(y1 - y0, x1 - x0);
  s.length = std::hypot(x1 - x0, y1 - y0);
  const i32 whole = static_cast<i32>(s.length);
  // A length of 7.6 gives 10 samples 7.6 / 9 = 0.84 apart, with the last on the end point; 25.7
  // gives 25 samples at distances 0 to 24.
  const i32 m = whole < kMinSamples ? kMinSamples : whole;
  // A line shorter than the least number of samples is sampled along its
  // own length, more densely; a longer one one pixel apart.
  const f64 spacing = whole < kMinSamples ? s.length / (m - 1) : 1.0;
  const f64 cs = std::cos(angle), sn = std::sin(angle);
  const i32 half = std::abs(width) / 2;
  s.z.assign(std::size_t(m), 0.0f);
  // The samples are already zero here, so an empty plane still gives a profile of the usual size.
  if (plane.Empty()) return s;
  for (i32 i = 0; i < m; ++i) {
    const f64 t = i * spacing;
    f64 sum = 0;
    i32 taken = 0;
    for (i32 k = -half; k <= half; ++k) {
      // Steps t along the line and k at right angles to it; a width of 5 takes k from -2 to 2.
      const f64 x = x0 + t * cs - k * sn, y = y0 + t * sn + k * cs;
      // Rounding down, not toward zero, puts -0.3 at -1, so the test below leaves it out.
      const f64 fx = std::floor(x), fy = std::floor(y);
      if (fx < 0 || fy < 0 || fx >= plane.nx || fy >= plane.ny) continue;
      sum += Bilinear(plane, x, y, static_cast<i32>(fx), static_cast<i32>(fy));
      ++taken;
    }
    // Divides by the points found inside the plane, so a strip partly over the edge isn't
    // darkened.
    s.z[std::size_t(i)] = taken > 0 ? static_cast<f32>(sum / taken) : 0.0f;
  }
  return s;
}

void ResampleProfile(const std::vector<f32>& a, f32* out, i32 n) {
  const i32 m = static_cast<i32>(a.size());
  if (m == 0) {
    std::fill_n(out, n, 0.0f);
    return;
  }
  for (i32 j = 0; j < n; ++j) {
    // With 10 samples and n = 4, t is 0, 2.5, 5 and 7.5, so the second output lies midway between
    // samples 2 and 3. From the last sample on there is no right neighbour, and its value is used
    // as it is.
    const f64 t = static_cast<f64>(m) * j / n;
    const i32 k = static_cast<i32>(t);
    const f64 f = t - k;
    out[j] = k < m - 1 ? static_cast<f32>((1 - f) * a[std::size_t(k)] + f * a[std::size_t(k) + 1])
                       : a[std::size_t(m) - 1];
  }
}

void ProfileHistogramPixels(ImageView plane, i32 x0, i32 y0, i32 x1, i32 y1, i32 width,
                            f32* histogram, f32* bearing, i32 samples, i32 bins) {
  // Cleared before the argument test, so a line of no length leaves zeros and not old counts.
  std::fill_n(histogram, bins, 0.0f);
  std::fill_n(bearing, bins, 0.0f);
  if ((x0 == x1 && y0 == y1) || bins < 1 || samples < 1) return;
  const LineSamples line = SampleProfileLine(plane, x0, y0, x1, y1, width);
  std::vector<f32> values(static_cast<std::size_t>(samples));
  ResampleProfile(line.z, values.data(), samples);
  for (const f32 v : values) {
    // Level 65535 falls in the last bin; with 256 bins, 32768 falls in bin 127.
    const i32 bin = static_cast<i32>(v / 65535.0f * static_cast<f32>(bins - 1));
    ++histogram[std::clamp(bin, 0, bins - 1)];
  }
  BearingRatio(histogram, bins, bearing);
}

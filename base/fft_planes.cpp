/*
 * Turns image pixels into complex values and complex data back into 16-bit pictures. The two
 * display kernels each make two passes: the first stores one double per value, from which the
 * finite range is taken, and the second stretches that range over 0..65535. Nothing is kept
 * between calls.
 */
#include "base/fft_planes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The smallest and largest of the finite values of `v`; false when there is
// none.
bool FiniteRange(const std::vector<f64>& v, f64* mn, f64* mx) {
  bool any = false;
  for (f64 x : v) {
    if (!std::isfinite(x)) continue;
    if (!any || x < *mn) *mn = x;
    if (!any || x > *mx) *mx = x;
    any = true;
  }
  return any;
}

// trunc(value) within the pixel range; the largest value pinned to the top,
// which the division by its own logarithm or range may miss by a rounding.
u16 Pixel(f64 value, bool largest) {
  if (largest) return 65535;
  return static_cast<u16>(std::clamp(value, 0.0, 65535.0));
}

}  // namespace

void PutImageIntoComplexFormat(ImageView image, ComplexPlane out) {
  const std::size_t n = image.Count();
  for (std::size_t k = 0; k < n; ++k) {
    out.pixels[2 * k] = std::ldexp(static_cast<f32>(image.pixels[k]), -6);
    out.pixels[2 * k + 1] = 0.0f;
  }
}

void PutFFTIntoImageFormat(ConstComplexPlane spectrum, PixelPlane out) {
  const i32 nx = spectrum.nx, ny = spectrum.ny;
  const std::size_t n = spectrum.Count();
  const f32* v = spectrum.pixels;
  std::vector<f64> power(n);
  for (std::size_t k = 0; k < n; ++k) {
    const f64 re = v[2 * k], im = v[2 * k + 1];
    power[k] = re * re + im * im;
  }
  f64 mn = 0, mx = 0;
  const bool any = FiniteRange(power, &mn, &mx);
  // Powers 3 and 10 give o = 2 and a range of ln 8, so 3 maps to ln 1 = 0 and 10 to the top.
  const f64 o = mn - 1.0;
  const f64 range = any ? std::log(mx - o) : 0.0;
  const f64 scale = range > 0.0 ? 65535.0 / range : 0.0;
  for (i32 r = 0; r < ny; ++r) {
    u16* row = out.Row((r + ny / 2) % ny);
    for (i32 c = 0; c < nx; ++c) {
      const f64 m = power[static_cast<std::size_t>(r) * nx + c];
      const bool shown = scale > 0.0 && std::isfinite(m);
      // The finite test comes first because clamp passes a NaN through, and converting that to u16
      // is undefined.
      row[(c + nx / 2) % nx] = shown ? Pixel(std::log(m - o) * scale, m == mx) : 0;
    }
  }
}

void PutInverseFFTIntoImage(ConstComplexPlane data, PixelPlane out) {
  const std::size_t n = data.Count();
  std::vector<f64> magnitude(n);
  for (std::size_t k = 0; k < n; ++k)
    magnitude[k] =
        std::hypot(static_cast<f64>(data.pixels[2 * k]), static_cast<f64>(data.pixels[2 * k + 1]));
  f64 mn = 0, mx = 0;
  const bool any = FiniteRange(magnitude, &mn, &mx);
  // Equal extremes would divide by zero, so they leave the scale at 0. Magnitudes 2, 4 and 6 give
  // 16383.75, and 4 becomes 32767.5, cut to 32767.
  const f64 scale = any && mx > mn ? 65535.0 / (mx - mn) : 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const f64 m = magnitude[k];
    out.pixels[k] = scale > 0.0 && std::isfinite(m) ? Pixel((m - mn) * scale, m == mx) : 0;
  }
}

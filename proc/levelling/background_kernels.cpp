/*
 * Computes backgrounds by row minimum, row mean, fitted polynomial or plane and subtracts them
 * from 16-bit pixels. Each kernel first derives what it needs for its rows, columns or plane, then
 * hands a small function to Subtract, which visits the pixels, stores the 32-bit results and
 * gathers their ranges. Differences can be negative, so they are not pixels yet; the caller
 * stretches them using those ranges. The view must have at least one row and one column, because
 * the means and slopes divide by its size.
 */
#include "proc/levelling/background_kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "base/errors.h"
#include "base/linear_solve.h"
#include "proc/imaging/fit_kernels.h"

namespace {

// Walks every pixel: `background(i, j, v, &bg, &d)` gives pixel (i, j) of
// value v its background and difference, which land in the output with
// their ranges.
template <typename Background>
void Subtract(ImageView source, SubtractionOutput* out, Background background) {
  // The ranges start inside out so that the first pixel sets both ends. Without a background
  // buffer the background range stays that way and must not be used.
  WorkRange d{std::numeric_limits<i32>::max(), std::numeric_limits<i32>::min()};
  WorkRange b = d;
  for (i32 j = 0; j < source.ny; ++j) {
    const u16* row = source.Row(j);
    for (i32 i = 0; i < source.nx; ++i) {
      i32 bg = 0, diff = 0;
      background(i, j, row[i], &bg, &diff);
      // The output is packed with nx values per row, whatever the spacing of the source rows,
      // which are reached through Row.
      const std::size_t k = std::size_t(j) * source.nx + i;
      out->difference[k] = diff;
      d.low = std::min(d.low, diff);
      d.high = std::max(d.high, diff);
      if (out->background) {
        out->background[k] = bg;
        b.low = std::min(b.low, bg);
        b.high = std::max(b.high, bg);
      }
    }
  }
  out->differenceRange = d;
  out->backgroundRange = b;
}

f64 Polynomial(const std::vector<f64>& c, f64 x) {
  f64 sum = 0.0;
  // Works from the highest coefficient down, with c[0] as the constant term. For c = {1, 2, 3} and
  // x = 2 the sum goes 3, 8, 17. The test before the decrement ends the loop although n is
  // unsigned.
  for (std::size_t n = c.size(); n-- > 0;) sum = sum * x + c[n];
  return sum;
}

// The line polynomial of a background along one axis: the means (one per
// row or column) fitted by their index. False when out of memory (reported).
bool FitMeans(const std::vector<f64>& means, i16 degree, std::vector<f64>* coefficients) {
  std::vector<f64> index;
  try {
    index.resize(means.size());
    // A polynomial of degree n has n + 1 coefficients, so degree must not be negative.
    coefficients->assign(std::size_t(degree) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return false;
  }
  // The fit runs over plain indices 0, 1, 2 and so on, so the coefficients hold only when
  // evaluated at a row or column index, as both callers do.
  for (std::size_t n = 0; n < index.size(); ++n) index[n] = f64(n);
  FitPoly(index.data(), means.data(), static_cast<i32>(means.size()), degree, coefficients->data());
  return true;
}

}  // namespace

void SubtractRowMinimum(ImageView source, SubtractionOutput* out) {
  std::vector<u16> rowMin(static_cast<std::size_t>(source.ny));
  for (i32 j = 0; j < source.ny; ++j)
    ViewMinMax(source.WithRect({0, j, source.nx - 1, j}), &rowMin[j], nullptr);
  Subtract(source, out, [&](i32, i32 j, u16 v, i32* bg, i32* d) {
    *bg = rowMin[j];
    *d = i32(v) - *bg;
  });
}

void SubtractRowMean(ImageView source, bool useRange, u16 low, u16 high, SubtractionOutput* out) {
  std::vector<i32> mean(static_cast<std::size_t>(source.ny));
  for (i32 j = 0; j < source.ny; ++j) {
    const u16* row = source.Row(j);
    i64 all = 0, inside = 0, count = 0;
    for (i32 i = 0; i < source.nx; ++i) {
      all += row[i];
      if (row[i] >= low && row[i] <= high) {
        inside += row[i];
        ++count;
      }
    }
    // A row with no pixel inside the limits falls back to its full mean, which also avoids
    // dividing by zero. For 10, 20, 90 with limits 0 to 50 the mean is 30 / 2 = 15 and the
    // differences are -5, 5 and 75.
    mean[j] = static_cast<i32>(useRange && count > 0 ? inside / count : all / source.nx);
  }
  Subtract(source, out, [&](i32, i32 j, u16 v, i32* bg, i32* d) {
    *bg = mean[j];
    *d = i32(v) - *bg;
  });
}

bool SubtractPolynomialY(ImageView source, i16 degree, SubtractionOutput* out) {
  const i32 nx = source.nx, ny = source.ny;
  std::vector<f64> means, c;
  try {
    means.resize(std::size_t(ny));
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return false;
  }
  for (i32 j = 0; j < ny; ++j) {
    f64 sum = 0.0;
    for (i32 i = 0; i < nx; ++i) sum += source.Row(j)[i];
    means[j] = sum / nx;
  }
  if (!FitMeans(means, degree, &c)) return false;
  std::vector<i32> rowBackground(static_cast<std::size_t>(ny));
  // The background is made whole once per row, before subtracting, so background plus difference
  // gives back the source pixel exactly.
  for (i32 j = 0; j < ny; ++j) rowBackground[j] = TruncateToI32(Polynomial(c, j));
  Subtract(source, out, [&](i32, i32 j, u16 v, i32* bg, i32* d) {
    *bg = rowBackground[j];
    *d = i32(v) - *bg;
  });
  return true;
}

bool SubtractPolynomialX(ImageView source, i16 degree, SubtractionOutput* out) {
  const i32 nx = source.nx, ny = source.ny;
  std::vector<f64> means, c, fitted;
  try {
    means.assign(std::size_t(nx), 0.0);
    fitted.resize(std::size_t(nx));
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return false;
  }
  // Column sums are built up row by row, so the pixels are read in memory order; the division by
  // ny follows once all rows are in.
  for (i32 j = 0; j < ny; ++j)
    for (i32 i = 0; i < nx; ++i) means[i] += source.Row(j)[i];
  for (f64& m : means) m /= ny;
  if (!FitMeans(means, degree, &c)) return false;
  // The fit is kept unrounded here. Background and difference are converted separately from it, so
  // unlike the Y form their sum can differ from the pixel by one.
  for (i32 i = 0; i < nx; ++i) fitted[i] = Polynomial(c, i);
  Subtract(source, out, [&](i32 i, i32, u16 v, i32* bg, i32* d) {
    *bg = TruncateToI32(fitted[i]);
    *d = TruncateToI32(f64(v) - fitted[i]);
  });
  return true;
}

void SubtractThreePointPlane(ImageView source, const i32 points[3][2], SubtractionOutput* out) {
  f64 a[9], b[3], plane[3] = {0, 0, 0};
  // Each point gives one equation x * plane[0] + y * plane[1] + plane[2] = pixel value. The pixel
  // is read without a bounds check, so the points must lie inside the view.
  for (int p = 0; p < 3; ++p) {
    const i32 x = points[p][0], y = points[p][1];
    a[3 * p] = x;
    a[3 * p + 1] = y;
    a[3 * p + 2] = 1.0;
    b[p] = source.Row(y)[x];
  }
  i32 status = kSolveOk;
  LeastSquaresSolve(a, plane, b, 3, 3, &status);
  const bool solved = status == kSolveOk;
  Subtract(source, out, [&](i32 i, i32 j, u16 v, i32* bg, i32* d) {
    // Three points on one line, or two equal ones, fix no plane, and the coefficients are then not
    // used.
    if (!solved) {
      *bg = *d = 0;
      return;
    }
    *bg = TruncateToI32(i * plane[0] + (j * plane[1] + plane[2]));
    *d = i32(v) - *bg;
  });
}

void SubtractTiltPlane(ImageView source, i32 tiltX, i32 tiltY, SubtractionOutput* out) {
  const i32 nx = source.nx;
  const f32 slopeY = static_cast<f32>(tiltY) / static_cast<f32>(source.ny);
  Subtract(source, out, [&](i32 i, i32 j, u16 v, i32* bg, i32* d) {
    // The plane is 0 at pixel (0, 0) and falls from there. With tiltX 100, nx 200 and tiltY 0,
    // column 50 has background -25, so 25 is added to its pixels.
    const f64 plane = -(f64(j) * slopeY + f64(i) * tiltX / nx);
    *bg = TruncateToI32(plane);
    *d = TruncateToI32(f64(v) - plane);
  });
}

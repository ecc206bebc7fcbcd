/*
 * Converts a spectrum's Y values to physical units, fits a polynomial to them against X and, on
 * request, draws the fitted values into the axes that ShowSpectrum has just set up.
 */
#include "display/spectrum_fit.h"

#include <algorithm>
#include <vector>

#include "base/errors.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/least_squares.h"
#include "base/physical_values.h"
#include "display/spectrum_plot.h"
#include "vorlan/image_record.h"

namespace {
constexpr i16 kFitColour = 21;
}  // namespace

i32 FitSpectrumPolynomial(ImageHeaderType* item, i16 degree, f64* coefficients,
                          f64* standardDeviation, f64* correlation, u8 show) {
  // The caller's array holds degree + 1 coefficients: never more are written.
  if (degree < 0 || coefficients == nullptr) {
    ReportError(err::kInvalidDataEntry);
    return 1;
  }
  // A degree of 25 becomes 19, so 20 coefficients are fitted however long the caller's array is.
  degree = std::min(degree, kMaxSpectrumFitDegree);
  const i32 n = item->nx;
  // specData holds nx Y values followed by nx X values.
  const f32* x = item->specData + n;
  std::vector<f32> y(std::size_t(n), 0.0f), fittedF(std::size_t(n), 0.0f);
  std::vector<f64> fitted(static_cast<std::size_t>(n)), residuals(fitted.size()),
      errors(std::size_t(degree + 1));
  for (i32 i = 0; i < n; ++i)
    y[std::size_t(i)] = f32(ConvertPhysicalUnits(item, item->specData[i], 0));
  // The spectrum must be shown before the fitted curve is drawn, because DrawSpecCurve sets up no
  // axes of its own.
  if (show) {
    ClearDisplayWindow();
    ShowSpectrum(item);
  }
  f64 sd = 0, rSquared = 0, r = 0;
  i16 singular = 0;
  PolyFitFloat(x, y.data(), i16(n), degree, coefficients, fitted.data(), residuals.data(), &sd,
               errors.data(), &rSquared, &r, &singular);
  if (standardDeviation) *standardDeviation = sd;
  if (correlation) *correlation = r;
  if (show) {
    for (i32 i = 0; i < n; ++i) fittedF[std::size_t(i)] = f32(fitted[std::size_t(i)]);
    DrawSpecCurve(item, x, fittedF.data(), i16(n), 0, 1, kFitColour);
  }
  return 0;
}

// Reading a saved spectrum back from its file, and the least-squares pieces
// the model checks of curves fit with.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/spectrum_file.h"
#include "platform/files.h"

// A saved spectrum read back from its file: X then Y per point.
struct SavedCurve {
  std::vector<f64> x, y;
};

inline SavedCurve ReadSavedCurve(const char* path) {
  SavedCurve curve;
  std::FILE* file = vorlan::platform::OpenFile(path, "rb");
  EXPECT_NE(file, nullptr) << path;
  if (!file) return curve;
  ImageHeaderType* h = loadSpec(file);
  std::fclose(file);
  EXPECT_NE(h, nullptr) << path;
  if (!h) return curve;
  for (int i = 0; i < h->nx; ++i) {
    curve.y.push_back(h->specData[i]);
    curve.x.push_back(h->specData[h->nx + i]);
  }
  FreeSpecMem(h->specData);
  FreeHeader(h);
  return curve;
}

// The least-squares fit y ~ a f + b g over the points; the residual's mean
// square in `rms2`.
struct LinearFit2 {
  f64 a = 0.0, b = 0.0, rms2 = INFINITY;
};
template <class F, class G>
LinearFit2 FitTwoColumns(const SavedCurve& c, F f, G g) {
  f64 ff = 0, fg = 0, gg = 0, fy = 0, gy = 0;
  for (std::size_t i = 0; i < c.x.size(); ++i) {
    const f64 u = f(c.x[i]), v = g(c.x[i]);
    ff += u * u, fg += u * v, gg += v * v, fy += u * c.y[i], gy += v * c.y[i];
  }
  LinearFit2 fit;
  const f64 det = ff * gg - fg * fg;
  if (!(std::fabs(det) > 0.0)) return fit;
  fit.a = (fy * gg - gy * fg) / det;
  fit.b = (gy * ff - fy * fg) / det;
  f64 r = 0.0;
  for (std::size_t i = 0; i < c.x.size(); ++i) {
    const f64 d = c.y[i] - fit.a * f(c.x[i]) - fit.b * g(c.x[i]);
    r += d * d;
  }
  fit.rms2 = r / static_cast<f64>(c.x.size());
  return fit;
}

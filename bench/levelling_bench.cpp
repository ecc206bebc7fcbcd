// Plane and polynomial levelling of 512 x 512 and 1024 x 1024 images
// through the kernels the libraries call (the scan engine's plane
// subtraction of 32-bit work values packed back to pixels, and the surface
// fit of the processing library), beside Gwyddion's plane and polynomial
// levelling where its processing library is installed (for this benchmark
// only). One run measures both sides and prints how many times faster ours
// is. Gwyddion runs on one thread, as ours does.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "base/levelling_kernels.h"
#include "bench/time_collector.h"
#include "proc/imaging/fit_kernels.h"

#ifdef VORLAN_HAVE_GWYDDION
// The entry points of Gwyddion's libgwyprocess used here, with the C types
// of their documentation (gint: int; gdouble: double).
extern "C" {
struct GwyDataField;
GwyDataField* gwy_data_field_new(int xres, int yres, double xreal, double yreal, int nullme);
double* gwy_data_field_get_data(GwyDataField* field);
void gwy_data_field_fit_plane(GwyDataField* field, double* pa, double* pbx, double* pby);
void gwy_data_field_plane_level(GwyDataField* field, double a, double bx, double by);
double* gwy_data_field_fit_polynom(GwyDataField* field, int col_degree, int row_degree,
                                   double* coeffs);
void gwy_data_field_subtract_polynom(GwyDataField* field, int col_degree, int row_degree,
                                     const double* coeffs);
void gwy_threads_set_enabled(int setting);
void g_object_unref(void* object);
}
#endif

namespace {

// A tilted surface with noise, the usual input of a levelling.
std::vector<u16> TiltedImage(int n) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> noise(0, 999);
  std::vector<u16> v(static_cast<size_t>(n) * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      v[static_cast<size_t>(r) * n + c] = static_cast<u16>(20000 + 10 * c + 7 * r + noise(rng));
  return v;
}

// The scan engine's levelling of one image: the pixels into work values,
// the plane fit, its subtraction and the packing back into pixels.
void OursPlane(benchmark::State& state, int n) {
  std::vector<u16> pixels = TiltedImage(n);
  std::vector<i32> work(pixels.size());
  for (auto _ : state) {
    for (size_t i = 0; i < work.size(); ++i) work[i] = pixels[i];
    const WorkPlane plane = WorkPlane::Whole(work.data(), n, n);
    f64 coef[3];
    FitPlaneData(plane, coef);
    const WorkRange range = SubtractPlaneData(plane, coef, PlaneRangeOver::kWholePlane);
    PackWorkRows(work.data(), pixels.data(), range.low, range.high, n, n, n);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}

// The processing library's surface fit of the given degree in X and Y,
// with the levelled image and the background image.
void OursSurface(benchmark::State& state, int n, int degree) {
  const std::vector<u16> src = TiltedImage(n);
  std::vector<u16> dst(src.size()), bg(src.size());
  std::vector<f64> work(src.size());
  SurfaceFitRequest request;
  request.degX = request.degY = static_cast<i16>(degree);
  for (auto _ : state) {
    FitPolySurface(ImageView::Whole(src.data(), n, n), PixelPlane::Whole(dst.data(), n, n),
                   PixelPlane::Whole(bg.data(), n, n), request, nullptr, work.data());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}

#ifdef VORLAN_HAVE_GWYDDION
// Gwyddion levels its field in place: each run starts from the same
// values, copied in outside the timing.
void Theirs(benchmark::State& state, int n, int degree) {
  const std::vector<u16> src = TiltedImage(n);
  GwyDataField* field = gwy_data_field_new(n, n, 1.0, 1.0, 1);
  std::vector<double> coeffs(static_cast<size_t>(degree + 1) * (degree + 1));
  for (auto _ : state) {
    state.PauseTiming();
    double* d = gwy_data_field_get_data(field);
    for (size_t i = 0; i < src.size(); ++i) d[i] = src[i];
    state.ResumeTiming();
    if (degree == 1) {
      double a, bx, by;
      gwy_data_field_fit_plane(field, &a, &bx, &by);
      gwy_data_field_plane_level(field, a, bx, by);
    } else {
      gwy_data_field_fit_polynom(field, degree, degree, coeffs.data());
      gwy_data_field_subtract_polynom(field, degree, degree, coeffs.data());
    }
    benchmark::DoNotOptimize(field);
  }
  g_object_unref(field);
}
#endif

struct Case {
  const char* name;
  int degree;
  bool plane;  // the scan engine's plane subtraction, else the surface fit
};

const Case kCases[] = {
    {"Plane (scan engine)", 1, true},
    {"Surface fit degree 1", 1, false},
    {"Surface fit degree 3", 3, false},
};

std::string Name(const char* side, const Case& c, int n) {
  return std::string(side) + "/" + c.name + "/" + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  const int sizes[] = {512, 1024};
  std::vector<RatioRow> rows;
  for (const Case& c : kCases)
    for (int n : sizes) {
      benchmark::RegisterBenchmark(Name("Vorlan", c, n).c_str(), [&c, n](benchmark::State& s) {
        if (c.plane)
          OursPlane(s, n);
        else
          OursSurface(s, n, c.degree);
      })->Unit(benchmark::kMillisecond);
#ifdef VORLAN_HAVE_GWYDDION
      benchmark::RegisterBenchmark(Name("Gwyddion", c, n).c_str(), [&c, n](benchmark::State& s) {
        Theirs(s, n, c.degree);
      })->Unit(benchmark::kMillisecond);
      rows.push_back({std::string(c.name) + " " + std::to_string(n) + " x " + std::to_string(n),
                      Name("Vorlan", c, n), Name("Gwyddion", c, n)});
#endif
    }
#ifdef VORLAN_HAVE_GWYDDION
  gwy_threads_set_enabled(0);
#endif
  RunWithGwyddionRatios(argc, argv, rows);
  return 0;
}

// The 5- and 9-point medians and the 3 x 3 and 5 x 5 convolutions on
// 512 x 512 and 1024 x 1024 images, through the kernels the filter
// operations call, beside the same filters of Gwyddion's processing
// library where it is installed (for this benchmark only: the libraries
// never link it). One run measures both sides and prints, for each filter
// and size, how many times faster ours is. Gwyddion runs on one thread, as
// ours does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/time_collector.h"
#include "proc/imaging/filter_kernels.h"

#ifdef VORLAN_HAVE_GWYDDION
// The few entry points of Gwyddion's libgwyprocess and libgwyddion used
// here, with the C types of their documentation (gint, gboolean: int;
// gdouble: double; the progress callback may be null).
extern "C" {
struct GwyDataField;
GwyDataField* gwy_data_field_new(int xres, int yres, double xreal, double yreal, int nullme);
double* gwy_data_field_get_data(GwyDataField* field);
int gwy_data_field_area_filter_kth_rank(GwyDataField* field, GwyDataField* kernel, int col, int row,
                                        int width, int height, int k, void* set_fraction);
void gwy_data_field_convolve(GwyDataField* field, GwyDataField* kernel);
void gwy_threads_set_enabled(int setting);
void g_object_unref(void* object);
}
#endif

namespace {

std::vector<u16> RandomImage(int n) {
  std::mt19937 rng(7);
  std::vector<u16> v(static_cast<size_t>(n) * n);
  for (u16& p : v) p = static_cast<u16>(rng());
  return v;
}

struct Filter {
  const char* name;
  int footprint;     // 3 or 5
  const i8* kernel;  // null for a median
  bool cross;        // the 5-point median
};

const Filter kFilters[] = {
    {"Median5", 3, nullptr, true},
    {"Median9", 3, nullptr, false},
    {"Convolve3x3 low pass", 3, kKernels3x3[0], false},
    {"Convolve3x3 high pass", 3, kKernels3x3[2], false},
    {"Convolve5x5 low pass", 5, kKernels5x5[0], false},
    {"Convolve5x5 high pass", 5, kKernels5x5[2], false},
};

void Ours(benchmark::State& state, const Filter& f, int n) {
  const std::vector<u16> src = RandomImage(n);
  std::vector<u16> dst(src.size());
  const ImageView view = ImageView::Whole(src.data(), n, n);
  for (auto _ : state) {
    if (f.kernel != nullptr)
      ConvolvePixels(view, f.kernel, f.footprint, dst.data());
    else if (f.cross)
      MedianFilter5Pixels(view, dst.data());
    else
      MedianFilter9Pixels(view, dst.data());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}

#ifdef VORLAN_HAVE_GWYDDION
// Gwyddion filters its field in place: each run starts from the same
// values, copied in outside the timing.
void Theirs(benchmark::State& state, const Filter& f, int n) {
  const std::vector<u16> src = RandomImage(n);
  GwyDataField* field = gwy_data_field_new(n, n, 1.0, 1.0, 1);
  const int m = f.footprint;
  GwyDataField* kernel = gwy_data_field_new(m, m, 1.0, 1.0, 1);
  double* k = gwy_data_field_get_data(kernel);
  for (int i = 0; i < m * m; ++i) {
    if (f.kernel != nullptr)
      k[i] = f.kernel[i];
    else
      k[i] = (!f.cross || i % m == m / 2 || i / m == m / 2) ? 1.0 : 0.0;
  }
  for (auto _ : state) {
    state.PauseTiming();
    double* d = gwy_data_field_get_data(field);
    for (size_t i = 0; i < src.size(); ++i) d[i] = src[i];
    state.ResumeTiming();
    if (f.kernel != nullptr)
      gwy_data_field_convolve(field, kernel);
    else
      gwy_data_field_area_filter_kth_rank(field, kernel, 0, 0, n, n, f.cross ? 2 : 4, nullptr);
    benchmark::DoNotOptimize(field);
  }
  g_object_unref(kernel);
  g_object_unref(field);
}
#endif

std::string Name(const char* side, const Filter& f, int n) {
  return std::string(side) + "/" + f.name + "/" + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  const int sizes[] = {512, 1024};
  std::vector<RatioRow> rows;
  for (const Filter& f : kFilters)
    for (int n : sizes) {
      benchmark::RegisterBenchmark(Name("Vorlan", f, n).c_str(), [&f, n](benchmark::State& s) {
        Ours(s, f, n);
      })->Unit(benchmark::kMillisecond);
#ifdef VORLAN_HAVE_GWYDDION
      benchmark::RegisterBenchmark(Name("Gwyddion", f, n).c_str(), [&f, n](benchmark::State& s) {
        Theirs(s, f, n);
      })->Unit(benchmark::kMillisecond);
      rows.push_back({std::string(f.name) + " " + std::to_string(n) + " x " + std::to_string(n),
                      Name("Vorlan", f, n), Name("Gwyddion", f, n)});
#endif
    }
#ifdef VORLAN_HAVE_GWYDDION
  gwy_threads_set_enabled(0);
#endif
  RunWithGwyddionRatios(argc, argv, rows);
  return 0;
}

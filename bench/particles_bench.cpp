// Particle labelling and statistics of a 1024 x 1024 mask (the scan the
// particle statistics run: labelling, pixel counts, areas, perimeters and
// bounding boxes), beside Gwyddion's grain numbering with the same
// statistics (projected area, flat boundary length, pixel count, bounding
// boxes) where its processing library is installed (for this benchmark
// only: the libraries never link it). One run measures both and prints how
// many times faster ours is.
//
// With Gwyddion it also compares the area figures where the definitions
// are the same: Ra (ours about the truncated mean), Rq (ours the sample
// deviation, divided by N - 1 where Gwyddion divides by N: compared after
// that factor) and the surface area as a ratio to the projected area (ours
// triangulates the (nx - 1)(ny - 1) cells between pixel centres, Gwyddion
// the nx ny pixel areas around them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/time_collector.h"
#include "proc/imaging/particle_kernels.h"
#include "proc/imaging/roughness.h"

#ifdef VORLAN_HAVE_GWYDDION
// The few entry points of Gwyddion's libgwyprocess used here, with the C
// types of their documentation (gint: int; gdouble: double).
extern "C" {
struct GwyDataField;
GwyDataField* gwy_data_field_new(int xres, int yres, double xreal, double yreal, int nullme);
double* gwy_data_field_get_data(GwyDataField* field);
int gwy_data_field_number_grains(GwyDataField* mask, int* grains);
double** gwy_data_field_grains_get_quantities(GwyDataField* data, double** values,
                                              const int* quantities, unsigned nquantities,
                                              unsigned ngrains, const int* grains);
int* gwy_data_field_get_grain_bounding_boxes(GwyDataField* mask, int ngrains, const int* grains,
                                             int* bboxes);
void gwy_data_field_get_stats(GwyDataField* field, double* avg, double* ra, double* rms,
                              double* skew, double* kurtosis);
double gwy_data_field_get_surface_area(GwyDataField* field);
void gwy_threads_set_enabled(int setting);
void g_object_unref(void* object);
void g_free(void* memory);
}
// GwyGrainQuantity values of its documentation.
constexpr int kGwyProjectedArea = 0, kGwyPixelArea = 8, kGwyFlatBoundaryLength = 10;
#endif

namespace {

constexpr int kSize = 1024;
constexpr double kPixel = 2.0;  // nm per pixel, both ways

// Random discs of radius 2 to 10 pixels: a few thousand particles, many
// merged into clusters.
std::vector<u16> DiscMask() {
  std::mt19937 rng(39);
  std::uniform_int_distribution<int> centre(0, kSize - 1), radius(2, 10);
  std::vector<u16> mask(std::size_t(kSize) * kSize, 0);
  for (int k = 0; k < 3000; ++k) {
    const int cx = centre(rng), cy = centre(rng), r = radius(rng);
    for (int y = std::max(0, cy - r); y <= std::min(kSize - 1, cy + r); ++y)
      for (int x = std::max(0, cx - r); x <= std::min(kSize - 1, cx + r); ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
          mask[std::size_t(y) * kSize + x] = kParticleLevel;
  }
  return mask;
}

void Ours(benchmark::State& state) {
  const std::vector<u16> mask = DiscMask();
  std::vector<u16> work(mask.size());
  ParticleTable table;
  for (auto _ : state) {
    state.PauseTiming();
    work = mask;
    state.ResumeTiming();
    const ScanResult r =
        ScanParticlePixels(PixelPlane::Whole(work.data(), kSize, kSize), 4, kPixel, kPixel, &table);
    benchmark::DoNotOptimize(r);
  }
  state.counters["particles"] = table.Count();
}

#ifdef VORLAN_HAVE_GWYDDION
void Theirs(benchmark::State& state) {
  const std::vector<u16> mask = DiscMask();
  const double real = kSize * kPixel;
  GwyDataField* field = gwy_data_field_new(kSize, kSize, real, real, 1);
  double* d = gwy_data_field_get_data(field);
  for (std::size_t i = 0; i < mask.size(); ++i) d[i] = mask[i] != 0 ? 1.0 : 0.0;
  std::vector<int> grains(mask.size());
  const int quantities[] = {kGwyProjectedArea, kGwyFlatBoundaryLength, kGwyPixelArea};
  int count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(grains.begin(), grains.end(), 0);
    state.ResumeTiming();
    count = gwy_data_field_number_grains(field, grains.data());
    std::vector<double> values[3];
    double* blocks[3];
    for (int q = 0; q < 3; ++q) {
      values[q].resize(std::size_t(count) + 1);
      blocks[q] = values[q].data();
    }
    gwy_data_field_grains_get_quantities(field, blocks, quantities, 3, unsigned(count),
                                         grains.data());
    int* boxes = gwy_data_field_get_grain_bounding_boxes(field, count, grains.data(), nullptr);
    benchmark::DoNotOptimize(boxes);
    g_free(boxes);
  }
  state.counters["particles"] = count;
  g_object_unref(field);
}

// A surface of a few waves with noise of up to `noise` raw units, raw
// values in 0..65535.
std::vector<u16> Surface(int n, double amplitude) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-amplitude, amplitude);
  std::vector<u16> v(std::size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      v[std::size_t(y) * n + x] =
          static_cast<u16>(32768 + 12000 * std::sin(x * 0.05) * std::cos(y * 0.07) +
                           6000 * std::sin(x * 0.011 + y * 0.02) + noise(rng));
  return v;
}

// Prints ours, Gwyddion's and their relative difference; false beyond `tolerance`.
bool Compare(const char* name, double ours, double theirs, double tolerance) {
  const double rel = std::fabs(ours - theirs) / std::fabs(theirs);
  std::printf("  %-28s ours %-14.6g Gwyddion %-14.6g difference %.2e %s\n", name, ours, theirs, rel,
              rel <= tolerance ? "agrees" : "DIFFERS");
  return rel <= tolerance;
}

bool CompareFigures() {
  const int n = 512;
  const double step = 1e-3;  // nm per raw unit
  const std::vector<u16> raw = Surface(n, 1500);
  // The two triangulations differ on a rough surface: the surface is
  // compared on the waves alone.
  const std::vector<u16> smooth = Surface(n, 0);
  std::vector<double> height(65536);
  for (int v = 0; v < 65536; ++v) height[v] = v * step;
  const AreaRoughnessRaw r = AreaRoughnessPixels(ImageView::Whole(raw.data(), n, n), false);
  const double dx = kPixel;
  const double ratio =
      SurfaceAreaPixels(ImageView::Whole(smooth.data(), n, n), dx, dx, height.data()) /
      ((n - 1) * dx * (n - 1) * dx);
  auto field = [&](const std::vector<u16>& values) {
    GwyDataField* f = gwy_data_field_new(n, n, n * dx, n * dx, 1);
    double* d = gwy_data_field_get_data(f);
    for (std::size_t i = 0; i < values.size(); ++i) d[i] = height[values[i]];
    return f;
  };
  GwyDataField* rough = field(raw);
  double avg = 0, ra = 0, rms = 0, skew = 0, kurtosis = 0;
  gwy_data_field_get_stats(rough, &avg, &ra, &rms, &skew, &kurtosis);
  g_object_unref(rough);
  GwyDataField* waves = field(smooth);
  const double gwyRatio = gwy_data_field_get_surface_area(waves) / (n * dx * n * dx);
  g_object_unref(waves);
  const double count = double(n) * n;
  std::printf("\nArea figures of a %d x %d surface, ours beside Gwyddion's:\n", n, n);
  bool ok = Compare("Ra", r.ra * step, ra, 1e-3);
  ok &=
      Compare("Rq (x sqrt((N - 1) / N))", r.sd * step * std::sqrt((count - 1) / count), rms, 1e-6);
  ok &= Compare("surface / projected area", ratio, gwyRatio, 1e-3);
  return ok;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Vorlan/ParticleStatistics/1024", Ours)
      ->Unit(benchmark::kMillisecond);
  std::vector<RatioRow> rows;
#ifdef VORLAN_HAVE_GWYDDION
  gwy_threads_set_enabled(0);
  benchmark::RegisterBenchmark("Gwyddion/GrainStatistics/1024", Theirs)
      ->Unit(benchmark::kMillisecond);
  rows.push_back({"Labelling and statistics of a 1024 x 1024 mask",
                  "Vorlan/ParticleStatistics/1024", "Gwyddion/GrainStatistics/1024"});
#endif
  RunWithGwyddionRatios(argc, argv, rows);
#ifdef VORLAN_HAVE_GWYDDION
  return CompareFigures() ? 0 : 1;
#else
  return 0;
#endif
}

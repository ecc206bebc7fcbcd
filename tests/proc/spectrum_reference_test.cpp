// The smoothing, median and Savitzky-Golay kernels and the polynomial fit of
// the current spectrum against scipy and numpy on random spectra: the
// results are written to a case file that spectrum_reference.py checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/items_test_support.h"
#include "proc/spectra/spectrum_analysis.h"
#include "proc/spectra/spectrum_kernels.h"
#include "python_reference.h"

namespace {

// Writes a case file of random curves and the results the kernels give for them, then lets
// spectrum_reference.py recompute and judge. Each case is a header line with the kernel and its
// parameters, one line of input and one line of output, so the script reads in the order written
// here. The generator starts from a fixed seed, which makes the curves repeat from run to run. All
// cases go through the one stream, which has to be closed before the script starts; its exit
// status is the verdict.
class SpectrumReference : public ItemsTest {
 protected:
  void Line(const std::vector<f32>& v) {
    for (f32 x : v) out_ << static_cast<double>(x) << ' ';
    out_ << '\n';
  }
  void Line(const std::vector<f64>& v) {
    for (f64 x : v) out_ << x << ' ';
    out_ << '\n';
  }
  std::vector<f32> Random(int n, f32 lo, f32 hi) {
    std::uniform_real_distribution<f32> d(lo, hi);
    std::vector<f32> v(n);
    for (f32& x : v) x = d(rng_);
    return v;
  }
  std::mt19937 rng_{36};
  std::ofstream out_;
};

TEST_F(SpectrumReference, KernelsAgreeWithScipyAndNumpy) {
  if (!PythonHasModule("scipy"))
    GTEST_SKIP() << "python3-scipy is not installed (scripts/deps.sh installs it)";
  const std::filesystem::path cases = home_ / "spectrum_cases.txt";
  std::filesystem::create_directories(home_);
  out_.open(cases);
  // Nine significant digits are enough to restore a 32-bit float exactly, so the inputs reach
  // Python unchanged.
  out_.precision(9);
  for (int trial = 0; trial < 4; ++trial) {
    // Lengths 64, 77, 90 and 103: even and odd, each longer than the widest window of 25 points.
    const int n = 64 + 13 * trial;
    const std::vector<f32> y = Random(n, -5, 5);
    for (int points : {3, 7, 25}) {
      std::vector<f32> smooth(n), median(n);
      SmoothValues(y.data(), smooth.data(), n, points);
      ASSERT_TRUE(MedianValues(y.data(), median.data(), n, points));
      out_ << "smooth " << points << '\n';
      Line(y);
      Line(smooth);
      out_ << "median " << points << '\n';
      Line(y);
      Line(median);
    }
    const f32 step = 0.37f;
    for (int half : {2, 5, 12}) {
      for (int order : {1, 2}) {
        std::vector<f32> d;
        // The kernel takes no spacing, so its result is per sample: the first derivative is
        // divided by 0.37, the second by 0.37 squared.
        const f32 h = order == 1 ? step : step * step;
        // Full windows only: n - 2 * half values, 40 for n = 64 and half = 12.
        for (int i = 0; i + 2 * half < n; ++i)
          d.push_back(SavitzkyGolayPoint(y.data() + i, order, half - 1) / h);
        out_ << "savgol " << half << ' ' << order << ' ' << static_cast<double>(step) << '\n';
        Line(y);
        Line(d);
      }
    }
    // The fit of the current spectrum's Y against its X.
    std::vector<f32> x = Random(n, -1, 1);
    std::sort(x.begin(), x.end());
    ImageHeaderType* s = NewDataItem(GetLastDataItem());
    InitImageHeader(s, n, 1);
    s->kind = kKindCurve;
    s->specData = AllocateSpecMem(n);
    std::copy(y.begin(), y.end(), s->specData);
    // Y fills the first n values and X the next n; the case line below is written the other way
    // round, X first.
    std::copy(x.begin(), x.end(), s->specData + n);
    SetCurrentData(s);
    for (int degree = 1; degree <= 4; ++degree) {
      std::vector<f64> c(degree + 1);
      f64 sd = 0, r = 0;
      ASSERT_EQ(FitPolySpecData(static_cast<i16>(degree), c.data(), &sd, &r, 0), 0);
      out_ << "polyfit " << degree << '\n';
      std::vector<f32> xy = x;
      xy.insert(xy.end(), y.begin(), y.end());
      Line(xy);
      Line(c);
    }
  }
  // Flushes the cases to disk before the script opens them.
  out_.close();
  const std::string command = ReferenceCommand("spectrum_reference.py", cases);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

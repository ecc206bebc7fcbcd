/*
 * Checks window functions that scale a signal in place, and the search for a float array's
 * extremes. Since the signals start as all ones, what comes back is the weight itself and can be
 * compared with worked values. The remaining tests cover an oversized taper, mean removal, and the
 * optional outputs and zero count of FloatMinMax.
 */
#include "base/spectral_windows.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "base/float_minmax.h"

namespace {

std::vector<f32> Ones(int n) { return std::vector<f32>(n, 1.0f); }

TEST(SpectralWindows, WeightsOfTheWorkedCases) {
  struct Case {
    const char* what;
    void (*apply)(f32*, i32);
    std::vector<f32> weights;
  };
  // The cosine cases fit a ramp length L of n * p / 10 in whole numbers, with p the last argument:
  // 40 * 1 / 10 gives 4, while 9 * 1 / 10 gives 0 and leaves the signal alone.
  const Case cases[] = {
      {"hamming 4", [](f32* s, i32 n) { HammingWindow(s, n); }, {0.08f, 0.54f, 1.0f, 0.54f}},
      {"parzen 3", [](f32* s, i32 n) { ParzenWindow(s, n, 2); }, {0.5f, 1.0f, 0.5f}},
      {"arch 3", [](f32* s, i32 n) { ParzenWindow(s, n, 1); }, {0.75f, 1.0f, 0.75f}},
      {"parzen 4", [](f32* s, i32 n) { ParzenWindow(s, n, 2); }, {0.4f, 0.8f, 0.8f, 0.4f}},
      {"cosine 9", [](f32* s, i32 n) { CosineWindow(s, n, 1); }, std::vector<f32>(9, 1.0f)},
      // L = 4: ramps (1 - cos(j pi / 4)) / 2 for j = 0..2 at both ends.
      {"cosine 40",
       [](f32* s, i32 n) { CosineWindow(s, n, 1); },
       {0.0f, 0.14644661f, 0.5f, 1, 1, 1, 1, 1, 1, 1,    1,           1,   1, 1,
        1,    1,           1,    1, 1, 1, 1, 1, 1, 1,    1,           1,   1, 1,
        1,    1,           1,    1, 1, 1, 1, 1, 1, 0.5f, 0.14644661f, 0.0f}},
  };
  for (const auto& c : cases) {
    auto s = Ones(static_cast<int>(c.weights.size()));
    c.apply(s.data(), static_cast<i32>(s.size()));
    for (size_t j = 0; j < s.size(); ++j)
      EXPECT_NEAR(s[j], c.weights[j], 1e-6) << c.what << " " << j;
  }
}

TEST(SpectralWindows, OversizedTaperStaysInsideTheSignal) {
  auto s = Ones(5);
  CosineWindow(s.data(), 5, 30);  // L = 15: would run far past both ends
  for (f32 v : s) EXPECT_GE(v, 0.0f);
}

TEST(SpectralWindows, MeanRemoval) {
  std::vector<f32> s = {1, 2, 3, 6};
  CosineArchWindow(s.data(), 4);
  // The mean, 12 / 4 = 3, is subtracted from each value.
  EXPECT_EQ(s, (std::vector<f32>{-2, -1, 0, 3}));
}

TEST(FloatMinMax, OptionalOutputsAndEmptyArray) {
  const f32 v[] = {3, -1, 7, 7, 2};
  f32 lo = 0, hi = 0;
  FloatMinMax(v, &lo, &hi, 5);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 7);
  // Only the first two values, 3 and -1, are searched, so the later 7 must not appear.
  FloatMinMax(v, nullptr, &hi, 2);
  EXPECT_EQ(hi, 3);
  FloatMinMax(v, &lo, nullptr, 0);
  // With no values lo keeps the search's starting value, which is not a real minimum.
  EXPECT_EQ(lo, std::numeric_limits<f32>::max());
}

}  // namespace

#include "base/spectrum_turning_point.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/items_test_support.h"

namespace {

class SpectrumTurningPoint : public ItemsTest {
 protected:
  // A spectrum whose X values are `x` (Y values 0).
  static ImageHeaderType* SpectrumWithX(const std::vector<f32>& x) {
    ImageHeaderType* s = Spectrum(nullptr, static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
      s->specData[i] = 0.0f;
      s->specData[x.size() + i] = x[i];
    }
    return s;
  }
};

TEST_F(SpectrumTurningPoint, TheLastPointOfTheFirstSweep) {
  const struct {
    std::vector<f32> x;
    int turn;
  } cases[] = {
      {{0, 1, 2, 3, 2, 1}, 3},  // up and back
      {{0, 1, 2, 3, 4, 5}, 0},  // one sweep
      {{0, 0, 1}, 1},           // a first step of 0 counts as falling
      {{5, 4, 3, 4, 5}, 2},     // down and back
      {{0, 1}, 0},              // too few points
  };
  for (const auto& c : cases) {
    ImageHeaderType* s = SpectrumWithX(c.x);
    EXPECT_EQ(FindSpecTurningPoint(s), c.turn) << c.x.size() << " points";
    EraseCurrentData(s);
  }
  EXPECT_EQ(FindSpecTurningPoint(nullptr), 0);
  ImageHeaderType* image = Image(nullptr, 4);
  EXPECT_EQ(FindSpecTurningPoint(image), 0);
}

TEST_F(SpectrumTurningPoint, ATurningSpectrumIsFlaggedAsCurrentItem) {
  SetCurrentData(SpectrumWithX({0, 1, 2, 1}));
  EXPECT_NE(GetCurrentDataFlags() & kFlagTurningSpectrum, 0u);
  SetCurrentData(SpectrumWithX({0, 1, 2, 3}));
  EXPECT_EQ(GetCurrentDataFlags() & kFlagTurningSpectrum, 0u);
}

}  // namespace

// Spectrum processing through the host's exports: smoothing, the median,
// derivatives, arithmetic on one axis and between spectra, sorting and the
// DC bias, each into a new current copy with its history code and log line;
// and the kernels' known answers.
#include "proc/spectra/spectrum_processing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/history.h"
#include "base/host_services.h"
#include "base/items_test_support.h"
#include "base/physical_values.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/spectrum_plot.h"
#include "proc/interface/ap_slots.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/spectra/spectrum_analysis.h"
#include "proc/spectra/spectrum_kernels.h"
#include "proc/spectra/spectrum_measure.h"
#include "vorlan/proclib_plot.h"
#include "vorlan/proclib_spectra.h"

namespace ap = vorlan::proc::ap;

namespace {

void Unused() {}

// The text that the next number prompt returns; a null pointer stands for a cancelled prompt.
const char* g_promptAnswer = "0";
i16 HostInputFloat(const char*, const char*, const char*, char* result, u16) {
  if (g_promptAnswer == nullptr) return 0;
  std::strcpy(result, g_promptAnswer);
  return 1;
}

// The position in the list that the host reports as picked, counted from 0, or -1 for no pick.
i32 g_pickIndex = -1;
i32 HostSelect(bool, int) { return g_pickIndex; }

class SpectrumProcessing : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    ApCallbackFunctionTableType table{};
    // Has to come before the prompt's slot is set, because it overwrites the whole table.
    for (auto& slot : table.slot) slot = &Unused;
    table.slot[ApSlot(ap::kInputFloat)] = reinterpret_cast<ApCallbackSlot>(&HostInputFloat);
    ASSERT_TRUE(ApCopyCallbackTable(&table));
    HostServices services{};
    services.SelectDataItem = &HostSelect;
    InstallHostServices(&services);
    // Both answers are globals that tests change, so they go back to their defaults before each
    // test.
    g_promptAnswer = "0";
    g_pickIndex = -1;
  }
  void TearDown() override {
    // Takes the host's services out before the base class clears up the items.
    InstallHostServices(nullptr);
    ItemsTest::TearDown();
  }

  // A current spectrum "curve" of the given X and Y values after the last item.
  static ImageHeaderType* Curve(const std::vector<f32>& x, const std::vector<f32>& y) {
    const int n = static_cast<int>(x.size());
    ImageHeaderType* s = NewDataItem(GetLastDataItem());
    InitImageHeader(s, n, 1);
    s->kind = kKindCurve;
    s->specData = AllocateSpecMem(n);
    // Y goes into the first n values and X into the n after them, the reverse of the parameter
    // order.
    std::memcpy(s->specData, y.data(), n * sizeof(f32));
    std::memcpy(s->specData + n, x.data(), n * sizeof(f32));
    std::strcpy(s->title, "curve");
    SetCurrentData(s);
    return s;
  }
  static std::vector<f32> Ys(const ImageHeaderType* s) {
    return std::vector<f32>(s->specData, s->specData + s->nx);
  }
  static std::vector<f32> Xs(const ImageHeaderType* s) {
    return std::vector<f32>(s->specData + s->nx, s->specData + 2 * s->nx);
  }
  static u8 LastCode(const ImageHeaderType* im) {
    // The history is a string of code bytes ended by a zero. The length is limited to the array,
    // so a history that fills it is not read past its end; an empty one gives 0.
    const size_t n = strnlen(reinterpret_cast<const char*>(im->history), sizeof im->history);
    return n ? im->history[n - 1] : 0;
  }
  std::size_t Logged(const std::string& text) const {
    return LinesWith(ReadFile(kLogFile), text).size();
  }
  // The new current item after an operation on `src`: right after it, with
  // the source unchanged.
  ImageHeaderType* Result(ImageHeaderType* src, const std::vector<f32>& y) {
    ImageHeaderType* cur = GetCurrentData();
    EXPECT_NE(cur, src);
    // The result is inserted directly behind its source and not at the end of the list.
    EXPECT_EQ(src->next, cur);
    EXPECT_EQ(Ys(src), y) << "the source is never changed";
    return cur;
  }
  static void SetSmooth(std::uint32_t mode, std::uint16_t points) {
    // The setter corrects the record it is given. This local copy is dropped, so a test that
    // checks the corrected count has to call the setter itself.
    wint_SmoothSpecParamType p{mode, points};
    dl_SetSmoothSpecParam(&p);
  }
  static void SetDiff(std::uint32_t mode, std::uint16_t points) {
    wint_DiffSpecParamType p{mode, points};
    dl_SetDiffSpecParam(&p);
  }
  static std::vector<f32> Ramp(int n, f32 first, f32 step) {
    std::vector<f32> x(n);
    // Each value is computed from its index and not by repeated addition, so rounding errors do
    // not build up along the ramp.
    for (int i = 0; i < n; ++i) x[i] = first + step * static_cast<f32>(i);
    return x;
  }
};

TEST_F(SpectrumProcessing, ParametersAreMadeOddAndClamped) {
  struct Case {
    std::uint16_t in, smooth, diff;
  };
  // An even count goes up to the next odd one and is then limited to 3 to 25 for smoothing and 5
  // to 25 for derivatives: 2 becomes 3 and then 5 for the derivative, and 26 becomes 27 and then
  // 25.
  for (const Case c :
       {Case{4, 5, 5}, Case{2, 3, 5}, Case{40, 25, 25}, Case{26, 25, 25}, Case{7, 7, 7}}) {
    wint_SmoothSpecParamType s{1, c.in};
    dl_SetSmoothSpecParam(&s);
    // The corrected count is written back to the caller's record as well as being stored.
    EXPECT_EQ(s.points, c.smooth) << c.in;
    wint_SmoothSpecParamType sg{};
    dl_GetSmoothSpecParam(&sg);
    EXPECT_EQ(sg.points, c.smooth);
    wint_DiffSpecParamType d{2, c.in};
    dl_SetDiffSpecParam(&d);
    EXPECT_EQ(d.points, c.diff) << c.in;
    wint_DiffSpecParamType dg{};
    dl_GetDiffSpecParam(&dg);
    EXPECT_EQ(dg.points, c.diff);
    EXPECT_EQ(dg.mode, 2u);
  }
}

TEST_F(SpectrumProcessing, SmoothingRepeatsTheEndValues) {
  ImageHeaderType* src = Curve({0, 1, 2}, {1, 4, 10});
  SetSmooth(1, 3);
  dl_SmoothSpec();
  ImageHeaderType* out = Result(src, {1, 4, 10});
  // The window reaches past both ends, where the end value is repeated: (1 + 1 + 4) / 3 is 2, (1 +
  // 4 + 10) / 3 is 5 and (4 + 10 + 10) / 3 is 8.
  EXPECT_EQ(Ys(out), (std::vector<f32>{2, 5, 8}));
  EXPECT_EQ(Xs(out), (std::vector<f32>{0, 1, 2}));
  EXPECT_EQ(LastCode(out), 50);
  EXPECT_EQ(Logged("Smooth 'curve' over 3 points."), 1u);
}

TEST_F(SpectrumProcessing, MedianOverMorePointsThanTheSpectrumHas) {
  ImageHeaderType* src = Curve({0, 1, 2, 3, 4}, {5, 1, 4, 2, 3});
  SetSmooth(2, 25);
  dl_SmoothSpec();
  ImageHeaderType* out = Result(src, {5, 1, 4, 2, 3});
  // The window has 12 points on each side. At the first point 13 of its 25 values are the repeated
  // 5, so the median is 5.
  EXPECT_EQ(Ys(out)[0], 5);
  // In the middle the window holds eleven 5s, eleven 3s and one each of 1, 4 and 2; the 13th value
  // in order is a 3.
  EXPECT_EQ(Ys(out)[2], 3);
  EXPECT_EQ(Ys(out)[4], 3);
  EXPECT_EQ(LastCode(out), 89);
  EXPECT_EQ(Logged("Median filter of 'curve' over 25 points."), 1u);
}

TEST_F(SpectrumProcessing, UnknownSmoothingModeReportsAndMakesNothing) {
  ImageHeaderType* src = Curve({0, 1, 2}, {1, 2, 3});
  // Smoothing knows 1 for the mean and 2 for the median, so 3 is refused, as is 0 for the
  // derivative below. Neither may leave a copy behind in the list.
  SetSmooth(3, 5);
  dl_SmoothSpec();
  EXPECT_EQ(Reports("dl_SmoothSpec (3)"), 1u);
  EXPECT_EQ(GetCurrentData(), src);
  EXPECT_EQ(src->next, nullptr);
  SetDiff(0, 5);
  dl_DiffSpec();
  EXPECT_EQ(src->next, nullptr);
}

// Y = X^2 on a ramp of step 0.5 rising and falling: the first derivative is
// 2X and the second 2 whichever way the ramp runs.
TEST_F(SpectrumProcessing, DerivativesOfASquareOnRisingAndFallingRamps) {
  for (const f32 step : {0.5f, -0.5f}) {
    // Both ramps cover nearly the same X range, from -10 up to 9.5 or from 10 down to -9.5, so a
    // result with the sign of the step left out would show at once.
    const std::vector<f32> x = Ramp(40, step > 0 ? -10 : 10, step);
    std::vector<f32> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i] * x[i];
    for (const std::uint32_t mode : {1u, 2u}) {
      ImageHeaderType* src = Curve(x, y);
      SetDiff(mode, 5);
      dl_DiffSpec();
      ImageHeaderType* out = Result(src, y);
      EXPECT_EQ(LastCode(out), mode == 1 ? 55 : 56);
      const std::vector<f32> ox = Xs(out), oy = Ys(out);
      // A window of 5 needs two neighbours on each side, so the first centre is x[2] and the last
      // of the 40 points is x[37].
      EXPECT_FLOAT_EQ(ox.front(), x[2]);
      EXPECT_FLOAT_EQ(ox.back(), x[37]);
      for (std::size_t i = 0; i < ox.size(); ++i)
        EXPECT_NEAR(oy[i], mode == 1 ? 2 * ox[i] : 2.0f, 1e-3) << step << " " << mode << " " << i;
    }
  }
  // Two ramps were run through each mode, so each log line appears twice.
  EXPECT_EQ(Logged("1st derivative of 'curve'."), 2u);
  EXPECT_EQ(Logged("2nd derivative of 'curve'."), 2u);
}

TEST_F(SpectrumProcessing, WideWindowStretchesTheResultOverAllPoints) {
  const std::vector<f32> x = Ramp(100, 0, 1);
  ImageHeaderType* src = Curve(x, x);
  // Calls the operation directly with a window of 25. It loses 12 points at each end, which leaves
  // the 76 centres from 12 to 87.
  ASSERT_EQ(DiffSpec(1, 0, 25, 1), 1);
  ImageHeaderType* out = Result(src, x);
  // The result keeps the 100 points of its source: the shorter range is spread over all of them,
  // and a straight line still has the slope 1 everywhere.
  ASSERT_EQ(out->nx, 100);
  EXPECT_FLOAT_EQ(Xs(out).front(), 12);
  EXPECT_FLOAT_EQ(Xs(out).back(), 87);
  for (f32 v : Ys(out)) EXPECT_NEAR(v, 1, 1e-5);
}

TEST_F(SpectrumProcessing, FailedDerivativeLeavesAnUnprocessedCopyAfterTheSource) {
  const std::vector<f32> x = Ramp(31, 0, 1);
  ImageHeaderType* src = Curve(x, x);
  // 31 points are too few here, even with the smallest window of 5. The operation returns 0 and
  // the source stays current.
  EXPECT_EQ(DiffSpec(1, 0, 5, 1), 0);
  EXPECT_EQ(Reports("DifferentiateData() - Invalid parameter"), 1u);
  EXPECT_EQ(GetCurrentData(), src);
  // Unlike a refused smoothing mode, this failure comes after the copy was made: the copy stays in
  // the list with its old values and no history code.
  ASSERT_NE(src->next, nullptr);
  EXPECT_EQ(Ys(src->next), x);
  EXPECT_EQ(LastCode(src->next), 0);
  // The limits of the window are checked here as well. A direct call passes by the setter, which
  // would have cut 27 to 25 and raised 4 to 5.
  EXPECT_EQ(DiffSpec(1, 0, 27, 1), 0);
  EXPECT_EQ(Reports("DifferentiateData() - diffN2 invalid"), 1u);
  EXPECT_EQ(DiffSpec(1, 0, 4, 1), 0) << "a window below 5";
}

TEST_F(SpectrumProcessing, NormalisedDerivativeWithAZeroMeanShowsAFinitePoint) {
  // Y = X on a ramp through 0: the window centred on X = 0 has mean 0.
  const std::vector<f32> x = Ramp(41, -10, 0.5f);
  ImageHeaderType* src = Curve(x, x);
  // Mode 3 divides the slope by the mean Y / X of the window, which has no value where that mean
  // is 0.
  SetDiff(3, 5);
  dl_DiffSpec();
  ImageHeaderType* out = Result(src, x);
  EXPECT_EQ(LastCode(out), 78);
  std::vector<f32> y = Ys(out);
  f32 hi = -1e30f;
  for (f32 v : y) {
    // Neither the mark for a missing value nor an infinity may be left in the result, because the
    // plot takes its range from these values.
    EXPECT_FALSE(IsNoDataValue(v));
    EXPECT_TRUE(std::isfinite(v));
    hi = std::max(hi, v);
  }
  // (dY/dX) / (mean Y / X) is 1 everywhere else; the zero mean lies a fifth
  // of the range (0) above the maximum.
  EXPECT_NEAR(hi, 1, 1e-5);
  EXPECT_EQ(Logged("Normalised 1st derivative of 'curve'."), 1u);
}

TEST_F(SpectrumProcessing, ArithmeticWithAConstant) {
  ImageHeaderType* src = Curve({0, 1, 2, 4}, {0, 1, 2, 4});
  g_promptAnswer = "0";
  dl_SpecMathX(3);
  // The prompt answers "0" and operation 3 divides, so it has to stop with an error before it
  // makes a copy.
  EXPECT_EQ(ErrorLines(), 1u) << "division by 0 is refused";
  EXPECT_EQ(GetCurrentData(), src);
  // Only the leading number counts; the letters after it are ignored.
  g_promptAnswer = "2.5abc";
  dl_SpecMathX(2);
  ImageHeaderType* out = Result(src, {0, 1, 2, 4});
  EXPECT_EQ(Xs(out), (std::vector<f32>{0, 2.5f, 5, 10}));
  EXPECT_EQ(LastCode(out), 51);
  EXPECT_EQ(Logged("Math op. to X values of curve"), 1u);
  // An operation works on the current item and leaves its result current, so the source has to be
  // chosen again before the next one.
  SetCurrentData(src);
  dl_SpecMathY(7);  // reciprocal: 1 / 0 becomes the maximum plus a fifth of the range
  out = GetCurrentData();
  // The finite results 1, 0.5 and 0.25 have a range of 0.75, and a fifth of that on top of the
  // maximum gives 1.15 for the reciprocal of 0.
  EXPECT_EQ(Ys(out), (std::vector<f32>{1.15f, 1, 0.5f, 0.25f}));
  EXPECT_EQ(LastCode(out), 52);
  SetCurrentData(src);
  g_promptAnswer = nullptr;
  dl_SpecMathY(1);
  EXPECT_EQ(GetCurrentData(), src) << "a cancelled prompt ends silently";
  dl_SpecMathY(0);
  EXPECT_EQ(Reports("SpecMath 0"), 1u);
}

TEST_F(SpectrumProcessing, SortingIsStableAndCarriesTheOtherAxis) {
  ImageHeaderType* src = Curve({3, 1, 2, 0}, {1, 0, 1, 2});
  dl_SpecMathY(8);
  ImageHeaderType* out = Result(src, {1, 0, 1, 2});
  EXPECT_EQ(Ys(out), (std::vector<f32>{0, 1, 1, 2}));
  // The two points with Y = 1 keep their order, so X = 3 still comes before X = 2. An unstable
  // sort could exchange them without the Y values showing it.
  EXPECT_EQ(Xs(out), (std::vector<f32>{1, 3, 2, 0}));
  EXPECT_EQ(LastCode(out), 59);
  EXPECT_EQ(Logged("Sort 'curve'in order of Y."), 1u);
  SetCurrentData(src);
  dl_SpecMathX(8);
  EXPECT_EQ(Xs(GetCurrentData()), (std::vector<f32>{0, 1, 2, 3}));
  EXPECT_EQ(LastCode(GetCurrentData()), 58);
}

TEST_F(SpectrumProcessing, DCBiasAtZeroOrTheMean) {
  // The points are out of order on purpose: the operation sorts by X before it looks for the value
  // at X = 0.
  ImageHeaderType* src = Curve({1, -2, 2, -1}, {5, -1, 7, 1});  // Y = 2X + 3
  dl_RemoveDCBias();
  ImageHeaderType* out = Result(src, {5, -1, 7, 1});
  EXPECT_EQ(Xs(out), (std::vector<f32>{-2, -1, 1, 2}));
  // Between (-1, 1) and (1, 5) the line passes X = 0 at Y = 3, and that is taken from every value:
  // -1, 1, 5 and 7 become -4, -2, 2 and 4.
  EXPECT_EQ(Ys(out), (std::vector<f32>{-4, -2, 2, 4}));
  EXPECT_EQ(LastCode(out), 70);
  EXPECT_EQ(Logged("Remove DC bias from 'curve'."), 1u);
  Curve({1, 2, 3}, {1, 2, 6});
  dl_RemoveDCBias();
  // X never reaches 0 here, so the mean of Y is used instead: (1 + 2 + 6) / 3 is 3.
  EXPECT_EQ(Ys(GetCurrentData()), (std::vector<f32>{-2, -1, 3}));
}

TEST_F(SpectrumProcessing, TwoSpectra) {
  // Made first, so that it has position 0 in the list, which is what the pick below returns.
  ImageHeaderType* second = Curve({0, 1, 2}, {2, 0, 4});
  std::strcpy(second->title, "other");
  ImageHeaderType* src = Curve({0, 1, 2}, {4, 3, 2});
  dl_DoubleSpecMath(0);
  EXPECT_EQ(Reports("DoubleSpecMath (0)"), 1u);
  g_pickIndex = -1;
  dl_DoubleSpecMath(1);
  EXPECT_EQ(src->next, nullptr) << "no pick: the copy is freed";
  EXPECT_EQ(GetCurrentData(), src);
  g_pickIndex = 0;  // the first spectrum of the list
  dl_DoubleSpecMath(5);
  ImageHeaderType* out = Result(src, {4, 3, 2});
  // 4 / 2, 3 / 0, 2 / 4: the quotient by zero lies a fifth of the range above.
  EXPECT_EQ(Ys(out), (std::vector<f32>{2, 2.3f, 0.5f}));
  EXPECT_EQ(LastCode(out), 69);
  EXPECT_EQ(Logged("Math. op. between 'curve' and 'other'."), 1u);
}

TEST_F(SpectrumProcessing, NoCurrentSpectrum) {
  SetSmooth(1, 3);
  dl_SmoothSpec();
  dl_RemoveDCBias();
  dl_SpecMathX(1);
  EXPECT_EQ(DiffSpec(1, 0, 5, 1), 0);
  EXPECT_EQ(GetDataListHead(), nullptr);
  // Each of the four operations logs exactly one error, and none of them makes an item.
  EXPECT_EQ(ErrorLines(), 4u);
}

TEST_F(SpectrumProcessing, ZoomKeepsThePointCountWithin17SamplesOrMore) {
  const std::vector<f32> x = Ramp(100, 0, 1);
  ImageHeaderType* src = Curve(x, x);
  // X from 10 to 25 takes in 16 samples, one too few; the next call goes to 26 and has 17.
  ZoomSpectrumTo(10, 25, -1e9f, 1e9f);  // 16 samples
  EXPECT_EQ(ErrorLines(), 1u);
  EXPECT_EQ(GetCurrentData(), src);
  EXPECT_EQ(src->next, nullptr) << "the copy is freed";
  ZoomSpectrumTo(10, 26, -1e9f, 20);
  ImageHeaderType* out = Result(src, x);
  ASSERT_EQ(out->nx, 100);
  EXPECT_FLOAT_EQ(Xs(out).front(), 10);
  EXPECT_FLOAT_EQ(Xs(out).back(), 26);
  // The 17 samples are spread over 100 points, 99 steps for 16 units of X, so point 50 lies at
  // about 18.08.
  EXPECT_FLOAT_EQ(Xs(out)[50], 10 + 16.0f * 50 / 99);
  EXPECT_FLOAT_EQ(Ys(out).back(), 20) << "Y limited to the picked range";
  EXPECT_EQ(LastCode(out), 54);
  EXPECT_EQ(Logged("Zoom into 'curve'."), 1u);
  // The end of the pick: abandoned does nothing; the operation is installed.
  InstallSpectrumPickOperations();
  EXPECT_EQ(FindPickOperation(kPickZoomSpec), &DoZoomSpec);
  EXPECT_EQ(DoZoomSpec(0), 1);
  EXPECT_EQ(out->next, nullptr);
  // The installed pick operations are global, so they are taken out again for the tests that
  // follow.
  ResetPickDispatch();
}

TEST_F(SpectrumProcessing, RampSplitsAtItsTurningPoint) {
  ImageHeaderType* src = Curve({0, 1, 2, 1, 0}, {5, 6, 7, 8, 9});
  dl_SeparateRampDirections();
  ImageHeaderType* a = Result(src, {5, 6, 7, 8, 9});
  ASSERT_NE(a->next, nullptr);
  ImageHeaderType* b = a->next;
  // The turning point belongs to the first part only, so the second starts at X = 1 and no sample
  // is stored twice.
  EXPECT_EQ(Xs(a), (std::vector<f32>{0, 1, 2}));
  EXPECT_EQ(Ys(a), (std::vector<f32>{5, 6, 7}));
  EXPECT_EQ(Xs(b), (std::vector<f32>{1, 0}));
  EXPECT_EQ(Ys(b), (std::vector<f32>{8, 9}));
  EXPECT_EQ(LastCode(a), 71);
  EXPECT_EQ(LastCode(b), 71);
  // The number in the log is the index of the first point after the turn, 3, and not the X value
  // there, which is 1.
  EXPECT_EQ(Logged("Split Ramp Directions 'curve' at X=3."), 1u);
  // A ramp that never turns gives an error, and the item stays current with nothing new made.
  ImageHeaderType* one = Curve({0, 1, 2, 3}, {0, 1, 2, 3});
  dl_SeparateRampDirections();
  EXPECT_EQ(GetCurrentData(), one);
  EXPECT_EQ(Errors().back(), "Spectroscopy ramp is one direction only");
}

TEST_F(SpectrumProcessing, FftNeedsAPowerOfTwoAndMakesNoItem) {
  Curve(Ramp(100, 0, 1), Ramp(100, 0, 1));
  dl_ShowSpecFFT(1);
  EXPECT_EQ(Errors().back(), "Number of points in spectrum must be a power of 2");
  std::vector<f32> y(256);
  // Eight whole periods fit into the 256 points, a power of 2.
  for (int i = 0; i < 256; ++i) y[i] = std::sin(2 * 3.14159265f * 8 * i / 256);
  ImageHeaderType* src = Curve(Ramp(256, 0, 1), y);
  dl_ShowSpecFFT(9);
  EXPECT_EQ(Reports("ShowSpecFFT 9"), 1u);
  dl_ShowSpecFFT(4);
  EXPECT_EQ(GetCurrentData(), src);
  EXPECT_EQ(src->next, nullptr);
  // The refused spectrum of 100 points is not logged, but the unknown mode 9 is, because its line
  // is written before the mode is looked at.
  EXPECT_EQ(Logged("Show FFT of 'curve'."), 2u);
}

TEST_F(SpectrumProcessing, FitForACaller) {
  const std::vector<f32> x = Ramp(20, -1, 0.1f);
  std::vector<f32> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = 1 + 2 * x[i] + 3 * x[i] * x[i];
  Curve(x, y);
  // The starting values -1 and 0 are wrong for a perfect fit, so outputs that were never written
  // would fail the checks. The 20 coefficients are room enough for the highest degree, 19.
  f64 c[20] = {}, sd = -1, r = 0;
  ASSERT_EQ(FitPolySpecData(2, c, &sd, &r, 0), 0);
  // Coefficients come with the constant term first, in the order of rising powers.
  EXPECT_NEAR(c[0], 1, 1e-5);
  EXPECT_NEAR(c[1], 2, 1e-5);
  EXPECT_NEAR(c[2], 3, 1e-5);
  EXPECT_NEAR(sd, 0, 1e-5);
  EXPECT_NEAR(r, 1, 1e-6);
  EXPECT_EQ(Logged("Fit poly degree 2 to 'curve'."), 1u);
  EXPECT_EQ(FitPolySpecData(-1, c, &sd, &r, 0), 1) << "no room for a negative degree";
  // A degree above 19 is cut to 19 instead of being refused, which keeps the result within the
  // caller's array.
  ASSERT_EQ(FitPolySpecData(25, c, &sd, &r, 0), 0);
  EXPECT_EQ(Logged("Fit poly degree 19 to 'curve'."), 1u) << "at most 19";
}

// A ramp of 200 points out and back: the measurement takes the 100 points
// of the chosen sweep and moves the cursor a click lands near.
TEST_F(SpectrumProcessing, MeasurementOfOneSweepMovesTheNearerCursor) {
  std::vector<f32> x(200), y(200);
  for (int i = 0; i < 200; ++i) {
    // X runs from 0 to 99 and back from 99 to 0, so each X occurs once in each sweep.
    x[i] = static_cast<f32>(i < 100 ? i : 199 - i);
    y[i] = 2 * x[i];
  }
  Curve(x, y);
  SpecMeasure(1);
  SpecMeasureCursors c = SpecMeasureState();
  EXPECT_EQ(c.points, 100);
  EXPECT_NEAR(c.dataX[0], 0, 1);
  EXPECT_NEAR(c.dataX[1], 99, 1);
  EXPECT_NEAR(c.dataY[1], 2 * c.dataX[1], 1e-3);
  // 50 pixels or more from both cursors: neither moves.
  const i16 far = static_cast<i16>(c.x[0] + 60);
  // Makes sure that the click is far from the second cursor too; otherwise that one could move and
  // the next checks would mean nothing.
  ASSERT_LT(far + 60, c.x[1]);
  EXPECT_EQ(SpecMeasureInteractive(1, far, 100, 1), 0);
  EXPECT_EQ(SpecMeasureState().x[0], c.x[0]);
  EXPECT_EQ(SpecMeasureState().x[1], c.x[1]);
  // 40 pixels is near enough to catch the first cursor, which then sits on the curve again, with Y
  // still twice X.
  EXPECT_EQ(SpecMeasureInteractive(1, static_cast<i16>(c.x[0] + 40), 100, 1), 0);
  c = SpecMeasureState();
  EXPECT_NEAR(c.dataY[0], 2 * c.dataX[0], 1e-3);
  EXPECT_GT(c.dataX[0], 1);
  EXPECT_EQ(SpecMeasureInteractive(4, 0, 0, 1), 1) << "the right button ends it";
  // Ending the measurement also clears its state, which the point count of 0 shows.
  EXPECT_EQ(SpecMeasureState().points, 0);
  EXPECT_EQ(ErrorLines(), 0u);
}

TEST_F(SpectrumProcessing, UnitFlagsAreHeldOnce) {
  wint_SPMCalType cal = ConversionCalibration();
  cal.forceSwitch = 1;
  cal.amplitudeSwitch = 1;
  SetConversionCalibration(cal);
  HoldUnitFlags();
  EXPECT_EQ(ConversionCalibration().forceSwitch, 0);
  ui_.ClearJournal();
  // A second hold must not store again. The flags are already 0 by now, and storing those would
  // lose the real settings; it gives a message instead.
  HoldUnitFlags();
  ASSERT_EQ(ui_.Journal().size(), 1u);
  EXPECT_EQ(ui_.Journal()[0].text, "Still stored flags");
  RestoreUnitFlags();
  EXPECT_EQ(ConversionCalibration().forceSwitch, 1);
  EXPECT_EQ(ConversionCalibration().amplitudeSwitch, 1);
  // Nothing is held any more, so a second restore leaves the flags alone.
  RestoreUnitFlags();
  EXPECT_EQ(ConversionCalibration().forceSwitch, 1);
  ResetConversionCalibration();
}

TEST_F(SpectrumProcessing, PlotSettingsAndLogarithmicAxisChecks) {
  wint_PlotParamType p{};
  dl_GetPlotParam(&p);
  // Limits given the wrong way round are exchanged, and a step of 0 is replaced by a hundredth of
  // the range: (5 - 1) / 100 is 0.04.
  p.xMin = 5;
  p.xMax = 1;
  p.xStep = 0;
  p.logY = 1;
  dl_SetPlotParam(&p);
  wint_PlotParamType back{};
  dl_GetPlotParam(&back);
  EXPECT_EQ(back.xMin, 1);
  EXPECT_EQ(back.xMax, 5);
  EXPECT_FLOAT_EQ(back.xStep, 0.04f);
  // The first Y value is 0, which has no logarithm; X is positive throughout, so only the Y axis
  // is reported.
  Curve({1, 2, 3}, {0, 1, 2});
  ui_.ClearJournal();
  dl_CheckLogAxesXY();
  ASSERT_EQ(ui_.Journal().size(), 1u);
  EXPECT_EQ(ui_.Journal()[0].text,
            "Cannot use logarithmic scale for the axis Y, because there is value of 0 and under.");
  dl_GetPlotParam(&back);
  EXPECT_EQ(back.logY, 1u) << "the setting stays";

  // A font height past the 32-bit range in sixths stays at the range's end.
  const wint_PlotParamType original = back;
  const std::int32_t huge = INT32_MAX;
  // The font is kept as raw bytes with the height in its first four, hence the copies instead of a
  // field access.
  std::memcpy(p.fonts[0], &huge, sizeof huge);
  dl_SetPlotParam(&p);
  dl_GetPlotParam(&back);
  std::int32_t height = 0;
  std::memcpy(&height, back.fonts[0], sizeof height);
  // The height is stored in sixths, so INT32_MAX would overflow. It is held at the end of the
  // range and reads back as INT32_MAX / 6, which is 357913941.
  EXPECT_EQ(height, INT32_MAX / 6);
  // Plot settings are global, so the earlier ones are put back before the plot is reset.
  dl_SetPlotParam(&original);
  ResetSpecPlot();
}

TEST(SpectrumKernels, Searches) {
  const f32 a[] = {0, 1, 2};
  struct Case {
    f32 v;
    i32 index;
  };
  // A value halfway between two entries goes to the upper one (1.5 gives index 2), and values
  // outside the array go to its nearer end.
  for (const Case c : {Case{1.5f, 2}, Case{5, 2}, Case{-5, 0}, Case{0.2f, 0}, Case{1, 1}})
    EXPECT_EQ(FindNearestIndex(a, 3, c.v), c.index) << c.v;
  const f32 ramp[] = {0, 1, 2, 3, 2, 1};
  // The peak is at index 3; the function returns the index after it, the first point of the
  // falling part, and -1 where the slope never changes or there is no array.
  EXPECT_EQ(FindSlopeSignChange(ramp, 6), 4);
  EXPECT_EQ(FindSlopeSignChange(a, 3), -1);
  EXPECT_EQ(FindSlopeSignChange(nullptr, 3), -1);
  // X = 1 occurs twice, a step in Y from 2 to 4. Below it the first of the pair is used, so 0.5
  // gives 1; above it the second, so 1.5 gives 5.
  const f32 x[] = {0, 1, 1, 2}, y[] = {0, 2, 4, 6};
  EXPECT_EQ(InterpolateAt(x, y, 4, 3), 6) << "beyond the last X";
  EXPECT_EQ(InterpolateAt(x, y, 4, -1), 0);
  EXPECT_EQ(InterpolateAt(x, y, 4, 0.5), 1);
  EXPECT_EQ(InterpolateAt(x, y, 4, 1.5), 5);
}

TEST(SpectrumKernels, SavitzkyGolayWeights) {
  // The five-point second derivative: 2, -1, -2, -1, 2 over 7.
  const f32 e[5][5] = {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}};
  EXPECT_FLOAT_EQ(SavitzkyGolayPoint(e[0], 2, 1), 2.0f / 7);
  EXPECT_FLOAT_EQ(SavitzkyGolayPoint(e[1], 2, 1), -1.0f / 7);
  EXPECT_FLOAT_EQ(SavitzkyGolayPoint(e[2], 2, 1), -2.0f / 7);
  EXPECT_FLOAT_EQ(SavitzkyGolayPoint(e[0], 1, 1), -2.0f / 10);
  // Only the first and second derivatives exist; any other order tested here, such as 3, gives 0.
  EXPECT_EQ(SavitzkyGolayPoint(e[0], 3, 1), 0);
  // A parabola k^2 over every half-width: second derivative 2, first 0.
  for (int m = 2; m <= 12; ++m) {
    std::vector<f32> w(2 * m + 1);
    for (int j = 0; j <= 2 * m; ++j) w[j] = static_cast<f32>((j - m) * (j - m));
    // The last argument is the half-width less one, so m from 2 to 12 covers every window from 5
    // to 25 points.
    EXPECT_NEAR(SavitzkyGolayPoint(w.data(), 2, m - 1), 2, 1e-4) << m;
    EXPECT_NEAR(SavitzkyGolayPoint(w.data(), 1, m - 1), 0, 1e-4) << m;
  }
}

TEST(SpectrumKernels, NoDataValuesTakeTheRangeOfTheOthers) {
  // The ordinary values are 1 and 3. A fifth of their range, 0.4, is added above for 3.4 and taken
  // off below for 0.6, by the sign of the mark. The last entry shows that a value merely close to
  // the mark is replaced too.
  std::vector<f32> v{kNoDataValue, 1, 3, -kNoDataValue, 9.9995e30f};
  ClampNoDataValues(v.data(), 5);
  EXPECT_EQ(v, (std::vector<f32>{3.4f, 1, 3, 0.6f, 3.4f}));
}

}  // namespace

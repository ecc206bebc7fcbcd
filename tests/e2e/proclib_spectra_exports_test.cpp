// proclib's spectrum exports as the host calls them: stored spectra opened,
// smoothed and differentiated with the dialogs' records, changed by
// constants and by a second spectrum the user picks, their bias removed,
// zoomed by a pick, split at the ramp's turn, fitted, plotted, measured, and
// the results saved as spectrum files that open again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/proclib_exports_fixture.h"
#include "proc/interface/ap_slots.h"
#include "vorlan/plot_param.h"
#include "vorlan/proclib_plot.h"
#include "vorlan/proclib_spectra.h"

namespace {

namespace ap = vorlan::proc::ap;

class ProclibSpectraExports : public ProclibExports {
 protected:
  ProclibSpectraExports() : ProclibExports("proclib-spectra-exports") {}
};

TEST_F(ProclibSpectraExports, ProcessingMakesNewSpectraThatSaveAndOpen) {
  Run([&] {
    // The dialogs' records: points made odd and clamped.
    wint_SmoothSpecParamType smooth{1, 4};
    CALL(dl_SetSmoothSpecParam, &smooth);
    EXPECT_EQ(smooth.points, 5);
    smooth = {1, 40};
    CALL(dl_SetSmoothSpecParam, &smooth);
    EXPECT_EQ(smooth.points, 25);
    smooth = {1, 3};
    CALL(dl_SetSmoothSpecParam, &smooth);
    wint_SmoothSpecParamType got{};
    CALL(dl_GetSmoothSpecParam, &got);
    EXPECT_EQ(got.mode, 1u);
    EXPECT_EQ(got.points, 3);
    wint_DiffSpecParamType diff{1, 2};
    CALL(dl_SetDiffSpecParam, &diff);
    EXPECT_EQ(diff.points, 5);
    wint_DiffSpecParamType gotDiff{};
    CALL(dl_GetDiffSpecParam, &gotDiff);
    EXPECT_EQ(gotDiff.mode, 1u);
    EXPECT_EQ(gotDiff.points, 5);

    ImageHeaderType* curve = OpenSpectrum("curve", {0, 1, 2}, {1, 4, 10});
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->kind, 2u);
    EXPECT_EQ(CALL(dl_IsLapSpec), 0);
    CALL(dl_SmoothSpec);
    ImageHeaderType* smoothed = Current();
    ASSERT_NE(smoothed, curve);
    EXPECT_EQ(Ys(smoothed), (std::vector<float>{2, 5, 8}));
    EXPECT_EQ(Ys(curve), (std::vector<float>{1, 4, 10})) << "the source is kept";
    EXPECT_TRUE(Logged("Smooth 'curve' over 3 points."));
    ImageHeaderType* again = SaveAndReopen("smoothed", 7);
    ASSERT_NE(again, smoothed);
    EXPECT_EQ(Ys(again), Ys(smoothed));
    EXPECT_EQ(Xs(again), Xs(smoothed));

    // Y = X^2 rising: the first derivative is 2X.
    const std::vector<float> x = Ramp(40, -10, 0.5f);
    std::vector<float> square(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) square[i] = x[i] * x[i];
    ImageHeaderType* parabola = OpenSpectrum("parabola", x, square);
    CALL(dl_DiffSpec);
    ImageHeaderType* slope = Current();
    ASSERT_NE(slope, parabola);
    for (int i = 0; i < slope->nx; ++i) EXPECT_NEAR(Ys(slope)[i], 2 * Xs(slope)[i], 1e-3) << i;
    EXPECT_TRUE(Logged("1st derivative of 'parabola'."));

    // Constants on X and Y, sorting, the bias at X = 0.
    ImageHeaderType* line = OpenSpectrum("line", {1, -2, 2, -1}, {5, -1, 7, 1});  // Y = 2X + 3
    Answers().QueueAnswer("2.5");
    CALL(dl_SpecMathX, 2);
    EXPECT_EQ(Xs(Current()), (std::vector<float>{2.5f, -5, 5, -2.5f}));
    CALL(dl_SetCurrentImagePtr, line);
    CALL(dl_SpecMathY, 5);
    EXPECT_EQ(Ys(Current()), (std::vector<float>{-5, 1, -7, -1}));
    CALL(dl_SetCurrentImagePtr, line);
    CALL(dl_RemoveDCBias);
    EXPECT_EQ(Xs(Current()), (std::vector<float>{-2, -1, 1, 2}));
    EXPECT_EQ(Ys(Current()), (std::vector<float>{-4, -2, 2, 4}));
    EXPECT_TRUE(Logged("Remove DC bias from 'line'."));
    CALL(dl_SetCurrentImagePtr, line);
    Answers().QueueAnswer("0");
    const int items = Items();
    CALL(dl_SpecMathX, 3);
    EXPECT_EQ(Items(), items) << "division by 0 is refused";
    EXPECT_EQ(Current(), line);

    // The second spectrum is the user's pick among the spectra (index 0:
    // the first, "curve").
    ImageHeaderType* other = OpenSpectrum("other", {0, 1, 2}, {4, 3, 2});
    Answers().QueueAnswer("0");
    CALL(dl_DoubleSpecMath, 1);
    ASSERT_NE(Current(), other);
    EXPECT_EQ(Ys(Current()), (std::vector<float>{5, 7, 12}));
    EXPECT_TRUE(Logged("Math. op. between 'other' and 'curve'."));

    // A ramp that turns splits into its two sweeps.
    ImageHeaderType* turning = OpenSpectrum("turning", {0, 1, 2, 1, 0}, {5, 6, 7, 8, 9});
    CALL(dl_SeparateRampDirections);
    ImageHeaderType* first = Current();
    ASSERT_NE(first, turning);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(Xs(first), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(Ys(first->next), (std::vector<float>{8, 9}));
    EXPECT_TRUE(Logged("Split Ramp Directions 'turning' at X=3."));
  });
}

TEST_F(ProclibSpectraExports, PlotsZoomFitAndMeasure) {
  Run([&] {
    const std::vector<float> x = Ramp(64, 0, 1);
    ImageHeaderType* ramp = OpenSpectrum("ramp", x, x);
    const std::size_t windows = Proc().WindowIds().size();
    CALL(dl_pb_DisplaySpec);
    EXPECT_GE(Proc().WindowIds().size(), windows);
    EXPECT_TRUE(Logged(">  dl_pb_DisplaySpec"));

    // The zoom: two corners picked over the plot make the zoomed copy.
    CALL(dl_ZoomSpec);
    ASSERT_TRUE(Proc().Pick().open);
    const vorlan::host::PickRequest pick = Proc().Pick();
    const int w = pick.right - pick.left, h = pick.bottom - pick.top;
    PickEvent(w / 4, h / 4, 0);
    EXPECT_EQ(Click(w / 4, h / 4), 0);
    PickEvent(3 * w / 4, 3 * h / 4, 0);
    Click(3 * w / 4, 3 * h / 4);
    ImageHeaderType* zoomed = Current();
    ASSERT_NE(zoomed, ramp);
    EXPECT_GT(Xs(zoomed).front(), 0.0f);
    EXPECT_LT(Xs(zoomed).back(), 63.0f);
    EXPECT_TRUE(Logged("Zoom into 'ramp'."));

    // A fit of degree 1 to the line, then the prompt is cancelled.
    CALL(dl_SetCurrentImagePtr, ramp);
    Answers().QueueAnswer("1");
    Answers().QueueAnswer(vorlan::host::kCancelAnswer);
    CALL(dl_FitPoly2Spec);
    EXPECT_TRUE(Logged("Fit poly degree 1 to 'ramp'."));

    // The FFT of a 64-point spectrum is plotted; 63 points are refused.
    const std::size_t graphs = Proc().GetJournal().Count(ap::kOpenGraphWindow);
    CALL(dl_ShowSpecFFT, 2);
    EXPECT_EQ(Current(), ramp) << "only plotted";
    OpenSpectrum("odd", Ramp(63, 0, 1), Ramp(63, 0, 1));
    EXPECT_FALSE(Logged("Number of points in spectrum must be a power of 2"));
    CALL(dl_ShowSpecFFT, 1);
    EXPECT_TRUE(Logged("Number of points in spectrum must be a power of 2"));

    // Group plot: its graph window and the host's item dialog (kind 1).
    CALL(dl_GroupSpecPlot);
    EXPECT_GT(Proc().GetJournal().Count(ap::kOpenGraphWindow), graphs);
    const auto dialogs = Proc().GetJournal().Calls(ap::kShowSelectItemDialog);
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back(), "1");

    // The measurement cursors over the first sweep, and the reference
    // spectra of an item that has none: only the trace.
    CALL(dl_SetCurrentImagePtr, ramp);
    CALL(dl_SpecMeasure, 1);
    EXPECT_TRUE(Logged(">  dl_SpecMeasure"));
    const std::size_t asked = Proc().GetJournal().Count(ap::kShowSelectItemDialog);
    CALL(dl_ShowSPSSpectrum);
    EXPECT_TRUE(Logged(">  DLL_ShowSPSSpectrum"));
    EXPECT_EQ(Proc().GetJournal().Count(ap::kShowSelectItemDialog), asked);

    // The log axes asked for in the plot record: a spectrum through 0
    // cannot be shown on them; the record stays as it was.
    wint_PlotParamType plot{};
    CALL(dl_GetPlotParam, &plot);
    plot.logX = plot.logY = 1;
    plot.xMin = 5;
    plot.xMax = 1;
    CALL(dl_SetPlotParam, &plot);
    wint_PlotParamType stored{};
    CALL(dl_GetPlotParam, &stored);
    EXPECT_EQ(stored.logX, 1u);
    EXPECT_EQ(stored.xMin, 1.0f) << "ranges put in order";
    EXPECT_EQ(stored.xMax, 5.0f);
    CALL(dl_CheckLogAxesX);
    EXPECT_TRUE(
        Boxed("Cannot use logarithmic scale for the axis X, because there is value of 0 "
              "and under."));
    CALL(dl_CheckLogAxesY);
    EXPECT_TRUE(Boxed("Cannot use logarithmic scale for the axis Y,"));
    CALL(dl_CheckLogAxesXY);
    EXPECT_TRUE(Boxed("Cannot use logarithmic scale for the axis X and Y,"));
    CALL(dl_GetPlotParam, &stored);
    EXPECT_EQ(stored.logY, 1u);
    OpenSpectrum("positive", Ramp(8, 1, 1), Ramp(8, 1, 1));
    const std::size_t after = Boxes().size();
    CALL(dl_CheckLogAxesXY);
    EXPECT_EQ(Boxes().size(), after) << "positive values show on log axes";
  });
}

}  // namespace

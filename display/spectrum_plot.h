// Spectra (curves, line profiles, grey-level histograms, frequency sweeps,
// phase curves) shown as an X-Y graph in the current frame store: a plot
// area of configurable size placed where the image display would put the
// next image, axes, ticks and numbers from the chart library, axis titles
// from the item, a frame, and the data as a polyline or as bars.
//
// A logarithmic axis is scaled by a power of ten so that the lower end of
// its range lies between 1 and 10; the graphics library's logarithmic units
// hold that factor, so the axis numbers and cursor read-outs show the true
// values.
#pragma once
#include "base/types.h"
#include "vorlan/plot_param.h"

struct ImageHeaderType;

// The library-wide plot settings; the fonts are display fonts 1 to 3 (the
// third the axis-number font) with their colour values.
struct SpecPlotSettings {
  i32 plotWidth = 512;
  i32 plotHeight = 512;
  i32 logX = 0;
  i32 logY = 0;
  i32 autoScale = 3;  // 1 X follows the data, 2 Y follows the data
  i32 grid1 = 1;
  i32 grid2 = 1;
  i32 axisPosition = 0;  // 0 axes cross at zero where they can; else at the minimum
  f32 xMin = -3.0f;
  f32 yMin = -10.0f;
  f32 xMax = 3.0f;
  f32 yMax = 10.0f;
  f32 xStep = 0.1f;
  f32 yStep = 0.1f;
};
extern SpecPlotSettings SpecPlot;

// The host's record into the settings: ranges put in order, each tick step
// raised to at least a hundredth of its range, font heights times 6.
void SetSpecPlotSettings(const wint_PlotParamType& record);
// The settings into the host's record, font heights divided by 6.
void GetSpecPlotSettings(wint_PlotParamType* record);

void ShowSpectrum(ImageHeaderType* item);
// Style 0 polyline, 1 bars; the width is truncated. The arrays are scaled in
// place on a logarithmic axis.
void PlotSpecXY(ImageHeaderType* item, f32* x, f32* y, i16 n, i16 logX, i16 logY, i16 style,
                f32 width, i16 colour, const char* xTitle, const char* yTitle, i16 phaseAxis);
void DrawSpecAxes(f32 x0, f32 x1, f32 y0, f32 y1, const char* xTitle, const char* yTitle,
                  i16 phaseAxis);
void DrawSpecCurve(ImageHeaderType* item, const f32* x, const f32* y, i16 n, i16 style, i16 width,
                   i16 colour);
void SetSpecPlotRanges(ImageHeaderType* item, i32 first, i32 n);
void AutoscaleSpec(i32 n, f32* x, f32* y, f32* x0, f32* x1, f32* y0, f32* y1);
void SaveSpecPlotState();
void RestoreSpecPlotState();

// Back to the state at load.
void ResetSpecPlot();

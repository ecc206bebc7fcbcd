// The spectrum operations that zoom, fit, transform or split the current
// spectrum: the zoom into a picked range (a two-point pick), the polynomial
// fit for a caller, the FFT amplitude plot, the split of a two-sweep ramp and
// the Y under a screen position. Zoom and split make new current items; the
// fit and the FFT plot only draw.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Shows the current spectrum and starts the two-point pick of the zoom.
void ZoomSpec();
// The end of the zoom pick (bit 0: accepted): the picked screen positions
// become the X and Y range of ZoomSpectrumTo.
i16 DoZoomSpec(i16 flags);
// A copy of the current spectrum, sorted by X, resampled over [xLow, xHigh]
// (data X) onto its n points, Y limited to [yLow, yHigh] (stored units);
// refused ("Invalid data entry") when fewer than 17 samples lie inside.
void ZoomSpectrumTo(f32 xLow, f32 xHigh, f32 yLow, f32 yHigh);

// Plots the FFT amplitude of the current spectrum with window 1 none, 2
// cosine, 3 Parzen, 4 Hamming, 5 cosine arch.
void ShowSpecFFT(i16 window);

// Splits a ramp that turns into its two sweeps: two new items, the first
// current (up to and including the turning point).
void SeparateRampDirections();

// Fits a polynomial of the given degree (at most 19) to the current
// spectrum's physical Y values: degree + 1 coefficients (constant first),
// standard deviation and correlation coefficient. With show the spectrum
// and the fitted curve are drawn. 0 on success, 1 when nothing was fitted.
i32 FitPolySpecData(i16 degree, f64* coefficients, f64* standardDeviation, f64* correlation,
                    u8 show);

// Y at the data X under screen x, on the polyline of the rising X.
f64 InterpolateSpecY(const f32* x, const f32* y, i32 n, i16 screenX);

// The zoom's end of pick; called once at start-up.
void InstallSpectrumPickOperations();

// A text line of a report beside a graph, left-justified (justify 0) or
// centred (1) at (x, y) from the top of the window, with pen colour 5 and
// the given text colour; drawn into the current frame store's list.
void WriteGraphText(i32 x, i32 y, const char* text, i16 colour, u16 justify);

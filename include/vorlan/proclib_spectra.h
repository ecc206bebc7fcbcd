// proclib's spectrum exports: the spectra attached to an image, and the
// processing, measurement and plots of the current spectrum.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

// With a current item that has attached reference spectra: shows the image
// for the reference-spectrum browser, records the item-selection request
// (reference spectra, the current frame store) and asks the host to open
// its item dialog for them (kind 2). Otherwise only the trace.
VORLAN_EXPORT void dl_ShowSPSSpectrum();

// ---- Spectrum processing ----------------------------------------------
// Each operation copies the current spectrum, processes the copy and makes
// it the current item; the source is never changed.

#pragma pack(push, 1)
// Smoothing of dl_SmoothSpec: mode 1 moving average, 2 median; points odd,
// 3 to 25.
struct wint_SmoothSpecParamType {
  std::uint32_t mode;
  std::uint16_t points;
};
// wint_DiffSpecType of dl_DiffSpec: 1 first, 2 second, 3 normalised first, 4
// normalised second derivative.
using wint_DiffSpecType = std::uint32_t;
struct wint_DiffSpecParamType {
  wint_DiffSpecType mode;
  std::uint16_t points;  // window, odd, 5 to 25
};
#pragma pack(pop)
static_assert(sizeof(wint_SmoothSpecParamType) == 6);
static_assert(offsetof(wint_SmoothSpecParamType, points) == 4);
static_assert(sizeof(wint_DiffSpecParamType) == 6);
static_assert(offsetof(wint_DiffSpecParamType, points) == 4);

// Smooths the current spectrum with the held mode and points.
VORLAN_EXPORT void dl_SmoothSpec();
VORLAN_EXPORT void dl_GetSmoothSpecParam(wint_SmoothSpecParamType* record);
// Keeps the record; its points are made odd and clamped to 3..25, also in
// the host's record.
VORLAN_EXPORT void dl_SetSmoothSpecParam(wint_SmoothSpecParamType* record);
// Differentiates the current spectrum with the held mode and window.
VORLAN_EXPORT void dl_DiffSpec();
VORLAN_EXPORT void dl_GetDiffSpecParam(wint_DiffSpecParamType* record);
// Keeps the record; its window is made odd and clamped to 5..25, also in the
// host's record.
VORLAN_EXPORT void dl_SetDiffSpecParam(wint_DiffSpecParamType* record);
// Operation op (1 add, 2 multiply, 3 divide by a constant the user enters; 4
// logarithm, 5 negation, 6 absolute value, 7 reciprocal; 8 sort) on the X or
// the Y values of the current spectrum.
VORLAN_EXPORT void dl_SpecMathX(std::int16_t op);
VORLAN_EXPORT void dl_SpecMathY(std::int16_t op);
// The Y values of the current spectrum with those of a second spectrum the
// user picks: 1 sum, 2 difference, 3 absolute difference, 4 product, 5
// quotient, 6 mean.
VORLAN_EXPORT void dl_DoubleSpecMath(std::int16_t op);
// Subtracts the Y at X = 0 (or the mean when X does not cross 0).
VORLAN_EXPORT void dl_RemoveDCBias();
// Shows the current spectrum and lets the user pick the corners of the range
// to zoom into; the zoomed copy becomes current when the pick ends.
VORLAN_EXPORT void dl_ZoomSpec();
// Fits polynomials of the degrees the user enters (until the prompt is
// cancelled) to the current spectrum and shows each fit with its report.
VORLAN_EXPORT void dl_FitPoly2Spec();
// Plots the FFT amplitude of the current spectrum (window 1 none, 2 cosine,
// 3 Parzen, 4 Hamming, 5 cosine arch); the length must be a power of 2.
VORLAN_EXPORT void dl_ShowSpecFFT(std::int16_t window);
// Splits a spectrum whose ramp turns into its two sweeps.
VORLAN_EXPORT void dl_SeparateRampDirections();
// Shows the current item.
VORLAN_EXPORT void dl_pb_DisplaySpec();
// Opens the "Group Plot" graph window (768 x 512) and the host's item
// dialog for a group plot of spectra (kind 1) over the current frame store.
VORLAN_EXPORT void dl_GroupSpecPlot();
// 1 when the current item was recorded in both sweep directions (force and
// friction force curves, LMC curves, frequency sweeps with phase), else 0
// (also without a current item).
VORLAN_EXPORT std::int32_t dl_IsLapSpec();
// Opens the measurement window over the current spectrum and starts the
// two-cursor measurement of its first sweep (flag 1) or its second (0).
VORLAN_EXPORT void dl_SpecMeasure(std::int32_t flag);

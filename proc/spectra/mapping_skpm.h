// Images from a whole spectroscopy-mapping set, pixel by pixel from each
// pixel's spectrum: the SKPM extraction fits a parabola to every pixel's
// force-voltage curve and maps the surface potential (minus the voltage of
// the parabola's minimum) and its curvature; the VFM extraction maps each
// force curve's lowest value in its second half. Both run behind the cancel
// dialog and leave nothing partial behind.
#pragma once
#include "base/types.h"

// Fits every pixel's spectrum with a polynomial of `degree` (below 6): 6
// coefficients per pixel, pixel (x, y) at (y * width + x) * 6; 1 when every
// pixel was fitted.
i32 FitAllPointSpectra(i16 degree, f64* coefficients, u8 flag);
// The search polynomial c0 + c1 x + ... + c5 x^5.
void SetSearchPolynomial(const f64 (&coefficients)[6]);
f64 EvalPoly5(f64 x);
// Minimum of EvalPoly5 on [a, b]: its position (or its value with
// `wantValue`); status 0 when converged, -1 when not.
f64 GoldenSectionSearch(f64 a, f64 b, bool wantValue, i32* status);

void CITSExtractSKPM();
void CITSExtractVFM();

// The least-squares polynomial of a spectrum item: its Y values in the
// item's physical unit against X, optionally drawn over the spectrum in the
// fit colour. Both libraries fit spectra with it.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Largest degree fitted; a larger one is fitted with this.
inline constexpr i16 kMaxSpectrumFitDegree = 19;

// Fits degree + 1 coefficients (constant first) and gives the standard
// deviation and the correlation coefficient (either may be null). With
// show the display window is cleared, the spectrum drawn and the fitted
// curve over it. 0 on success; 1 with the catalogue error for a negative
// degree or no coefficient array.
[[nodiscard]] i32 FitSpectrumPolynomial(ImageHeaderType* item, i16 degree, f64* coefficients,
                                        f64* standardDeviation, f64* correlation, u8 show);

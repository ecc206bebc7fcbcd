// The operations that turn the current spectrum into a processed copy:
// smoothing, the median filter, arithmetic with a constant, sorting, the DC
// bias, arithmetic between two spectra and derivatives. Each copies the
// current spectrum (the copy is linked right after it), computes into the
// copy with the kernels of spectrum_kernels, adds the process code to its
// history, writes one sentence to the command log and makes the copy current
// and shows it. A stored item is never changed.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// The current item when it is a spectrum with values; otherwise reports
// "No spectra in memory" and gives null.
ImageHeaderType* CurrentSpectrumOrReport();
// The item's title as text (at most its 40 characters).
const char* SpectrumTitle(const ImageHeaderType* item, char (&text)[41]);

void SmoothSpec(i16 points);
void MedianFilterSpec(i16 points);
// Operation op on every value of one axis (0 X, 1 Y) of a copy: 1 + c, 2 *
// c, 3 / c, 4 natural logarithm, 5 negation, 6 absolute value, 7 reciprocal,
// in physical units.
void SpecMathApply(i16 op, i16 axis, f64 constant);
// Sorts a copy by Y (axis non-zero) or by X.
void SortSpec(i16 axis);
void RemoveDCBias();
// The Y values of the current spectrum combined with those of a second one
// the user picks (codes 1 to 6 of CombineSpectra).
void DoubleSpecMath(i16 op);
// Derivative into a copy; 1 on success, 0 otherwise. With show the copy
// becomes current and is drawn; without it (and on failure once the copy is
// made) the copy stays right after the source, not current.
i32 DiffSpec(i16 order, i16 normalise, i16 window, u8 show);

// Point operations on the data of the current image, each into a new item
// by the image-operation frame: arithmetic and bit operations with a
// constant and with a second image, the stretch of the pixel range to the
// full 16 bits and the contrast stretch by a number of standard deviations
// around the mean. The questions for the constants are the dialog's (the
// exports ask them and hand the answers in).
#pragma once
#include "base/types.h"

struct ImageHeaderType;

inline constexpr u8 kCodeNormalise = 19;
inline constexpr u8 kCodeNormaliseSD = 83;

// Operation `op` (1..8, checked by the caller) with the entered value: `k`
// for multiply (2) and divide (3, where 0 divides by 1.0), `c` for the bit
// operations (4..6) and add (7, a negative c subtracts) and subtract (8).
void SingleImageMathWith(i16 op, f64 k, i64 c);

// Operation `op` (1..10) between the current image and one the host lets
// the user choose; another number is an internal error.
void DoubleImageMath(i16 op);
// The same with the second image given: refused unless both are images of
// the same size.
void DoubleImageMathWith(i16 op, ImageHeaderType* second);

// Stretches the current image's pixel range to 0..65535; 1 done, else 0.
i32 NormaliseImage();

// The current image's histogram plotted against the distance from its mean
// level in standard deviations; its mean and standard deviation (level
// units) come back for NormaliseSDWith. False when nothing was plotted.
bool NormaliseSDPlot(f64* mean, f64* sd);
// The levels within k standard deviations of the mean stretched over the
// full grey scale, the mean staying in place.
void NormaliseSDWith(f64 mean, f64 sd, f64 k);

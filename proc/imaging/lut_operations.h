// Operations on the display colour table (LUT) of the current image: each
// makes a new item with a copy of the data and a changed table (arithmetic
// on the table, linearising, histogram equalisation), turns the table into
// data (the transform through the table), turns a colour-index image into a
// grey one, or plots the table or the grey-level histogram. The questions
// for the constants are the dialog's (the exports ask them).
#pragma once
#include "base/types.h"

inline constexpr u8 kCodeEqualise = 18;
inline constexpr u8 kCodeLineariseLUT = 85;
inline constexpr u8 kCodeRemoveLUTColours = 86;
inline constexpr u8 kCodeTransformThroughLUT = 103;

// Operation 1..8 (checked by the caller) on every entry: 1 invert, 2
// reverse, 3 add c (limited to 0..255), 4..6 AND, OR, XOR with c's low
// byte, 7 multiply and 8 divide by k (0 divides by 1e-8).
void MathLUTWith(i16 op, i32 c, f64 k);
void LineariseLUT();
void TransformThroughLUT();
void RemoveLUTColours();
// 1 when the equalised item was made, else 0.
i32 HistogramEqualise();
void DisplayLUT();
void DisplayHistogram();

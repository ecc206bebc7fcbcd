// Number-to-text conversions and floating-point equality tests exported by
// both libraries. The texts returned by dl_Int2Str and dl_Double2Str live in
// a buffer of the calling thread that the next call of the same function on
// that thread replaces; copy them before calling again. Texts passed in are
// zero-terminated byte strings; a null text counts as empty.
#pragma once
#include "vorlan/export.h"

// Decimal text with "," between groups of three digits ("-1,234,567").
VORLAN_EXPORT const char* dl_Int2Str(int value);
// Text chosen by the magnitude: "%.5f" below 1 down to "%.1f" below 10000,
// the grouped whole number below 1e9, "%.3e" outside, "0.0000" for 0.
VORLAN_EXPORT const char* dl_Double2Str(double value);
// The leading integer of the text with every "," removed (0 when none).
VORLAN_EXPORT int dl_Str2Int(const char* text);
// The leading floating-point number of the text with every "," removed.
VORLAN_EXPORT double dl_Str2Double(const char* text);
// Relative equality with `a` as the reference: |(a - b) / a| below 50 single
// (100 double) epsilons; both 0 are equal, exactly one 0 is not; a value that
// is not a number equals nothing.
VORLAN_EXPORT bool dl_AreFloatsEqual(float a, float b);
VORLAN_EXPORT bool dl_AreDoublesEqual(double a, double b);

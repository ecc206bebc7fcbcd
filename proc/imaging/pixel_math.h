// Point operations on planes of 16-bit pixels, each result kept in
// 0..65535: arithmetic and bit operations with a constant and between two
// planes, and the transform through a table of 256 levels read as a
// piecewise linear curve. They know no data item; image_math.h and
// lut_operations.h run them on items.
#pragma once
#include "base/image_view.h"

// The operations with a constant, by their number of the host's menu.
enum class ConstantOp { kInvert = 1, kMultiply, kDivide, kAnd, kOr, kXor, kAdd, kSubtract };

// `k` serves multiply and divide (truncated, limited; the caller has
// replaced a divisor of 0), `c` the others (bitwise with its low 16 bits;
// add and subtract limited at 65535 and 0).
void ConstantMathPixels(ImageView src, ConstantOp op, f64 k, i64 c, u16* dst);

// The operations between two planes of the same size, by their number of
// the host's menu: 1 (a + b) / 2, 2 (a + 65535 - b) / 2, 3 |a - b|,
// 4 a b / 65535, 5 a / b (a where b = 0), 6 AND, 7 OR, 8 XOR, 9 minimum,
// 10 maximum.
void TwoImageMathPixels(ImageView a, ImageView b, i16 op, u16* dst);

// Every pixel p through the level table T (p's high byte h, low byte l):
// T[0] x 255 for p = 0, T[h] x (255 - l) + T[h + 1] x l below 65280, else
// T[255] x 255; the results lie in 0..65025.
void LevelTablePixels(ImageView src, const u8 table[256], u16* dst);

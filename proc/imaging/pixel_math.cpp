/*
 * Computes each output pixel from the pixels at the same place in one or two planes, row by row.
 * Sources are read through their row accessor, while the output is packed with exactly nx values
 * to a row. The constant and table operations share one pixel loop and differ only in the function
 * handed to it.
 */
#include "proc/imaging/pixel_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A product or quotient truncated toward zero and limited to 0..65535 (NaN
// counts as 0).
u16 LimitValue(f64 v) {
  // Written as a negated comparison because a NaN fails every comparison and so lands here too.
  // Both limits are tested before the cast, since converting an out-of-range double to an integer
  // is undefined.
  if (!(v > 0.0)) return 0;
  if (v >= 65535.0) return 65535;
  return static_cast<u16>(v);
}

template <typename Op>
void EachPixel(ImageView src, u16* dst, Op op) {
  for (i32 r = 0; r < src.ny; ++r) {
    const u16* in = src.Row(r);
    u16* out = dst + static_cast<std::ptrdiff_t>(r) * src.nx;
    for (i32 x = 0; x < src.nx; ++x) out[x] = op(in[x]);
  }
}

}  // namespace

void ConstantMathPixels(ImageView src, ConstantOp op, f64 k, i64 c, u16* dst) {
  // A negative constant keeps its low bits: -1 becomes 65535, which leaves a pixel unchanged under
  // AND.
  const u16 bits = static_cast<u16>(c & 0xFFFF);
  switch (op) {
    case ConstantOp::kInvert: EachPixel(src, dst, [](u16 p) { return u16(65535 - p); }); break;
    case ConstantOp::kMultiply:
      EachPixel(src, dst, [k](u16 p) { return LimitValue(std::trunc(p * k)); });
      break;
    case ConstantOp::kDivide:
      EachPixel(src, dst, [k](u16 p) { return LimitValue(std::trunc(p / k)); });
      break;
    case ConstantOp::kAnd: EachPixel(src, dst, [bits](u16 p) { return u16(p & bits); }); break;
    case ConstantOp::kOr: EachPixel(src, dst, [bits](u16 p) { return u16(p | bits); }); break;
    case ConstantOp::kXor: EachPixel(src, dst, [bits](u16 p) { return u16(p ^ bits); }); break;
    case ConstantOp::kAdd:
      // The sum is formed in 64 bits, so it can pass 65535 before it is limited: 65000 + 1000
      // gives 65535.
      EachPixel(src, dst, [c](u16 p) { return u16(std::min<i64>(p + c, 65535)); });
      break;
    case ConstantOp::kSubtract:
      EachPixel(src, dst, [c](u16 p) { return u16(std::max<i64>(p - c, 0)); });
      break;
  }
}

void TwoImageMathPixels(ImageView a, ImageView b, i16 op, u16* dst) {
  for (i32 r = 0; r < a.ny; ++r) {
    const u16* pa = a.Row(r);
    const u16* pb = b.Row(r);
    u16* out = dst + static_cast<std::ptrdiff_t>(r) * a.nx;
    for (i32 x = 0; x < a.nx; ++x) {
      const u32 p = pa[x], q = pb[x];
      u32 v = 0;
      switch (op) {
        case 1: v = (p + q) >> 1; break;
        // Adding 65535 first keeps the unsigned difference from going below zero; equal pixels
        // give 32767.
        case 2: v = (p + 65535 - q) >> 1; break;
        case 3: v = p > q ? p - q : q - p; break;
        // The largest product, 65535 * 65535 = 4294836225, still fits in 32 unsigned bits.
        case 4: v = p * q / 65535; break;
        case 5: v = q == 0 ? p : p / q; break;
        case 6: v = p & q; break;
        case 7: v = p | q; break;
        case 8: v = p ^ q; break;
        case 9: v = std::min(p, q); break;
        case 10: v = std::max(p, q); break;
        // An unknown operation number writes zeros.
        default: break;
      }
      out[x] = static_cast<u16>(v);
    }
  }
}

void LevelTablePixels(ImageView src, const u8 table[256], u16* dst) {
  EachPixel(src, dst, [table](u16 p) -> u16 {
    if (p == 0) return static_cast<u16>(table[0] * 255);
    // From 65280 on the high byte is 255, and table[h + 1] would read past the table's end.
    if (p >= 65280) return static_cast<u16>(table[255] * 255);
    const u32 h = p >> 8, l = p & 255;
    // For p = 4736, h is 18 and l is 128; with table entries 10 and 20 the result is 10 * 127 + 20
    // * 128 = 3830.
    return static_cast<u16>(table[h] * (255 - l) + table[h + 1] * l);
  });
}

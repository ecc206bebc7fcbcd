// In-place complex FFT of 2^m single-precision values (split radix,
// decimation in time).
#pragma once
#include "base/types.h"

// `data` holds n = 2^m complex values as interleaved (real, imaginary) pairs.
// forward != 0: X_k = (1/n) sum_j x_j e^(-2 pi i jk/n) (scaled by 1/n);
// forward == 0: x_j = sum_k X_k e^(+2 pi i jk/n), unscaled, so a forward
// transform followed by the inverse restores the input. m outside 1..30 does
// nothing.
void FFT(f32* data, i32 m, i32 forward);

// Windows applied to a real signal before its Fourier transform, and the mean
// removal. Each multiplies the n single-precision values in place.
#pragma once
#include "base/types.h"

// Weight 0.54 - 0.46 cos(2 pi j / n): the period is n, not n - 1.
void HammingWindow(f32* signal, i32 n);

// Symmetric about the middle: kind 2 the triangular weight 1 - |t| / d (the
// "Parzen window"), any other kind the parabolic 1 - (t / d)^2 (the "Cosine
// arch window"), with t = j - (n - 1) / 2 and d = (n + 1) / 2.
void ParzenWindow(f32* signal, i32 n, i32 kind);

// Raised-cosine ramps over L = n * taper / 10 values at each end (taper in
// tenths of the length); with L below 2 nothing changes.
void CosineWindow(f32* signal, i32 n, i32 taper);

// Subtracts the mean of the signal (summed in single precision) from every value.
void CosineArchWindow(f32* signal, i32 n);

// The processing modules know the mean removal by this name.
inline void SubtractMean(f32* signal, i32 n) { CosineArchWindow(signal, n); }

// The neighbourhood filters of the current image, each into a new item by
// the image-operation frame: the 5- and 9-point medians, the derivative at
// an entered angle, the 3 x 3 and 5 x 5 convolutions (five built-in kernels
// and two user kernels each) and the five edge kernels. The kernels
// themselves are in filter_kernels.h.
#pragma once
#include "base/types.h"

// Process codes.
inline constexpr u8 kCodeDifferentiate = 16;
inline constexpr u8 kCodeMedian5 = 20;
inline constexpr u8 kCodeMedian9 = 21;

// 1 when the filtered item was made current, else 0.
i32 MedianFilter5();
i32 MedianFilter9();

// The two convolution engines: the new item made current (no process code
// yet); 1 done, 0 not.
i32 Convolve3x3Kernel(const i8 kernel[9]);
i32 Convolve5x5Kernel(const i8 kernel[25]);

// The kinds 1 to 5 use the built-in kernels, 6 and 7 the user kernels
// handed in (the two of that size, row by row).
void Convolve3x3(i16 kind, const i8 (&user)[2][9]);
void Convolve5x5(i16 kind, const i8 (&user)[2][25]);
void EdgeEnhance3x3(i16 kind);

// The derivative at `angle` degrees to the x axis (the dialog asks for it):
// c x (right - pixel) + s x (above - pixel) with s and c the sine and cosine
// times 32, truncated.
void DifferentiateImageAt(i32 angle);

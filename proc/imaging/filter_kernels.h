// The neighbourhood filters of the image processing as kernels on planes:
// the 5-point (cross) and 9-point (3 x 3) medians and the 3 x 3 and 5 x 5
// convolutions with signed-byte kernels, with the kernels the filter
// operations offer. They know no data item; the operations (filters.h) and
// the benchmarks call them.
#pragma once
#include "base/image_view.h"

// Kinds 1 to 5 of each built-in table, row by row; row 0 applies to the row
// above the pixel, column 0 to the column on its left.
inline constexpr int kBuiltInKernelKinds = 5;
extern const i8 kKernels3x3[kBuiltInKernelKinds][9];
extern const i8 kKernels5x5[kBuiltInKernelKinds][25];
extern const i8 kEdgeKernels3x3[kBuiltInKernelKinds][9];

// Medians into `dst` (nx x ny): the first and last rows and, in every other
// row, the first and last pixels are copies of the source; every other pixel
// is the third smallest of itself and its four neighbours (5 points) or the
// fifth smallest of its 3 x 3 block (9 points).
void MedianFilter5Pixels(ImageView src, u16* dst);
void MedianFilter9Pixels(ImageView src, u16* dst);

// Convolution with a `size` x `size` kernel (3 or 5) into `dst`: every inner
// pixel is the sum of pixel times entry over its block divided by the sum
// of the entries (1 when that is 0), truncated toward zero and limited to
// 0..65535. The border of size / 2 rows and columns is a copy of the source,
// or 0 when the entries sum to 0.
void ConvolvePixels(ImageView src, const i8* kernel, i32 size, u16* dst);

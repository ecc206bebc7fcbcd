// The grey-level histogram of an image: 256 bins, a pixel counting in the
// bin of its high byte (value >> 8).
#pragma once
#include "base/image_view.h"
#include "base/types.h"

struct ImageHeaderType;

inline constexpr int kHistogramBins = 256;

// Counts the pixels of the view's rectangle into `bins` (cleared first).
void HistogramOfPlane(ImageView view, u32 bins[kHistogramBins]);

// The histogram of all nx x ny pixels of an image item. Without an item or
// its pixels: the internal error "CalcHistogram", the bins cleared, false.
[[nodiscard]] bool CalcHistogram(const ImageHeaderType* item, u32 bins[kHistogramBins]);

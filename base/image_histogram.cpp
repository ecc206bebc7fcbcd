/*
 * Counts pixels by their high byte; the item-level function wraps its item in a view and leaves
 * clearing and counting to the plane kernel.
 */
#include "base/image_histogram.h"

#include <algorithm>

#include "base/errors.h"
#include "base/item_view.h"

void HistogramOfPlane(ImageView view, u32 bins[kHistogramBins]) {
  std::fill(bins, bins + kHistogramBins, 0u);
  if (view.Empty()) return;
  const ImageRect& r = view.rect;
  for (i32 y = std::max(r.top, 0); y <= std::min(r.bottom, view.ny - 1); ++y) {
    const u16* row = view.Row(y);
    for (i32 x = std::max(r.left, 0); x <= std::min(r.right, view.nx - 1); ++x) ++bins[row[x] >> 8];
  }
}

bool CalcHistogram(const ImageHeaderType* item, u32 bins[kHistogramBins]) {
  const ImageView view = ViewOfImage(item);
  // Runs before the empty check, so the bins are cleared on failure too.
  HistogramOfPlane(view, bins);
  if (view.Empty()) {
    ReportError(kInternalError, "%s", "CalcHistogram");
    return false;
  }
  return true;
}

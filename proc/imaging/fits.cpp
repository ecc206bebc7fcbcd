/*
 * Guards the surface fit on data items: it checks the items, sizes and degrees, turns the display
 * corners into image pixels and passes plane views and a request to FitPolySurface, whose true or
 * false becomes 0 or 1. Nothing is written before the checks pass.
 */
#include "proc/imaging/fits.h"

#include "base/errors.h"
#include "base/image_header.h"
#include "base/item_view.h"

i32 FitPoly2D(ImageHeaderType* dst, const ImageHeaderType* src, ImageHeaderType* background,
              u16 low, u16 high, i16 useRegion, const i16 cornerX[3], const i16 cornerY[3],
              i16 degX, i16 degY, f64* coefficients, f64* work) {
  // A null source counts as size 0, so the checks and the error report can run without reading it.
  const i32 nx = src ? src->nx : 0, ny = src ? src->ny : 0;
  const bool sizesMatch = [&] {
    if (!src || !src->pixelData || nx < 1 || ny < 1) return false;
    if (!dst || dst->nx != nx || dst->ny != ny || !dst->pixelData) return false;
    if (background && (background->nx != nx || background->ny != ny || !background->pixelData))
      return false;
    return !useRegion || (cornerX && cornerY);
  }();
  if (!sizesMatch || degX < 0 || degX > kMaxSurfaceDegree || degY < 0 || degY > kMaxSurfaceDegree ||
      !work) {
    ReportError(kInternalError, "FitPoly2D imi %p degx %d degy %d nx %d ny %d %p",
                static_cast<const void*>(src), degX, degY, nx, ny, static_cast<void*>(work));
    return 1;
  }

  // The corners come in 512-pixel display coordinates.
  RegionPoint corners[3];
  // Display 0..511 maps onto 0..nx - 1, truncated: with nx = 256, corner 300 gives 300 * 255 / 511
  // = 149.
  if (useRegion)
    for (int i = 0; i < 3; ++i)
      corners[i] = {cornerX[i] * (nx - 1) / 511, cornerY[i] * (ny - 1) / 511};
  SurfaceFitRequest request;
  request.degX = degX;
  request.degY = degY;
  request.low = low;
  request.high = high;
  request.corners = useRegion ? corners : nullptr;
  request.regionRecord = &PolyFitRecord;
  return FitPolySurface(ViewOfImage(src), PlaneOfImage(dst), PlaneOfImage(background), request,
                        coefficients, work)
             ? 0
             : 1;
}

/*
 * Runs the background kernels on image items and turns their 32-bit output back into 16-bit
 * pixels. Every subtractor goes through RunKernel, which checks the items, lets the kernel fill
 * the scratch buffer and the optional background memory, then stretches both into pixels and sets
 * the result's Z range. The result's pixels are not written until the kernel has finished reading
 * the source. A failed check or kernel returns 1 before that stage.
 */
#include "proc/levelling/background_subtraction.h"

#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "base/image_header.h"
#include "base/image_levelling.h"
#include "base/item_view.h"
#include "proc/imaging/fits.h"
#include "proc/levelling/background_kernels.h"

namespace {

// The argument check every subtractor starts with.
bool CheckItems(const char* name, ImageHeaderType* result, const ImageHeaderType* source,
                const void* work) {
  // Positive sizes matter because the kernels divide by width and height. The size of the work
  // buffer and the dimensions of the background item are not part of this test; the caller answers
  // for both.
  if (result && source && work && result->nx == source->nx && result->ny == source->ny &&
      source->pixelData && result->pixelData && source->nx > 0 && source->ny > 0)
    return true;
  // The sizes are printed through null tests because a missing item is one of the reasons for
  // getting here.
  ReportError(kInternalError, "%s %p %p %p %d %d %d %d", name, static_cast<void*>(result),
              static_cast<const void*>(source), work, result ? result->nx : 0,
              source ? source->nx : 0, result ? result->ny : 0, source ? source->ny : 0);
  return false;
}

// Runs one subtractor kernel on the items and packs its values: the
// difference into the result's pixels, the background into the background
// item's pixels (whose memory holds 8 bytes per pixel). `kernel(view, &out)`
// returns false after reporting a failure.
template <typename Kernel>
i32 RunKernel(const char* name, ImageHeaderType* result, const ImageHeaderType* source,
              ImageHeaderType* backgroundItem, void* work, Kernel kernel) {
  if (!CheckItems(name, result, source, work)) return 1;
  SubtractionOutput out;
  // The kernel writes one i32 per pixel, so it uses the first nx * ny * 4 bytes of the scratch
  // memory.
  out.difference = static_cast<i32*>(work);
  if (backgroundItem && backgroundItem->pixelData)
    out.background = reinterpret_cast<i32*>(backgroundItem->pixelData);
  if (!kernel(ViewOfImage(source), &out)) return 1;
  const i32 nx = source->nx, ny = source->ny;
  const WorkRange d = out.differenceRange, b = out.backgroundRange;
  // The lowest difference and the highest become the ends of the stretch, so negative differences
  // survive in the unsigned pixels.
  RescaleRows(out.difference, result, d.low, d.high, nx, ny, static_cast<i16>(nx));
  if (out.background)
    RescaleRows(out.background, backgroundItem, b.low, b.high, nx, ny, static_cast<i16>(nx));
  // Takes the unstretched limits, since the packed pixels no longer tell how large the differences
  // were.
  SetZRangeFromData(result, source, d.low, d.high);
  return 0;
}

}  // namespace

wint_SubtBckgrndParamType DefaultSubtBckgrndParam() {
  // Fields not named below stay zero through the empty braces.
  wint_SubtBckgrndParamType p{};
  p.Method = kSubtPolySurface;
  p.DegreeX = 1;
  p.DegreeY = 1;
  p.Degree = 1;
  // Both sets of points use the 512 x 512 display grid, not image pixels, so they suit images of
  // different sizes; Fit3PointPlane does the conversion for the plane points.
  const i16 plane[3][2] = {{170, 341}, {341, 341}, {256, 170}};
  const i16 region[3][2] = {{64, 448}, {448, 448}, {64, 64}};
  std::memcpy(p.PlanePoints, plane, sizeof plane);
  std::memcpy(p.RegionPoints, region, sizeof region);
  // Together these limits admit every 16-bit value, so a row mean restricted to the range equals
  // the plain mean until they are narrowed.
  p.RangeLow = 0;
  p.RangeHigh = 65535;
  return p;
}

// Subtractors ----------------------------------------------------------------

i32 SubtOffsets(ImageHeaderType* result, const ImageHeaderType* source, ImageHeaderType* background,
                void* work) {
  return RunKernel("SubtOffsets", result, source, background, work,
                   [](ImageView view, SubtractionOutput* out) {
                     SubtractRowMinimum(view, out);
                     // The row minimum kernel returns nothing and has no failure to report, so the
                     // wrapper supplies the success that RunKernel expects.
                     return true;
                   });
}

i32 SubtLineAveraging(ImageHeaderType* result, const ImageHeaderType* source,
                      ImageHeaderType* background, void* work, i16 useRange, u16 low, u16 high) {
  // Capturing by reference is enough here, as in the wrappers below, because RunKernel calls the
  // function before it returns and does not keep it.
  return RunKernel("SubtLineAveraging", result, source, background, work,
                   [&](ImageView view, SubtractionOutput* out) {
                     SubtractRowMean(view, useRange != 0, low, high, out);
                     return true;
                   });
}

i32 NonLinearBackgroundY(ImageHeaderType* result, const ImageHeaderType* source,
                         ImageHeaderType* background, void* work, i16 degree) {
  return RunKernel("NonLinearBackgroundY", result, source, background, work,
                   [&](ImageView view, SubtractionOutput* out) {
                     // The kernel's own answer is passed on, so running out of memory comes back
                     // to the caller as 1 with the result's pixels still unwritten.
                     return SubtractPolynomialY(view, degree, out);
                   });
}

i32 NonLinearBackgroundX(ImageHeaderType* result, const ImageHeaderType* source,
                         ImageHeaderType* background, void* work, i16 degree) {
  return RunKernel("NonLinearBackgroundX", result, source, background, work,
                   [&](ImageView view, SubtractionOutput* out) {
                     // Fits along the other axis, over the column means, with the same failure
                     // path as the Y form.
                     return SubtractPolynomialX(view, degree, out);
                   });
}

i32 Fit3PointPlane(ImageHeaderType* result, const ImageHeaderType* source,
                   ImageHeaderType* background, void* work, const i16 points[3][2]) {
  return RunKernel("Fit3PointPlane", result, source, background, work,
                   [&](ImageView view, SubtractionOutput* out) {
                     // Display points outside 0..511 are taken to the image's edge.
                     i32 pixels[3][2];
                     for (int p = 0; p < 3; ++p) {
                       // Display 0 maps to the first pixel and 511 to the last, which keeps each
                       // point inside the image as the kernel requires. Multiplying before
                       // dividing preserves precision: 170 in a 1024 wide image gives 170 * 1023 /
                       // 511 = 340, and -5 gives 0.
                       pixels[p][0] = std::clamp<i32>(points[p][0], 0, 511) * (view.nx - 1) / 511;
                       pixels[p][1] = std::clamp<i32>(points[p][1], 0, 511) * (view.ny - 1) / 511;
                     }
                     SubtractThreePointPlane(view, pixels, out);
                     return true;
                   });
}

i32 FitManualPlane(ImageHeaderType* result, const ImageHeaderType* source,
                   ImageHeaderType* background, void* work, i32 tiltX, i32 tiltY) {
  return RunKernel("FitManualPlane", result, source, background, work,
                   [&](ImageView view, SubtractionOutput* out) {
                     // The tilts are differences in pixel value over the full width and height, so
                     // the same numbers give a gentler slope per pixel on a larger image.
                     SubtractTiltPlane(view, tiltX, tiltY, out);
                     return true;
                   });
}

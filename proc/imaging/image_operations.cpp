/*
 * Runs the geometric operations on the current image: each takes the source, makes a new item,
 * lets a pixel kernel or ConvertImageSize fill it, adjusts the scan sizes where the geometry
 * changes and records a history code. Translation and rotation work in two stages: a Pick function
 * starts a point selection into the shared arrays, and the handler registered by
 * InstallImagePickOperations finishes the work when the pick ends. Rotation also holds its new
 * item in a global between the stages, so each way out must either hand it over or discard it.
 */
#include "proc/imaging/image_operations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/image_size_conversion.h"
#include "base/item_services.h"
#include "base/item_view.h"
#include "base/messages.h"
#include "display/frame_store.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "display/selection_outline.h"
#include "proc/imaging/geometric_transforms.h"
#include "proc/imaging/operation_frame.h"

// These arrays outlive the calls that start a pick, because the points are read later, when the
// pick has ended. The fourth drift corner is derived in DriftCorrect.
i16 TranslatePointsX[2], TranslatePointsY[2];
i16 RotationPointsX[3], RotationPointsY[3];
i16 DriftPointsX[4], DriftPointsY[4];

namespace {

constexpr i32 kMaxSide = 4096;

// The item made when the rotation picking starts, and its source.
ImageHeaderType* g_rotationItem = nullptr;
// Kept as an id, not a pointer, so that the source is looked up again when the pick ends and may
// by then be gone.
u32 g_rotationSourceId = 0;

// Exchanges the X and Y sizes of a quarter turn or transposition.
void SwapAxes(ImageHeaderType* im) {
  std::swap(im->nx, im->ny);
  std::swap(im->scanSizeX, im->scanSizeY);
  // The two fields hold floats but are declared with different types, so their bits are exchanged;
  // a plain conversion would change the values.
  const u32 second = std::bit_cast<u32>(im->reserved734);
  im->reserved734 = std::bit_cast<f32>(im->reserved738);
  im->reserved738 = second;
}

using Kernel = void (*)(ImageView, u16*);

// The frame for the operations that keep the pixel count: the new item is a
// copy of the current one, `kernel` fills it.
bool SimpleOperation(bool checkFftAndMapping, bool quiet, const char* waitText, Kernel kernel,
                     bool swapAxes, u8 code, ImageHeaderType** made) {
  // The source is fetched before the copy is made and stays the kernel's input. False means that
  // nothing was made and `made` is untouched.
  ImageHeaderType* src = CheckedCurrentImage(checkFftAndMapping);
  if (src == nullptr) return false;
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return false;
  if (!quiet) StatusPrintf("%s", waitText);
  kernel(ViewOfImage(src), im->pixelData);
  // The sizes change before the item is drawn or made current, so the steps that follow see the
  // turned shape. The kernel needs no swapped size, as it works from the source view.
  if (swapAxes) SwapAxes(im);
  // Quiet calls skip the status text and the drawing but still make the item current and enter it
  // in the history.
  if (quiet) {
    SetCurrentData(im);
    AddImProc2List(im, code);
  } else {
    DrawNewRows(src, im);
    MakeNewItemCurrent(im, code);
  }
  *made = im;
  return true;
}

// Returns 0 on success and 1 on failure, the reverse of the mirror and translation functions. A
// nonzero noCheck turns the FFT and mapping check off.
i32 Rotate(i16 quiet, i16 noCheck, Kernel kernel, bool swapAxes, u8 code, int degrees) {
  ImageHeaderType* im = nullptr;
  if (!SimpleOperation(noCheck == 0, quiet != 0, "Please wait while rotating image", kernel,
                       swapAxes, code, &im))
    return 1;
  if (!quiet) {
    TracePrintf("Rotate '%s' by %d degrees.\n", ItemTitle(im).c_str(), degrees);
    StatusClear();
  }
  return 0;
}

// Clearing the pointer makes a repeated call harmless, which matters because several exits may
// reach it.
void DropRotationItem() {
  if (g_rotationItem != nullptr) DiscardNewItem(g_rotationItem);
  g_rotationItem = nullptr;
}

void Interpolate(u16 n, u8 code) {
  ImageHeaderType* src = CheckedCurrentImage(true);
  if (src == nullptr) return;
  // Both sides must match for a refusal; a 256 x 128 image can still be converted to 256 points.
  if (src->nx == n && src->ny == n) {
    ReportError(err::kAlreadyThisSize);
    return;
  }
  ImageHeaderType* im = ConvertImageSize(src, n, 1);
  if (im == nullptr) return;
  SetCurrentData(im);
  AddImProc2List(im, code);
  DisplayImageInformation(im);
}

}  // namespace

i32 ImageMirrorY() {
  ImageHeaderType* im = nullptr;
  if (!SimpleOperation(true, false, "Please wait while taking mirror image", MirrorPixelsY, false,
                       kCodeReflectY, &im))
    return 0;
  TracePrintf("Take mirror image in Y of '%s'\n", ItemTitle(im).c_str());
  StatusClear();
  return 1;
}

i32 ImageMirrorX() {
  ImageHeaderType* im = nullptr;
  if (!SimpleOperation(true, false, "Please wait while taking mirror image", MirrorPixelsX, false,
                       kCodeReflectX, &im))
    return 0;
  TracePrintf("Take mirror image in X of '%s'\n", ItemTitle(im).c_str());
  StatusClear();
  return 1;
}

i32 RotateImage90(i16 quiet, i16 noCheck) {
  return Rotate(quiet, noCheck, RotatePixels90, true, kCodeRotate90, 90);
}

i32 RotateImage180(i16 quiet, i16 noCheck) {
  return Rotate(quiet, noCheck, RotatePixels180, false, kCodeRotate180, 180);
}

i32 RotateImage270(i16 quiet, i16 noCheck) {
  return Rotate(quiet, noCheck, RotatePixels270, true, kCodeRotate270, 270);
}

void TransposeImage() {
  ImageHeaderType* im = nullptr;
  if (!SimpleOperation(true, false, "Please wait while transposing image", TransposePixels, true,
                       kCodeTranspose, &im))
    return;
  TracePrintf("Transpose %s\n", ItemTitle(im).c_str());
  StatusClear();
}

void PickTranslateVector() {
  if (CheckedCurrentImage(true) == nullptr) return;
  SelectImagePoints(kPickTranslateVector, 2, TranslatePointsX, TranslatePointsY, kRegionLine, 0, 1,
                    0, 0, 0, 0, kPickHostCode);
}

// Called with the flags of the ended pick; a pick that was not accepted makes no item.
i32 ImageTranslate(i16 endFlags) {
  if ((endFlags & kPickAccepted) == 0) return 0;
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return 0;
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return 0;
  // The vector runs from the first point to the second, so what lay under the first ends up under
  // the second: (100,80) to (130,60) shifts by (30,-20).
  const i32 dx = TranslatePointsX[1] - TranslatePointsX[0];
  const i32 dy = TranslatePointsY[1] - TranslatePointsY[0];
  StatusPrintf("%s", "Please wait while translating image");
  TranslatePixels(ViewOfImage(src), dx, dy, im->pixelData);
  DrawNewRows(src, im);
  MakeNewItemCurrent(im, kCodeTranslate);
  TracePrintf("Translate image '%s' by (%d,%d)\n", ItemTitle(im).c_str(), dx, dy);
  StatusClear();
  return 1;
}

void PickRotationPoints() {
  ImageHeaderType* src = CheckedCurrentImage(true);
  if (src == nullptr) return;
  CancelOpenPick();    // an open pick releases what it prepared
  DropRotationItem();  // an earlier picking that never ended
  g_rotationItem = CopyNewHEader(src);
  if (g_rotationItem == nullptr) return;
  // Taken from the same source as the copy, so the end handler reads the pixels that belong to the
  // prepared item even if another image has become current.
  g_rotationSourceId = src->itemId;
  // The host's refusal starts no pick, so nothing would release the item.
  if (SelectImagePoints(kPickRotationPoints, 3, RotationPointsX, RotationPointsY, kRegionAngle, 0,
                        1, 0, 0, 0, 0, kPickHostCode) != 0)
    DropRotationItem();
}

void RotateImageByAngle(i16 endFlags) {
  ImageHeaderType* im = g_rotationItem;
  ImageHeaderType* src = GetDataItemFromId(g_rotationSourceId);
  if (im == nullptr) return;
  // The item was made when the picking began, so a cancelled pick, a vanished source or coinciding
  // points must discard it.
  if ((endFlags & kPickAccepted) == 0 || src == nullptr || src->pixelData == nullptr ||
      !CheckDistinctPoints(RotationPointsX, RotationPointsY, 3, true)) {
    DropRotationItem();
    return;
  }
  const i16* x = RotationPointsX;
  const i16* y = RotationPointsY;
  TracePrintf("Rotate (%d %d) (%d %d) (%d %d)\n", x[0], y[0], x[1], y[1], x[2], y[2]);
  StatusPrintf("%s", "Please wait while rotating image");
  const f32 angle = AngleBetweenPicks(x, y);
  const RotationFactors f = RotationFactorsFor(angle);
  // Both new sizes come from the old ones: the extent of the turned frame,
  // which is the same for a turn either way and past a quarter turn (the
  // factors' signs say only which way the frame turned).
  const f32 c = static_cast<f32>(std::abs(f.c)), s = static_cast<f32>(std::abs(f.s));
  // Projects both sides onto the new axes; the factors' scale of 16384 is divided out again. At 90
  // degrees c = 0 and s = 16384, so a scan of 100 by 50 becomes 50 by 100.
  auto turned = [c, s](f32 sx, f32 sy, f32* nx, f32* ny) {
    *nx = static_cast<f32>(static_cast<f64>(c * sx + s * sy) / 16384.0);
    *ny = static_cast<f32>(static_cast<f64>(s * sx + c * sy) / 16384.0);
  };
  f32 sizeX, sizeY;
  turned(src->scanSizeX, src->scanSizeY, &sizeX, &sizeY);
  // Written as a negated comparison so that a NaN size is refused as well as zero or a negative
  // one.
  if (!(sizeX > 0.0f) || !(sizeY > 0.0f)) {
    ReportError(err::kInvalidDataEntry);
    DropRotationItem();
    StatusClear();
    return;
  }
  im->scanSizeX = sizeX;
  im->scanSizeY = sizeY;
  f32 second734, second738;
  turned(src->reserved734, std::bit_cast<f32>(src->reserved738), &second734, &second738);
  im->reserved734 = second734;
  im->reserved738 = std::bit_cast<u32>(second738);

  RotatePixelsAbout(ViewOfImage(src), x[0], y[0], f, im->pixelData);
  DrawNewRows(src, im);
  // From here the item is an ordinary one. If the global still pointed to it, the next
  // PickRotationPoints would discard a finished image.
  g_rotationItem = nullptr;
  TracePrintf("Rotate '%s' by %6.1f degrees.\n", ItemTitle(im).c_str(), static_cast<f64>(angle));
  MakeNewItemCurrent(im, kCodeRotateTheta);
  StatusClear();
}

void DriftCorrect(i16 endFlags) {
  if ((endFlags & kPickAccepted) == 0) return;
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return;
  i16* x = DriftPointsX;
  i16* y = DriftPointsY;
  // The fourth corner closes the parallelogram in the shared arrays; MeasureDrift works from the
  // first three and derives its own.
  x[3] = static_cast<i16>(x[0] + x[2] - x[1]);
  y[3] = static_cast<i16>(y[0] + y[2] - y[1]);
  if (!CheckDistinctPoints(x, y, 3, true)) return;
  const DriftGeometry g = MeasureDrift(x, y);
  // Points on one line give newNy = 0 and stop here, which also keeps DriftCorrectPixels from
  // resampling with a zero sinT.
  if (g.newNx < 5 || g.newNy < 5) {
    ReportError(err::kImageTooSmall);
    return;
  }
  if (g.newNx > kMaxSide || g.newNy > kMaxSide) {
    ReportError(err::kImageTooLarge);
    return;
  }
  ImageHeaderType* im = NewSizedCopy(src, g.newNx, g.newNy);
  if (im == nullptr) return;
  // Length of a pixel vector in scan units, with X and Y scaled separately because their pixel
  // spacing may differ. The scan spans nx - 1 intervals: 100 pixels across a 257-pixel row of scan
  // size 512 measure 200. std::max avoids dividing by zero for a single column or row.
  auto along = [src](i32 dx, i32 dy) {
    const f64 px =
        static_cast<f64>(static_cast<f32>(dx) * src->scanSizeX) / std::max(src->nx - 1, 1);
    const f64 py =
        static_cast<f64>(static_cast<f32>(dy) * src->scanSizeY) / std::max(src->ny - 1, 1);
    return static_cast<f32>(std::hypot(px, py));
  };
  im->scanSizeX = along(g.x1 - g.x0, g.y1 - g.y0);
  im->scanSizeY = along(g.x2 - g.x1, g.y2 - g.y1);
  DriftCorrectPixels(ViewOfImage(src), g, im->pixelData);
  SetCurrentData(im);
  AddImProc2List(im, kCodeDriftCorrection);

  const i32 largest = std::max(g.newNx, g.newNy);
  // The comparisons are strict: a longest side of 127 gives 128, 128 gives 256, and 256 or more
  // gives 512, so large results are reduced.
  const u16 m = largest < 128 ? 128 : largest < 256 ? 256 : 512;
  ImageHeaderType* square = ConvertImageSize(im, m, 1);
  // The square replaces the corrected item, and becomes current before that one is discarded so
  // that the current item stays valid. If the conversion fails, the unsquared result remains
  // current.
  if (square != nullptr) {
    SetCurrentData(square);
    DiscardNewItem(im);
  }
  ImageHeaderType* current = GetCurrentData();
  DisplayImageInformation(current);
  TracePrintf("Drift correct '%s'.\n", ItemTitle(current).c_str());
}

void PadToPoints(i32 n) {
  ImageHeaderType* src = GetCurrentData();
  if (src == nullptr || !CheckHeaderIsImageType(src) || src->pixelData == nullptr) {
    ReportError(err::kNoImages);
    return;
  }
  // Both sides must be strictly smaller than n, so a 256 x 100 image is refused for 256 points.
  // This also meets PadPixels' need for room on each side.
  if (!(src->nx < n && src->ny < n) || n > kMaxSide) {
    ReportError(err::kImageTooLarge);
    return;
  }
  if (CheckedCurrentImage(true) == nullptr) return;
  ImageHeaderType* im = NewSizedCopy(src, n, n);
  if (im == nullptr) return;
  // The scan grows with the pixel count, which keeps the size of a pixel: 100 pixels over 10 units
  // padded to 256 cover 25.6.
  im->scanSizeX = static_cast<f32>(static_cast<f64>(im->scanSizeX) * n / src->nx);
  im->scanSizeY = static_cast<f32>(static_cast<f64>(im->scanSizeY) * n / src->ny);
  PadPixels(ViewOfImage(src), n, im->pixelData);
  DrawNewRows(src, im);
  MakeNewItemCurrent(im, kCodePadImage);
  TracePrintf("Pad %s to %d points\n", ItemTitle(im).c_str(), n);
}

void PadTo256Points() { PadToPoints(256); }
void PadTo512Points() { PadToPoints(512); }

void Interpolate128() { Interpolate(128, kCodeInterpolate128); }
void Interpolate256() { Interpolate(256, kCodeInterpolate256); }
void Interpolate512() { Interpolate(512, kCodeInterpolate512); }

void InstallImagePickOperations() {
  // The handlers return 1 whatever the operation's outcome. The && stops at the first refused
  // registration, and either refusal is reported once below.
  const bool installed = RegisterPickOperation(kPickRotationPoints,
                                               [](i16 buttons) -> i16 {
                                                 RotateImageByAngle(buttons);
                                                 return 1;
                                               }) &&
                         RegisterPickOperation(kPickTranslateVector, [](i16 buttons) -> i16 {
                           ImageTranslate(buttons);
                           return 1;
                         });
  if (!installed) ReportError(kInternalError, "InstallImagePickOperations");
}

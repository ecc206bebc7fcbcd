/*
 * Turns the current image into a new item by point operations: a constant or a second image
 * combined pixel by pixel, a range stretch, or a grey-level table. The operations check the
 * source, make a copy to receive the pixels, compute, and make that copy current under a history
 * code, leaving the source pixels as input. NormaliseSDPlot makes no item; it measures the mean
 * and deviation that NormaliseSDWith later takes as arguments.
 */
#include "proc/imaging/image_math.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/image_histogram.h"
#include "base/image_levelling.h"
#include "base/item_services.h"
#include "base/item_view.h"
#include "base/messages.h"
#include "display/spectrum_plot.h"
#include "proc/imaging/operation_frame.h"
#include "proc/imaging/pixel_math.h"

namespace {

constexpr u8 kCodeInvert = 23;
constexpr u8 kCodeMultiply = 24;
constexpr u8 kCodeBitwiseAnd = 25;
constexpr u8 kCodeDivide = 77;
constexpr u8 kCodeAdd = 100;
constexpr u8 kCodeSubtract = 101;
constexpr u8 kCodeAddImage = 30;  // the first of the ten two-image codes
constexpr u8 kCodeMinimum = 98;   // operations 9 and 10
constexpr i16 kPlotColour = 26;

// A new item for a point operation, its rows computed by `compute` and
// drawn, made current with `code`.
template <typename Compute>
void PointOperation(ImageHeaderType* src, u8 code, Compute compute) {
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return;
  StatusPrintf("%s", "Please wait");
  compute(im);
  DrawNewRows(src, im);
  MakeNewItemCurrent(im, code);
  StatusClear();
}

}  // namespace

void SingleImageMathWith(i16 op, f64 k, i64 c) {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return;
  const std::string title = ItemTitle(src);
  ConstantOp what = static_cast<ConstantOp>(op);
  u8 code = kCodeInvert;
  switch (op) {
    case 1: TracePrintf("Invert '%s'\n", title.c_str()); break;
    case 2:
      code = kCodeMultiply;
      TracePrintf("Multiply '%s' by %7.2lf\n", title.c_str(), k);
      break;
    case 3:
      if (k == 0.0) k = 1.0;
      code = kCodeDivide;
      TracePrintf("Divide '%s' by %7.2lf\n", title.c_str(), k);
      break;
    default:
      // Both operations end as an add or a subtract of a non-negative constant, chosen by sign:
      // operation 8 with 5 and operation 7 with -5 both become kSubtract with c = 5 and code 101.
      if (op == 8) c = -c;  // a positive entry subtracts
      if (op >= 7) {
        what = c >= 0 ? ConstantOp::kAdd : ConstantOp::kSubtract;
        code = c >= 0 ? kCodeAdd : kCodeSubtract;
        c = c < 0 ? -c : c;
      } else {
        // Operations 4, 5 and 6 get the codes 25, 26 and 27. IM_PSTR is indexed from 0 and the
        // codes from 1, hence the code - 1 below.
        code = static_cast<u8>(kCodeBitwiseAnd + op - 4);
      }
      TracePrintf("%s '%s' with %lld\n", IM_PSTR[code - 1], title.c_str(),
                  static_cast<long long>(c));
  }
  PointOperation(src, code, [&](ImageHeaderType* im) {
    ConstantMathPixels(ViewOfImage(src), what, k, c, im->pixelData);
  });
}

void DoubleImageMath(i16 op) {
  if (op < 1 || op > 10) {
    ReportError(kInternalError, "%s", "Double Math");
    return;
  }
  // Checked before the host asks for the second image, so the user is not asked in vain.
  if (CheckedCurrentImage(false) == nullptr) return;
  ImageHeaderType* second = SelectDataItemFromHost(true, kItemsSameSourceImages);
  if (second == nullptr) return;
  DoubleImageMathWith(op, second);
}

// Expects op in 1..10; DoubleImageMath has checked it before calling.
void DoubleImageMathWith(i16 op, ImageHeaderType* second) {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr || second == nullptr) return;
  // The pixels are read pairwise over the current image's size, so the
  // second image must be an image of that size.
  if (!CheckHeaderIsImageType(second) || second->pixelData == nullptr) {
    ReportError(err::kWrongImageType);
    return;
  }
  if (second->nx != src->nx || second->ny != src->ny) {
    ReportError(err::kPixelCountsDiffer);
    return;
  }
  // Two separate code ranges: operation 1 gives 30, 8 gives 37, 9 gives 98 and 10 gives 99.
  const u8 code =
      op <= 8 ? static_cast<u8>(kCodeAddImage + op - 1) : static_cast<u8>(kCodeMinimum + op - 9);
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return;
  StatusPrintf("%s", "Please wait");
  TwoImageMathPixels(ViewOfImage(src), ViewOfImage(second), op, im->pixelData);
  DrawNewRows(src, im);
  TracePrintf("%s '%s' with %s\n", IM_PSTR[code - 1], ItemTitle(src).c_str(),
              ItemTitle(second).c_str());
  MakeNewItemCurrent(im, code);
  StatusClear();
}

i32 NormaliseImage() {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return 0;
  StatusPrintf("%s", "Please wait while normalising image");
  ImageHeaderType* im = CopyNewHEader(src);
  u16 lo = 0, hi = 0;
  if (im == nullptr) {
    StatusClear();
    return 0;
  }
  PrepareImageDisplay(im->nx, im->ny, src->displayOption, src);
  // On failure the new item is not yet current and is discarded here, so no unfinished copy stays
  // behind.
  if (NormaliseRange(im, src, 1, &lo, &hi) == 0) {
    DiscardNewItem(im);
    StatusClear();
    return 0;
  }
  MakeNewItemCurrent(im, kCodeNormalise);
  TracePrintf("Normalise pixel range %u-%u. '%s'\n", unsigned{lo}, unsigned{hi},
              ItemTitle(im).c_str());
  StatusClear();
  return 1;
}

bool NormaliseSDPlot(f64* mean, f64* sd) {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return false;
  u32 bins[kHistogramBins];
  if (!CalcHistogram(src, bins)) return false;
  // Multiplied as doubles, so the pixel count cannot overflow 32 bits.
  const f64 n = static_cast<f64>(src->nx) * src->ny;
  f64 sum = 0.0, squares = 0.0;
  for (int i = 0; i < kHistogramBins; ++i) {
    sum += static_cast<f64>(i) * bins[i];
    squares += static_cast<f64>(i) * i * bins[i];
  }
  // Mean and variance come from the level counts, without a second pass over the pixels. Two
  // pixels at 10 and two at 14 give m = 12, variance 592 / 4 - 144 = 4 and s = 2, so level 14 is
  // plotted at 1.
  const f64 m = sum / n;
  const f64 variance = squares / n - m * m;
  // Rounding can leave the variance of an even image slightly negative. The floor of 1e-5 keeps
  // the division by s finite.
  f64 s = variance > 0.0 ? std::sqrt(variance) : 0.0;
  if (s < 1e-5) s = 1e-5;
  std::vector<f32> x(kHistogramBins), y(kHistogramBins);
  for (int i = 0; i < kHistogramBins; ++i) {
    x[i] = static_cast<f32>((i - m) / s);
    y[i] = static_cast<f32>(bins[i]);
  }
  PlotSpecXY(src, x.data(), y.data(), kHistogramBins, 0, 0, 1, x[1] - x[0], kPlotColour,
             "s.d. from mean", "No of pixels/grey level", 0);
  SetFSContents(src, 0);
  *mean = m;
  *sd = s;
  return true;
}

void NormaliseSDWith(f64 mean, f64 sd, f64 k) {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return;
  k = std::fabs(k);
  const i32 lo = static_cast<i32>(mean - k * sd);
  const i32 hi = static_cast<i32>(mean + k * sd);
  // A range narrower than one level would divide by zero; a width of 1 turns the stretch into a
  // steep step around the mean.
  const i32 d = hi - lo == 0 ? 1 : hi - lo;
  const f64 f = 255.0 / d;
  // The offset makes the mean map to itself. Mean 100, sd 20 and k = 2 give d = 80, f = 3.1875 and
  // o = -218: level 100 stays 100, level 60 clamps to 0 and level 140 becomes 228.
  const i32 o = static_cast<i32>((1.0 - f) * mean);
  auto level = [f, o](f64 i) { return std::clamp(static_cast<i32>(i * f) + o, 0, 255); };
  u8 table[256];
  if (src->displayOption == 0) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<u8>(level(i));
  } else {
    // Colour-index images: the lower half of the table keeps the reserved
    // colours, the upper half holds the 128 grey levels.
    for (int i = 0; i < 128; ++i) {
      // Grey level i of 128 is doubled to the 0..255 scale, stretched, halved and put back in the
      // upper half. With the numbers above, i = 50 gives level(100) = 100 and entry 178 = 128 +
      // 50, unchanged.
      table[i] = static_cast<u8>(i);
      table[i + 128] = static_cast<u8>((level(2.0 * i) >> 1) | 128);
    }
  }
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return;
  LevelTablePixels(ViewOfImage(src), table, im->pixelData);
  DrawNewRows(src, im);
  MakeNewItemCurrent(im, kCodeNormaliseSD);
  TracePrintf("Normalise SD '%s'\n", ItemTitle(im).c_str());
}

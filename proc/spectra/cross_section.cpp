/*
 * Cuts a spectroscopy map along a line and shows the cut as an image, with position along the line
 * across and voltage upwards. The line comes from a two-point pick or from a slider that moves a
 * full row or column; both end in CrossSectionDisplay, which needs the mapping image to be the
 * current item. It samples each image of the set along the line, raises each column by the local
 * height if the topography flag is set, and draws the picture. The picked points and the slider
 * block live in one shared state that the next pick or slider request overwrites.
 */
#include "proc/spectra/cross_section.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/image_size_conversion.h"
#include "base/messages.h"
#include "base/physical_values.h"
#include "base/strings.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/info_panel.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "display/selection_outline.h"
#include "proc/spectra/mapping_display.h"
#include "vorlan/proclib_scroll_bars.h"

namespace {

// Upper limit for both the samples along the line and the rows of the cut.
constexpr i32 kMaxSize = 4096;
// This value and the next lie below kFirstGreyValue, where the data greys start, so filled areas
// cannot be mistaken for measured values.
constexpr u16 kFillBelow = 2048;
constexpr u16 kThresholdDepth = 1792;
constexpr u16 kFirstGreyValue = 8960;
// A byte offset into the image header, so it must follow any change to that structure's layout.
constexpr std::size_t kTopographyFlagOffset = 3308;

struct CrossSectionState {
  SliderBlock slider{};
  // The pick fills the first two entries, points A and B. They must outlive the call that starts
  // the pick, because the points are used later, when PickedFlags runs.
  i16 x[3] = {}, y[3] = {};
};
CrossSectionState g;

bool TopographyFlag(const ImageHeaderType* im) {
  i16 flag = 0;
  std::memcpy(&flag, reinterpret_cast<const u8*>(im) + kTopographyFlagOffset, sizeof flag);
  return flag != 0;
}

// The stored value of a plane (or the image) at a fractional position.
f64 Bilinear(const u16* values, i32 nx, i32 ny, f64 x, f64 y) {
  const i32 ix = std::clamp(static_cast<i32>(x), 0, nx - 1);
  const i32 iy = std::clamp(static_cast<i32>(y), 0, ny - 1);
  // In the last column or row the neighbour is the pixel itself, so nothing beyond the plane is
  // read.
  const i32 jx = ix + 1 < nx ? ix + 1 : ix, jy = iy + 1 < ny ? iy + 1 : iy;
  const auto p = [&](i32 r, i32 c) {
    return static_cast<f64>(values[static_cast<i64>(r) * nx + c]);
  };
  // The weights on each axis add up to 1: between 10 and 20 at x = 0.25 the result is 0.75 * 10 +
  // 0.25 * 20 = 12.5. Clamping limits the indices but not the weights, so positions should lie
  // inside the plane.
  return (y - iy) * ((x - ix) * p(jy, jx) + (ix + 1 - x) * p(jy, ix)) +
         (iy + 1 - y) * ((x - ix) * p(iy, jx) + (ix + 1 - x) * p(iy, ix));
}

i16 PickedFlags(i16 flags) {
  // Flags without bit 0 draw nothing. Those that pass are odd, so as the event they are never 0 or
  // 2, and the picture of a picked line stays as a new item.
  if (!(flags & 1)) return 1;
  ImageHeaderType* im = GetCurrentData();
  CrossSectionDisplay(im, flags, g.x[0], g.y[0], g.x[1], g.y[1]);
  TracePrintf("Cross Section Display AB (%d,%d) - (%d,%d)\n", g.x[0], g.y[0], g.x[1], g.y[1]);
  return 1;
}

}  // namespace

ImageHeaderType* CrossSectionImage() {
  ImageHeaderType* im = CurrentMappingImage(false);
  if (im == nullptr) return nullptr;
  // The cut is defined for these two mapping modes; a mapping image in any other mode is refused
  // with an error.
  if (im->mappingMode != acq::kForceCurve && im->mappingMode != acq::kLmc) {
    ReportError(err::kNotForceCurve);
    return nullptr;
  }
  return im;
}

const SliderBlock* CrossSectionSlider(bool rows) {
  const ImageHeaderType* im = CrossSectionImage();
  if (im == nullptr) return nullptr;
  // The caller gets a pointer into the shared state, so the block is valid until the next request
  // for a slider rebuilds it.
  SliderBlock& s = g.slider;
  s = SliderBlock{};
  const i32 last = (rows ? im->ny : im->nx) - 1;
  s.minimum = 0;
  s.maximum = static_cast<f32>(last);
  // Starts in the middle: 256 rows give a maximum of 255 and a start at 128.
  s.value = static_cast<f32>((last + 1) / 2);
  std::snprintf(s.caption, sizeof s.caption, "%s", "SPS Mapping Cross Section Display");
  std::snprintf(s.minimumText, sizeof s.minimumText, "%.0f", 0.0);
  std::snprintf(s.maximumText, sizeof s.maximumText, "%.0f", static_cast<f64>(last));
  s.smallStep = 1;
  s.largeStep = 10;
  s.enabled = 1;
  s.word1 = s.word2 = -1;
  TracePrintf("%s", rows ? "Cross Section Display X\n" : "Cross Section Display Y\n");
  return &s;
}

void CrossSectionDisplayAB() {
  if (CrossSectionImage() == nullptr) return;
  // The points are picked on the displayed image, so it has to be on the screen before the pick
  // begins.
  if (!DisplayState.imageShown) DisplayCurrentImage(1);
  SelectImagePoints(kPickCrossSectionAB, 2, g.x, g.y, kRegionLine, 0, 0, 0, 0, 0, 0, kPickHostCode);
}

void CrossSectionSliderMoved(u16 id, i32 event, f32 value) {
  ImageHeaderType* im = GetCurrentData();
  if (im == nullptr) {
    ReportError(err::kNoImages);
    return;
  }
  // The fraction is dropped and a value outside the image is left for CrossSectionDisplay to
  // clamp. The X slider selects a row and cuts across the full width; any other id selects a
  // column.
  const i32 v = static_cast<i32>(value);
  if (id == kCrossSectionSliderX)
    CrossSectionDisplay(im, event, 0, v, im->nx - 1, v);
  else
    CrossSectionDisplay(im, event, v, 0, v, im->ny - 1);
}

f32 SampleLineMinMax(const ImageHeaderType* im, i32 samples, i32 xA, i32 yA, i32 xB, i32 yB,
                     u16* minimum, u16* maximum) {
  // On this exit the outputs are left untouched, so callers should set them beforehand.
  if (samples <= 0 || im == nullptr || im->pixelData == nullptr) return 0.0f;
  const i32 nx = im->nx, ny = im->ny;
  u16 lo = 65535, hi = 0;
  const auto take = [&](i32 x, i32 y) {
    // Positions outside the image are ignored, so they cannot widen the range.
    if (x < 0 || y < 0 || x >= nx || y >= ny) return;
    const u16 v = im->pixelData[static_cast<i64>(y) * nx + x];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  if (yA != yB) {
    for (i32 s = 0; s < samples; ++s) {
      // Spreads the samples evenly with both ends included: from 0 to 10 in 5 samples gives 0, 2,
      // 5, 7, 10. A single sample stays at A, which avoids dividing by zero.
      const i32 x = samples > 1 ? xA + (xB - xA) * s / (samples - 1) : xA;
      const i32 y = samples > 1 ? yA + (yB - yA) * s / (samples - 1) : yA;
      const i32 y1 = std::min(y + 1, ny - 1);
      // Looks at the pixel and its right and lower neighbours, the same four that interpolation
      // draws on.
      take(x, y);
      take(x, y1);
      if (x < nx - 1) {
        take(x + 1, y);
        take(x + 1, y1);
      }
    }
  } else {
    // A horizontal line is read pixel by pixel in either direction, and the number of samples
    // plays no part.
    for (i32 x = std::min(xA, xB); x <= std::max(xA, xB); ++x) take(x, yA);
  }
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
  return GetImageDataValue(0, hi, im) - GetImageDataValue(0, lo, im);
}

i32 BilinearSample(const ImageHeaderType* im, f64 x, f64 y) {
  return static_cast<i32>(Bilinear(im->pixelData, im->nx, im->ny, x, y));
}

void GetCITSValueRange(const CITSHeaderType* set, f64* low, f64* high) {
  if (set == nullptr) return;
  f64 lo = DBL_MAX, hi = -DBL_MAX;
  for (i32 i = 0; i < set->ImageCount; ++i)
    for (const u16 v : {u16{0}, u16{65535}}) {
      const f64 c = CITSData2Current(CITSRecord(set, i), v);
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
  if (low) *low = lo;
  if (high) *high = hi;
}

void CrossSectionDisplay(ImageHeaderType* image, i32 event, i32 xA, i32 yA, i32 xB, i32 yB) {
  ImageHeaderType* entry = GetCurrentData();
  // The result temporarily replaces the current item, so the image must be the current one for
  // entry to lead back to it. CrossSectionImage reports its own errors.
  if (image != entry || CrossSectionImage() == nullptr) {
    if (image != entry) ReportError(err::kNoImages);
    return;
  }
  CITSHeaderType* set = image->mappingSetData;
  const i32 nx = image->nx, ny = image->ny;
  if (image->pixelData == nullptr || !IsSpectraMapItem(image) || set->ImageCount < 1) {
    ReportError(kInternalError, "%s", "CrossSectionDisplay");
    return;
  }
  xA = std::clamp(xA, 0, nx - 1);
  xB = std::clamp(xB, 0, nx - 1);
  yA = std::clamp(yA, 0, ny - 1);
  yB = std::clamp(yB, 0, ny - 1);
  // Makes the line run from left to right. Both coordinates change places together, so the line
  // itself is the same.
  if (xB < xA) {
    std::swap(xA, xB);
    std::swap(yA, yB);
  }
  // One sample per pixel of length plus the end point: (0,0) to (3,4) gives 6. The small addition
  // keeps a length just under a whole number from losing a sample.
  const i32 L = std::min(static_cast<i32>(std::hypot(xB - xA, yB - yA) + 0.001) + 1, kMaxSize);
  const bool lifted = TopographyFlag(image);
  u16 zmin = 0;
  const f32 T = lifted ? SampleLineMinMax(image, L, xA, yA, xB, yB, &zmin, nullptr) : 0.0f;
  f32 vlo = 0, vhi = 0;
  GetCITSVoltageRange(set, &vlo, &vhi);
  // A set with a single voltage gets a small artificial span, since the height of the picture is
  // divided by it.
  if (vlo == vhi) vhi = vlo + 0.01f;
  const f32 R = (vhi + T) - vlo;
  const i32 N = set->ImageCount;
  // One row per image over the voltage span, extended in proportion for the height along the line.
  // With 100 images, a span of 2 and T = 1, R is 3 and H is 150.
  i64 H = static_cast<i64>(std::floor(static_cast<f64>(N) * R / (vhi - vlo)));
  i32 S = N;
  if (H > kMaxSize) {
    // Voltage steps shrink by the same factor as the height, so the proportions hold: 3000 images
    // needing 6000 rows become 2048 steps in 4096 rows.
    S = static_cast<i32>(static_cast<i64>(N) * kMaxSize / H);
    H = kMaxSize;
  }
  // When the voltage span is under a tenth of the total height, the relief would squeeze the
  // spectra into too few rows.
  if (vhi - vlo < 0.1f * R || vhi <= vlo) {
    ReportError(err::kTopoTooRough);
    return;
  }
  if (L < 4 || H < 4 || S < 1) {
    ReportError(err::kProfileTooShort);
    return;
  }
  f64 d0 = 0, d1 = 0;
  GetCITSValueRange(set, &d0, &d1);
  ImageHeaderType* res = NewDataItem(image);
  if (res == nullptr) return;
  if (CopyImageHeader(res, image, true) != 0) {
    FreeDataItem(res);
    return;
  }
  // The header was copied from the source, so its mapping set and pixel pointer are cleared first;
  // AllocImageData then gives the result pixels of its own.
  SetMappingSet(res, nullptr);
  res->nx = static_cast<i16>(L);
  res->ny = static_cast<i16>(H);
  res->pixelData = nullptr;
  res->pixelAllocated = 0;
  if (!AllocImageData(res)) {
    EraseCurrentData(res);
    SetCurrentData(entry);
    return;
  }
  ZeroImageData(res);
  const CITSImageRecordType* first = CITSRecord(set, 0);
  // The distance between neighbouring pixels is the scan size over nx - 1, and the lower bound of
  // 1 covers an image one pixel wide.
  res->scanSizeX = static_cast<f32>(std::hypot((xB - xA) * image->scanSizeX / std::max(nx - 1, 1),
                                               (yB - yA) * image->scanSizeY / std::max(ny - 1, 1)));
  res->scanSizeY = R;
  // This scale covers the whole set and is provisional; it is narrowed to the values found once
  // the line has been sampled.
  res->dataAtRaw0 = static_cast<f32>(d0);
  res->dataAtRaw65535 = static_cast<f32>(d1);
  res->adcSourceBit = first->DataSource;
  res->source = AdcSource2Channel(first->DataSource);
  res->displayOption = 1;
  res->kind = kKindImage;
  res->adcRawAtData0 = static_cast<u16>(first->AdcLow);
  res->adcRawAtData65535 = static_cast<u16>(first->AdcHigh);
  FormatFixedField(res->comment[0], sizeof res->comment[0],
                   "Cross Section Display (%d,%d) - (%d,%d)", xA, yA, xB, yB);
  StampNow(res, true);

  std::vector<i32> step(static_cast<std::size_t>(S)), lift(static_cast<std::size_t>(L), 0),
      depth(static_cast<std::size_t>(L), 0);
  // Picks the set's image nearest to each of S evenly spaced voltages, so images are skipped when
  // S was reduced above.
  for (i32 k = 0; k < S; ++k)
    step[k] = GetNearestCITSVoltage(
        static_cast<f32>(vlo + (vhi - vlo) * static_cast<f64>(k) / std::max(S - 1, 1)), set);
  const u8* hits = image->lmcThresholdHitData;
  const i32 h = static_cast<i32>(H);
  // Marks the cells that received a sample, because the pixel value alone should not decide which
  // cells are stretched later.
  std::vector<bool> data(static_cast<std::size_t>(L) * h, false);
  u16 pmin = 65535, pmax = 0;
  const f32 zero = GetImageDataValue(0, zmin, image);
  for (i32 s = 0; s < L; ++s) {
    const f64 t = L > 1 ? static_cast<f64>(s) / (L - 1) : 0.0;
    const f64 x = xA + (xB - xA) * t, y = yA + (yB - yA) * t;
    if (lifted) {
      const f32 z = GetImageDataValue(0, BilinearSample(image, x, y), image);
      // Height above the lowest pixel of the line, in picture rows: 0.5 with R = 3 and 150 rows
      // lifts the column by 25.
      lift[s] = std::clamp(static_cast<i32>(std::floor((z - zero) / R * h)), 0, h - 1);
    }
    const i64 at = static_cast<i64>(y) * set->SizeX + static_cast<i64>(x);
    if (hits != nullptr && at >= 0 && at < i64{set->SizeX} * set->SizeY) {
      i16 state = 0;
      f32 value = 0;
      // The record is read bytewise, with the state at its start and the value at byte 6, an
      // offset that does not suit a direct float access. State 0 leaves the depth at zero.
      std::memcpy(&state, hits + at * kLMCHitRecordBytes, sizeof state);
      std::memcpy(&value, hits + at * kLMCHitRecordBytes + 6, sizeof value);
      if (state != 0)
        depth[s] = std::clamp(static_cast<i32>(std::floor((value - vlo) / R * h)), 0, h - 1);
    }
    for (i32 k = 0; k < S; ++k) {
      // Steps pushed beyond the top all land in the last row, where the highest one remains.
      const i32 r = std::clamp(k + lift[s], 0, h - 1);
      const u16 stored = static_cast<u16>(
          Bilinear(GetCITSImagePtr(set, step[k], 0), set->SizeX, set->SizeY, x, y));
      const f64 c = CITSData2Current(CITSRecord(set, step[k]), stored);
      // Maps the set's range to 1 to 65535. A set without any range gives 1 throughout instead of
      // dividing by zero.
      const f64 scaled = d1 > d0 ? (c - d0) / (d1 - d0) * 65534 + 1 : 1;
      const u16 p = static_cast<u16>(std::clamp(std::floor(scaled), 0.0, 65535.0));
      // Image rows count from the top, so the index is turned over to place the lowest voltage at
      // the bottom.
      const std::size_t cell = static_cast<std::size_t>(h - 1 - r) * L + s;
      res->pixelData[cell] = p;
      data[cell] = true;
      pmin = std::min(pmin, p);
      pmax = std::max(pmax, p);
    }
  }
  const u32 span = pmax - pmin < 2 ? 1u : static_cast<u32>(pmax - pmin);
  const std::size_t cells = static_cast<std::size_t>(L) * h;
  for (std::size_t c = 0; c < cells; ++c) {
    u32 p = res->pixelData[c];
    // Stretches the values found to 1 to 65535, then halves and shifts them: with pmin 100 and
    // pmax 300, 200 becomes 32768 and finally 25344. The product still fits in 32 bits at the
    // widest span. Cells without a sample stay 0 and end at the first grey.
    if (data[c]) p = (p - pmin) * 65534u / span + 1;
    res->pixelData[c] = static_cast<u16>(p / 2 + kFirstGreyValue);
  }
  for (i32 s = 0; s < L; ++s) {
    // These markers are painted after the grey pass, which would otherwise alter them. The rows
    // under the lifted curve are filled first; the threshold depth then covers the lowest rows of
    // the curve itself.
    for (i32 k = 0; k < lift[s]; ++k)
      res->pixelData[static_cast<std::size_t>(h - 1 - k) * L + s] = kFillBelow;
    for (i32 k = lift[s]; k < lift[s] + depth[s] && k < h; ++k)
      res->pixelData[static_cast<std::size_t>(h - 1 - k) * L + s] = kThresholdDepth;
  }
  // Both limits are computed while the provisional scale is still in place; assigning one before
  // reading the other would distort it.
  const f32 low = GetImageDataValue(1, pmin, res), high = GetImageDataValue(1, pmax, res);
  res->dataAtRaw0 = low;
  res->dataAtRaw65535 = high;
  const i32 m = std::max(L, h);
  // Takes the first of 128, 256, 512 and 1024 that is larger than the longer side, or else 4096. A
  // side of exactly 128 therefore gives 256.
  const u16 n = m < 128 ? 128 : m < 256 ? 256 : m < 512 ? 512 : m < 1024 ? 1024 : 4096;
  // The picture is drawn into the frame store, then the host refreshes it.
  BeginFrameDrawing();
  ImageHeaderType* picture = ConvertImageSizeRC(res, n, 1);
  if (EndFrameDrawing() == 0)
    FrameUpdateRect(DisplayState.areaLeft, DisplayState.areaTop, DisplayState.areaRight,
                    DisplayState.areaBottom);
  // The unscaled result has served its purpose whether or not the conversion succeeded.
  EraseCurrentData(res);
  if (picture == nullptr) {
    SetCurrentData(entry);
    return;
  }
  SetCurrentData(picture);
  DisplayImageInformation(picture);
  // For events 0 and 2 the picture is drawn and then dropped, and the mapping image becomes
  // current again, ready for the next slider move. Event 2 also redraws that image. Any other
  // event keeps the picture as the current item.
  if (event == 0 || event == 2) {
    EraseCurrentData(picture);
    SetCurrentData(entry);
    if (event == 2) RedisplayCurrentImage();
  }
}

void InstallCrossSectionPick() {
  // Has to run before CrossSectionDisplayAB is used, since it ties the finished pick to
  // PickedFlags.
  if (!RegisterPickOperation(kPickCrossSectionAB, &PickedFlags))
    ReportError(kInternalError, "%s", "InstallCrossSectionPick");
}

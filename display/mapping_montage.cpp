/*
 * Draws a mapping set as a grid of square tiles in the 512-pixel frame. DisplayCITSDataSet1 checks
 * the item, chooses a tile size and a whole-number subsampling step, and then, slot by slot, has
 * DrawTile write the pixels, TileLabel form the text and DrawLabel add it to the current view's
 * display list. Grid lines, the image frame and the information panel follow. Difference modes
 * subtract the previous image of the set from the slot's own.
 */
#include "display/mapping_montage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/cits_data_set.h"
#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/wait_cursor.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/info_panel.h"
#include "display/mode_texts.h"
#include "display/primitives.h"

namespace {

constexpr i32 kFrame = 512;
constexpr u8 kGridColour = 32;
constexpr u8 kEmptyColour = 0;
constexpr u8 kFirstGrey = 35;
constexpr i32 kGreySteps = 127;
constexpr std::size_t kLabelLength = 14;

bool IsPowerOfTwoOrZero(i32 n) { return n >= 0 && (n & (n - 1)) == 0; }

// Display mode, options and the wait cursor for the duration of a drawing.
class MontageScope {
 public:
  // The old values are read before both are set to 0; the destructor restores them on each way
  // out, early returns included.
  MontageScope() : mode_(GetDisplayMode()), options_(GetDisplayOptions()) {
    ap_SetHourGlass(1);
    (void)SetDisplayMode(0);
    SetDisplayOptions(0);
  }
  ~MontageScope() {
    (void)SetDisplayMode(mode_);
    SetDisplayOptions(options_);
    ap_SetHourGlass(0);
  }
  MontageScope(const MontageScope&) = delete;
  MontageScope& operator=(const MontageScope&) = delete;

 private:
  i16 mode_, options_;
};

// The label font: display font 0 at its small size, or enlarged.
void DrawLabel(f64 x, f64 y, const char* text, bool small) {
  VFSType* vfs = CurrentVFS();
  if (vfs == nullptr || vfs->displayList == nullptr) return;
  DisplayFontType font = DisplayFonts[0];
  if (!small) font.logFont.lfHeight = 90;
  const u8 align[3] = {1, 1, 1};
  vfs->displayList->DrawText(x, y, font, nullptr, text, align, ColourTableRgb(6), 0);
}

// Maps AdcLow..AdcHigh linearly onto 0..65535 so that planes with different ranges can be
// subtracted: with limits 1000 and 3000, 2000 becomes 32767.5. Values outside the limits are not
// clamped, and an empty range gives 0.
f64 Normalised(const CITSImageRecordType* r, u16 v) {
  const f64 span = static_cast<f64>(r->AdcHigh) - r->AdcLow;
  return span == 0 ? 0.0 : (static_cast<f64>(v) - r->AdcLow) * 65535.0 / span;
}

// The difference of a pixel's values in planes i and p by difference mode
// 2 (physical), 3 (normalised) or 4 (physical, divided later).
f64 Difference(i32 mode, const CITSImageRecordType* ri, const CITSImageRecordType* rp, u16 a,
               u16 b) {
  if (mode == 3) return Normalised(ri, a) - Normalised(rp, b);
  return static_cast<f64>(CITSData2Current(ri, a)) - CITSData2Current(rp, b);
}

// The tile's label by the difference mode (cut to 14 characters).
void TileLabel(const ImageHeaderType* image, const CITSHeaderType* set, i32 index, i32 partner,
               i32 difference, i32 tileSize, char (&text)[64]) {
  // An index below -1 leaves the text empty, and the caller then draws no label.
  text[0] = '\0';
  if (index == -1) {
    std::snprintf(text, sizeof text, "%s", image->source == 26 ? "Threshold" : "Topography");
  } else if (index >= 0 && difference == 0) {
    const char* unit = "";
    const f64 v = CITSRecord(set, index)->Voltage / CITSVoltageScale(image, &unit);
    // Automatic tiles (tileSize 0) show the unit; tiles of a fixed size drop it and one decimal.
    const i32 decimals = GetDecimalPlaces(v);
    if (tileSize == 0)
      std::snprintf(text, sizeof text, "%.*f %s", decimals, v, unit);
    else
      std::snprintf(text, sizeof text, "%.*f", std::max(decimals - 1, 0), v);
  } else if (index >= 0 && difference <= 4) {
    const f64 mean =
        (static_cast<f64>(CITSRecord(set, index)->Voltage) + CITSRecord(set, partner)->Voltage) / 2;
    if (tileSize == 0)
      std::snprintf(text, sizeof text, "%.3f %s", mean, GetCITSAxisUnitStr(image));
    else
      std::snprintf(text, sizeof text, "%.2f", mean);
  } else if (index >= 0) {
    ReportError(kInternalError, "%s", "cits display string");
  }
  if (std::strlen(text) > kLabelLength) text[kLabelLength] = '\0';
}

// One tile of t x t at (x, y) from image `index` (or the topography, or
// nothing), subsampled by `step`.
void DrawTile(const ImageHeaderType* image, CITSHeaderType* set, i32 index, i32 difference, i32 t,
              i32 step, i32 x, i32 y, std::vector<u8>& row) {
  const i32 width = set->SizeX;
  const i32 partner = index - 1;
  // Image 0 has no predecessor, so it is drawn plain even in a difference mode.
  const bool plain = difference == 0 || index < 1;
  f64 low = 0, high = 0, dv = 1;
  // Modes 2 to 4 need a first pass for the tile's smallest and largest difference, over the same
  // subsampled pixels that are drawn later, so each tile is stretched to its own grey range. Mode
  // 1 works on raw counts and skips it.
  if (index >= 1 && difference >= 2) {
    const CITSImageRecordType* ri = CITSRecord(set, index);
    const CITSImageRecordType* rp = CITSRecord(set, partner);
    low = 1e300;
    high = -1e300;
    for (i32 r = 0; r < width; r += step) {
      const u16* a = GetCITSImagePtr(set, index, r);
      const u16* b = GetCITSImagePtr(set, partner, r);
      for (i32 c = 0; c < width; c += step) {
        const f64 d = Difference(difference, ri, rp, a[c], b[c]);
        low = std::min(low, d);
        high = std::max(high, d);
      }
    }
    if (difference == 4) {
      // The limits are divided by the same voltage step as the differences below; equal voltages
      // divide by 1 instead of 0.
      dv = std::fabs(static_cast<f64>(ri->Voltage) - rp->Voltage);
      if (dv == 0) dv = 1;
      low /= dv;
      high /= dv;
    }
  }
  for (i32 r = 0; r < t; ++r) {
    const i32 source_row = r * step;
    if (index == -1) {
      const u16* p = image->pixelData + static_cast<std::size_t>(source_row) * image->nx;
      // The high byte of the 16-bit pixel indexes the table, and half the entry is the grey
      // offset: an entry of 200 gives 35 + 100 = 135.
      for (i32 c = 0; c < t; ++c)
        row[c] = static_cast<u8>(kFirstGrey + (image->lut[p[c * step] >> 8] >> 1));
    } else if (index < 0) {
      std::fill_n(row.begin(), t, kEmptyColour);
    } else if (plain) {
      const u16* a = GetCITSImagePtr(set, index, source_row);
      for (i32 c = 0; c < t; ++c) row[c] = MontageLevel(a[c * step]);
    } else {
      const u16* a = GetCITSImagePtr(set, index, source_row);
      const u16* b = GetCITSImagePtr(set, partner, source_row);
      const CITSImageRecordType* ri = CITSRecord(set, index);
      const CITSImageRecordType* rp = CITSRecord(set, partner);
      for (i32 c = 0; c < t; ++c) {
        const u16 va = a[c * step], vb = b[c * step];
        if (difference == 1) {
          row[c] = MontageLevel(static_cast<u32>(std::abs(static_cast<i32>(va) - vb)));
          continue;
        }
        f64 d = Difference(difference, ri, rp, va, vb);
        if (difference == 4) d /= dv;
        // Equal differences all over the tile show as one mid grey.
        const f64 level = high > low ? (d - low) / (high - low) * kGreySteps : kGreySteps / 2;
        // With limits -2 and 6, a difference of 2 gives level 63.5, cut to 63, and so pixel 98.
        row[c] = static_cast<u8>(kFirstGrey + std::clamp(static_cast<i32>(level), 0, kGreySteps));
      }
    }
    FramePutLine(row.data(), t, x, y + r);
  }
}

}  // namespace

// The end of the voltage range with the larger magnitude picks one prefix for the whole set, so
// its labels share a unit. A caller that needs just the factor may pass a null unit.
f64 CITSVoltageScale(const ImageHeaderType* image, const char** unit) {
  f32 lo = 0, hi = 0;
  GetCITSVoltageRange(image->mappingSetData, &lo, &hi);
  f64 factor = 1.0;
  const i32 power = GetUnitPrefixPower(std::max(std::fabs(lo), std::fabs(hi)), &factor);
  if (unit) *unit = IsVoltageAxisData(image) ? UnitsV(power) : UnitsZ(power, 0);
  return factor;
}

CITSMontageTiling MontageTiling(i32 tile, i32 count) {
  CITSMontageTiling tiling;
  tiling.tile = std::max(tile, 1);
  // A tile wider than the frame still counts as one per row, and a count of 0 still gives one
  // column.
  const i32 per_row = std::max(kFrame / tiling.tile, 1);
  tiling.across = std::max(1, std::min(count, per_row));
  return tiling;
}

i32 MontageTileSize(i32 tileSize, i32 count, i32 width) {
  if (tileSize == 64 || tileSize == 128) return tileSize;
  if (tileSize != 0) {
    ReportError(kInternalError, "DisplayCITSDataSet1 d64_128=%d", static_cast<int>(tileSize));
    return 0;
  }
  // Up to 256 images, this is the largest tile whose square grid holds the count: 5 to 16 images
  // get 128, four per row. The limit to the width keeps a small image from being enlarged, so a
  // single 256-pixel image gets 256.
  const i32 t = count <= 1 ? 512 : count <= 4 ? 256 : count <= 16 ? 128 : count <= 64 ? 64 : 32;
  return std::min(t, width);
}

void DisplayCITSDataSet1(ImageHeaderType* image, i32 tileSize) {
  std::vector<u8> row(kFrame);
  MontageScope scope;
  if (image == nullptr || !CheckHeaderIsImageType(image)) {
    ReportError(err::kNoImages);
    return;
  }
  CITSHeaderType* set = image->mappingSetData;
  if (set == nullptr) {
    ReportError(err::kNotMappingImage);
    return;
  }
  if (!IsSpectraMapItem(image) || image->pixelData == nullptr) {
    ReportError(kInternalError, "%s", "CITS Image size incorrect");
    return;
  }
  // A reference, so the count limits below change the set itself and outlast the drawing.
  CITSDisplayParamType& display = set->Display;
  if (display.Count > set->ImageCount) display.Count = set->ImageCount;
  const i32 difference = vorlan::flavour::kMontageDifferenceModes ? display.DifferenceMode : 0;
  const i32 t = MontageTileSize(tileSize, display.Count, set->SizeX);
  if (display.MontageMode == 4 && display.Count > 64) display.Count = 64;
  if (t == 0) return;
  const i32 step = set->SizeX / t;
  // A tile pixel stands for one in every step source pixels, so the size must divide exactly: 256
  // pixels in 64-pixel tiles give step 4.
  if (set->SizeX % t != 0 || (step != 1 && step != 2 && step != 4 && step != 8 && step != 16)) {
    ReportError(kInternalError, "DisplayCITSDataSet1  sizex=%d  d64_128=%d",
                static_cast<int>(set->SizeX), static_cast<int>(t));
    return;
  }
  const i32 per_row = kFrame / t;
  const i32 n = std::min<i32>(display.Count, per_row * per_row);
  if (!IsPowerOfTwoOrZero(n)) {
    ReportError(kInternalError, "%s", "Invalid number of images to display");
    return;
  }
  // Fewer images than a full row narrow the area: two 128-pixel tiles take 256 x 128, eight take
  // 512 x 256.
  const i32 w = n < per_row ? n * t : kFrame;
  const i32 h = n == 0 ? t : ((n - 1) / per_row + 1) * t;
  // The refusals all return above this call, so EndFrameDrawing below always matches it.
  BeginFrameDrawing();
  PrepareImageDisplay(w, h, 0, image);
  u16 x0 = 0, y0 = 0;
  GetDisplayOffset(&x0, &y0);
  SetPixelColour(18);
  SetPenColour(6);
  SetViewport(0, 0, kFrame - 1, kFrame - 1);
  // The montage's copy of the set's display: a difference mode the library
  // does not draw counts as plain images in the slot mapping too.
  CITSDisplayParamType shown = display;
  shown.DifferenceMode = static_cast<u8>(difference);
  const CITSMontageTiling tiling = MontageTiling(t, n);
  for (i32 k = 0; k < n; ++k) {
    const i32 x = x0 + tiling.Column(k) * t, y = y0 + tiling.Row(k) * t;
    const i32 index = GetCITSDisplayImageIndex(k, set->ImageCount, shown);
    DrawTile(image, set, index, difference, t, step, x, y, row);
    if (display.Flags & 2) {
      char text[64];
      TileLabel(image, set, index, index - 1, difference, tileSize, text);
      if (text[0] != '\0') DrawLabel(x + t / 2.0, y + 8, text, (display.Flags & 4) != 0);
    }
    if (k == 0)
      DisplayAxisLabels(static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(x + t - 1),
                        static_cast<i16>(y + t - 1), image);
  }
  // The grid comes after the tiles because its lines overwrite their bordering pixels; the top and
  // left outer edges get none. With 128-pixel tiles in a full frame, whole lines fall on rows 128,
  // 256 and 384.
  for (i32 r = 1; r < h; ++r) {
    if (r % t == 0) {
      FrameFillLine(kGridColour, w, x0, y0 + r);
      continue;
    }
    for (i32 x = x0 + t; x < x0 + w; x += t) FramePutPixel(kGridColour, 0, x, y0 + r);
  }
  DisplayImageFrame();
  DisplayStateType& st = DisplayState;
  if (EndFrameDrawing() == 0) FrameUpdateRect(st.areaLeft, st.areaTop, st.areaRight, st.areaBottom);
  SetFSContents(image, 1);
  DisplayImageInformation(image);
  st.imageShown = n == 1 && (display.Flags & 1) ? 1 : 0;
}

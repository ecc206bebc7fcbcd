/*
 * Turns host slider movements into a live preview of the current image and, on the final answer,
 * into a new item with its own display table. The first movement opens a record holding the ids of
 * the source and the new item and a copy of the board's output table. Each movement rebuilds the
 * preview from that copy and sends it to the board. Apply or cancel first gives the board its
 * table back, then works on the items, then closes the record. Contrast and threshold have
 * separate records but share the preview code and the global ContrastClip.
 */
#include "proc/imaging/contrast_adjustment.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_header.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/physical_values.h"
#include "base/value_conversions.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/frame_store.h"
#include "display/full_view.h"
#include "display/image_layout.h"
#include "proc/imaging/lut_operations.h"
#include "proc/imaging/operation_frame.h"

namespace {

// Lies outside every clamped slider range, so the first preview after opening counts as a change
// of value.
constexpr f32 kUnset = -1e20f;
constexpr i32 kFirstGrey = 35, kLastGrey = 162, kMiddleGrey = 98;

// One open adjustment: its items (by id, so that an item erased meanwhile
// is noticed), the board's output table at the opening and the preview
// tables.
struct Adjustment {
  bool open = false;
  u32 sourceId = 0, itemId = 0;
  // `saved` stays as read at the opening; `work` is rewritten from it at each movement, so
  // successive previews do not add up.
  std::vector<u16> saved[3], work[3];
  f32 brightness = kUnset, angle = kUnset, gamma = kUnset;
};

Adjustment g_contrast, g_threshold;

void Close(Adjustment& a) { a = Adjustment{}; }

// Slider values from the host that are no numbers are refused: nothing
// opens and nothing changes.
bool Finite(std::initializer_list<f32> values) {
  for (f32 v : values)
    if (!std::isfinite(v)) {
      ReportError(err::kInvalidDataEntry);
      return false;
    }
  return true;
}

// Contrast 0 gives 88 degrees, 128 gives 45 and 256 gives 2. The tangent is used as a divisor, so
// a small angle means a steep grey ramp, and it stays above zero over the clamped range.
f32 AngleOf(f32 contrast) { return (256.0f - contrast) / 256.0f * 86.0f + 2.0f; }
f32 SlopeOf(f32 angle) { return std::tan(angle * 3.14159f / 180.0f); }

// The preview level of grey level L (35..162), before its clipping.
i32 PreviewLevel(i32 level, f32 brightness, f32 t, f32 gamma) {
  // A level below kFirstGrey would give a negative base, for which a fractional gamma yields no
  // number; the callers loop from kFirstGrey up.
  const f32 ramp = std::pow(static_cast<f32>(level - kFirstGrey) / 127.0f, gamma);
  const i32 g = static_cast<i32>(ramp * 127.0f + static_cast<f32>(kFirstGrey));
  // Kept grey is kMiddleGrey: with brightness 0 and contrast 256, t is about 0.035, so g = 100
  // becomes 57 + 98 = 155, while g = 98 stays 98.
  return static_cast<i32>((static_cast<f32>(g) + brightness - kMiddleGrey) / t) + kMiddleGrey;
}

bool Open(Adjustment& a, bool contrast) {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return false;
  // ApplyThreshold compares the window with the source's table entries and counts through them,
  // which matches raw / 256 units only when entry i holds i.
  if (!contrast) {
    bool linear = true;
    for (int i = 0; i < 256; ++i) linear = linear && src->lut[i] == i;
    if (!linear) {
      MessageOK("Original LUT had been changed.\n Vorlan will make a new Image.", false);
      LineariseLUT();
      // Fetched again because the linearising may have made another item current.
      src = CheckedCurrentImage(false);
      if (src == nullptr) return false;
    }
  }
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return false;
  if (contrast) {
    CopyImageData(im, src);
    for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(i);
    // Only the contrast adjustment shows its new item from the start; for the threshold the source
    // stays current and the pixels are copied on apply.
    SetCurrentData(im);
  }
  a.sourceId = src->itemId;
  a.itemId = im->itemId;
  for (auto* set : {a.saved, a.work})
    for (int c = 0; c < 3; ++c) set[c].assign(256, 0);
  CheckBoardStatus(GetOutputLUT(static_cast<i16>(ColourTableNo), a.saved[0].data(),
                                a.saved[1].data(), a.saved[2].data()));
  const u8* map[3] = {im->colourRed, im->colourGreen, im->colourBlue};
  // Preview itself writes only levels 35..162, so this gives the other entries their starting
  // colours.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) a.work[c][i] = GetTrueColourFlag() ? a.saved[c][i] : map[c][i];
  a.brightness = a.angle = a.gamma = kUnset;
  a.open = true;
  return true;
}

void Preview(Adjustment& a, f32 brightness, f32 contrast, f32 gamma, i16 redrawEachValue) {
  const f32 angle = AngleOf(contrast);
  const f32 t = SlopeOf(angle);
  ContrastClip.ContrastClipLow = 0;
  ContrastClip.ContrastClipHigh = 255;
  bool highSeen = false;
  for (i32 level = kFirstGrey; level <= kLastGrey; ++level) {
    i32 n = PreviewLevel(level, brightness, t, gamma);
    if (n < kFirstGrey) {
      n = kFirstGrey;
      // Low ends as the last level clipped at the bottom, High as the first clipped at the top. If
      // n were level + 20, levels from 143 up would clip and High would be 143.
      ContrastClip.ContrastClipLow = static_cast<u16>(level);
    } else if (n > kLastGrey) {
      n = kLastGrey;
      if (!highSeen) ContrastClip.ContrastClipHigh = static_cast<u16>(level);
      highSeen = true;
    }
    for (int c = 0; c < 3; ++c) a.work[c][level] = a.saved[c][n];
  }
  SetReservedColours(a.work[0].data(), a.work[1].data(), a.work[2].data());
  CheckBoardStatus(SetOutputLUT(static_cast<i16>(ColourTableNo), a.work[0].data(), a.work[1].data(),
                                a.work[2].data()));
  // Must run before the new values are stored below, or no change would ever be seen.
  if (redrawEachValue == 0 && (gamma != a.gamma || brightness != a.brightness || angle != a.angle))
    FullDisplay(1);
  a.brightness = brightness;
  a.angle = angle;
  a.gamma = gamma;
}

// The common start of apply and cancel: the board gets its table back.
void EndPreview(Adjustment& a) {
  ContrastClip.ContrastClipHigh = 255;
  ContrastClip.ContrastClipLow = 0;
  ClearDisplayWindow();
  // Only the board is restored; `work` keeps the last preview, whose red table ApplyContrast still
  // reads.
  CheckBoardStatus(SetOutputLUT(static_cast<i16>(ColourTableNo), a.saved[0].data(),
                                a.saved[1].data(), a.saved[2].data()));
}

void Finish(Adjustment& a) {
  if (ImageHeaderType* current = GetCurrentData())
    TracePrintf("Adjust contrast and brightness of '%s'\n", ItemTitle(current).c_str());
  Close(a);
}

void ApplyContrast(Adjustment& a, f32 brightness, f32 contrast, f32 gamma) {
  ImageHeaderType* im = GetDataItemFromId(a.itemId);
  if (im == nullptr) return;
  const f32 t = SlopeOf(AngleOf(contrast));
  if (im->displayOption != 0) {
    // Colour-index images: the grey levels by the preview, the reserved
    // colours kept, the entries above as the red preview table holds them.
    std::vector<u16>& table = a.work[0];
    // The preview left colour intensities here, while the item's table needs grey indices, so
    // entries 0..162 are replaced.
    for (i32 i = 0; i < kFirstGrey; ++i) table[i] = static_cast<u16>(i);
    for (i32 level = kFirstGrey; level <= kLastGrey; ++level)
      table[level] = static_cast<u16>(
          std::clamp(PreviewLevel(level, brightness, t, gamma), kFirstGrey, kLastGrey));
    for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(table[i] & 0xFF);
  } else {
    for (int level = 0; level < 256; ++level) {
      const i32 g = static_cast<i32>(std::pow(level / 255.0, static_cast<f64>(gamma)) * 255.0);
      // The same ramp over 256 levels centred on 128, twice the preview's range, hence the doubled
      // brightness. With g = 100, brightness 10 and contrast 128 (t about 1) the result is -8 +
      // 128 = 120.
      const i32 n = static_cast<i32>((g + 2.0 * brightness - 128.0) / static_cast<f64>(t)) + 128;
      im->lut[level] = static_cast<u8>(std::clamp(n, 0, 255));
    }
  }
  // The brightness at 2726, the contrast at 2730 (the record's fields of
  // those offsets are named the other way round).
  im->contrast = brightness;
  im->brightness = contrast;
  im->gamma = gamma;
  AddImProc2List(im, kCodeContrast);
  RedisplayCurrentImage();
}

void CancelContrast(Adjustment& a) {
  ImageHeaderType* im = GetDataItemFromId(a.itemId);
  ImageHeaderType* src = GetDataItemFromId(a.sourceId);
  if (im != nullptr) DiscardNewItem(im);
  if (src != nullptr) SetCurrentData(src);
  RedisplayCurrentImage();
}

// Physical values of the window's ends converted back into the header's
// units (the item's value range is kept in those).
f32 ToHeaderUnits(const ImageHeaderType* im, f32 value) {
  if (IsTwistForceItem(im)) return static_cast<f32>(HeaderUnitsToScale(im, value));
  return static_cast<f32>(ConvertPhysicalUnits(im, value, 1));
}

void TransformWindowData(ImageHeaderType* im, f32 low, f32 high) {
  const i32 lo = static_cast<i32>(low * 256.0f), hi = static_cast<i32>(high * 256.0f);
  // Read before the pixels and the header's value range change, since both are replaced below.
  const f32 vlo = GetImageDataValue(1, lo, im), vhi = GetImageDataValue(1, hi, im);
  const i64 count = static_cast<i64>(im->nx) * im->ny;
  for (i64 k = 0; k < count; ++k) {
    const i32 p = im->pixelData[k];
    if (p > hi) {
      im->pixelData[k] = 65535;
    } else if (p < lo) {
      im->pixelData[k] = 0;
    } else {
      // A pixel at the upper end reaches 65536 and is kept at 65535.
      const f32 v = static_cast<f32>((p - lo) * 256) / (high - low);
      im->pixelData[k] = static_cast<u16>(std::min(static_cast<i32>(v), 65535));
    }
  }
  if (im->source == 1) {
    // For this source the range is stored as a span starting at zero; the others keep the window's
    // own end values.
    im->dataAtRaw65535 = vhi - vlo;
    im->dataAtRaw0 = 0.0f;
  } else {
    im->dataAtRaw65535 = ToHeaderUnits(im, vhi);
    im->dataAtRaw0 = ToHeaderUnits(im, vlo);
  }
  // These are the figures ApplyThreshold gives for the full window 0..256, which the stretched
  // data now fill.
  im->brightness = 128.0f;  // contrast, at 2730
  im->contrast = 0.0f;      // brightness, at 2726
  for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(i);
  AddImProc2List(im, kCodeThresholdWindow);
  RedisplayCurrentImage();
}

void ApplyThreshold(Adjustment& a, f32 low, f32 high) {
  ImageHeaderType* im = GetDataItemFromId(a.itemId);
  ImageHeaderType* src = GetDataItemFromId(a.sourceId);
  if (im == nullptr || src == nullptr) return;
  CopyImageData(im, src);
  i32 k = 0;
  for (int i = 0; i < 256; ++i) {
    const f32 entry = src->lut[i];
    if (entry < low) {
      im->lut[i] = 0;
    } else if (entry > high) {
      im->lut[i] = 255;
    } else {
      // k counts the entries inside the window. For 64..192 the step is 2: entry 64 gives 0, entry
      // 128 gives 128, and entry 192 would give 256 and is held at 255.
      im->lut[i] = static_cast<u8>(std::min(static_cast<i32>(256.0f / (high - low) * k), 255));
      ++k;
    }
  }
  im->brightness = 256.0f - (high - low) / 2.0f;  // contrast, at 2730
  im->contrast = (high + low - 256.0f) / -4.0f;   // brightness, at 2726
  SetCurrentData(im);
  AddImProc2List(im, kCodeThresholdWindow);
  RedisplayCurrentImage();
  if (AskOkCancel("Transform underlying image data?", false, false))
    TransformWindowData(im, low, high);
}

}  // namespace

i32 AdjustContrastBrightness(f32 brightness, f32 contrast, f32 gamma, i16 action,
                             i16 redrawEachValue) {
  if (!Finite({brightness, contrast, gamma})) return 1;
  // The sliders' ranges: outside them the levels would not be numbers.
  brightness = std::clamp(brightness, -128.0f, 128.0f);
  contrast = std::clamp(contrast, 0.0f, 256.0f);
  gamma = std::clamp(gamma, 0.1f, 10.0f);
  Adjustment& a = g_contrast;
  if (!a.open && !Open(a, true)) return 1;
  // Runs for apply and cancel too, so the work tables match the final slider values before
  // ApplyContrast uses them.
  Preview(a, brightness, contrast, gamma, redrawEachValue);
  if (action != kAdjustApply && action != kAdjustCancel) return 0;
  EndPreview(a);
  if (action == kAdjustApply)
    ApplyContrast(a, brightness, contrast, gamma);
  else
    CancelContrast(a);
  Finish(a);
  return 0;
}

i32 AdjustContrastBrightnessData(f32 low, f32 high, i16 action, i16 redrawEachValue) {
  if (!Finite({low, high})) return 1;
  low = std::clamp(low, 0.0f, 256.0f);
  high = std::clamp(high, 0.0f, 256.0f);
  Adjustment& a = g_threshold;
  if (!a.open && !Open(a, false)) return 1;
  const f32 top = std::max(low, high);
  // Brightness is half the distance of the window's centre from 128, negated; contrast grows as
  // the window narrows. The window 96..224 gives brightness -16 and contrast 192.
  Preview(a, (top + low - 256.0f) / -4.0f, 256.0f - (top - low) / 2.0f, 1.0f, redrawEachValue);
  if (action != kAdjustApply && action != kAdjustCancel) return 0;
  EndPreview(a);
  // The window's ends in order; an empty window maps nothing and is refused.
  const f32 lower = std::min(low, high);
  if (action == kAdjustApply && top > lower) {
    ApplyThreshold(a, lower, top);
  } else {
    if (action == kAdjustApply) ReportError(err::kInvalidDataEntry);
    // The source was never replaced as the current image, so dropping the new item is enough.
    if (ImageHeaderType* im = GetDataItemFromId(a.itemId)) DiscardNewItem(im);
    RedisplayCurrentImage();
  }
  Finish(a);
  return 0;
}

void ResetContrastAdjustments() {
  // Drops the records and tables only; the items and the board's output table are left as they
  // are.
  Close(g_contrast);
  Close(g_threshold);
}

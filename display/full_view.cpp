#include "display/full_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/image_histogram.h"
#include "base/image_size_conversion.h"
#include "base/physical_values.h"
#include "display/chart.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/graphics.h"
#include "display/image_layout.h"
#include "display/mode_texts.h"
#include "display/primitives.h"

ContrastClipMarks ContrastClip;

namespace {

// Palette indices of the drawing.
constexpr u8 kMarkColour = 2;          // marked bar rows, histogram bars
constexpr u8 kFrameColour = 6;         // frames, histogram background, pen
constexpr u8 kSliderFrameColour = 17;  // the slider variant's bar frame
constexpr i16 kTextColour = 21;        // texts, ticks and lines
constexpr int kFirstGrey = 35;

constexpr i32 kBarWidth = 20;
constexpr i32 kHistogramWidth = 30;

// The full view and its slider variant.
constexpr u16 kFullSize = 400;
constexpr i32 kFullBarX = 405;
constexpr i32 kHistogramX = 427;
constexpr i32 kFullTickX = 457;
constexpr i32 kFullLabelX = 463;
constexpr u16 kSliderSize = 384;
constexpr i32 kSliderBarX = 410;
constexpr i32 kSliderTickX = 430;
constexpr i32 kSliderTickEnd = 432;

// Levels of the scale: value of raw 256 j for j = 0 .. 252.
constexpr i32 kScaleLevels = 253;
// A header with values no scale can walk (infinities, NaNs, ranges below
// the resolution of a double) stops the tick loop here instead of hanging.
constexpr i32 kMaxTicks = 20000;

std::string Text(const char* chars, std::size_t size) {
  return std::string(chars, strnlen(chars, size));
}

void OutTextAt(f64 x, f64 y, const char* text) {
  MoveToPoint(x, y);
  gr_OutText(text);
}

// Drawing colour, pen colour, the whole frame as viewport and the small
// transparent text style; justified left and vertically centred.
void PrepareTextAndLines() {
  SetViewportRect(0, 0, kFrameSize - 1, kFrameSize - 1);
  SetPixelColour(kTextColour);
  SetPenColour(kFrameColour);
  gr_SetTextStyle(&DisplayFonts[0], 0, 1, 1, 1);
  gr_StoreTextJustify(0, 1);
}

// Rows 0 .. rows - 1 of the colour bar at frame column x, the top row
// showing the highest level of the copy's display table.
void DrawColourBar(const ImageHeaderType& copy, i32 rows, i32 x, u8 edge, bool framedEnds,
                   bool clipMarks) {
  const i32 last = rows - 1;
  u8 row[kBarWidth];
  for (i32 r = 0; r < rows; ++r) {
    const i32 c = copy.displayOption == 0 ? copy.lut[(last - r) * 255 / last] / 2 + kFirstGrey
                                          : copy.lut[(last - r) * 127 / last + 128] + kFirstGrey;
    std::fill(row, row + kBarWidth, static_cast<u8>(c));
    row[0] = row[kBarWidth - 1] = edge;
    if (framedEnds && (r == 0 || r == last)) std::fill(row, row + kBarWidth, edge);
    const u16 high = ContrastClip.ContrastClipHigh, low = ContrastClip.ContrastClipLow;
    if (clipMarks && ((high != 0 && c > high) || (low != 0 && c < low)))
      std::fill(row, row + kBarWidth, kMarkColour);
    FramePutLine(row, kBarWidth, x, r);
  }
}

// The physical values of the scale's levels, divided by the unit factor.
void ScaleLevels(const ImageHeaderType& copy, f64 factor, f64 (&levels)[kScaleLevels]) {
  for (i32 j = 0; j < kScaleLevels; ++j) levels[j] = GetImageDataValue(1, 256 * j, &copy) / factor;
}

// The data range of the scale; an image without valid scan parameters or a
// flat range gets the raw range 0 to 65535.
void ScaleRange(const ImageHeaderType& copy, f64 factor, f64* lo, f64* hi) {
  *lo = copy.dataAtRaw0 / factor;
  *hi = copy.dataAtRaw65535 / factor;
  if (*lo == *hi || copy.scanParamsValid == 0) {
    *lo = 0;
    *hi = 65535;
  }
}

// The full view's scale: labels every d, ticks every d / 10 (long every 10,
// middle every 5), walked from below lo towards hi in the direction of the
// data; a tick stands at the first level whose span holds its value.
void DrawValueScale(const ImageHeaderType& copy) {
  const f64 largest = std::max(std::fabs(static_cast<f64>(copy.dataAtRaw0)),
                               std::fabs(static_cast<f64>(copy.dataAtRaw65535)));
  f64 factor = 1.0;
  const i32 power = GetUnitPrefixPower(largest, &factor);
  const std::string unit = GetImageUnitStr(&copy, power, 0);
  f64 lo = 0, hi = 0;
  ScaleRange(copy, factor, &lo, &hi);
  const f64 s = hi > lo ? 1.0 : -1.0;
  f32 niceLo = static_cast<f32>(lo), niceHi = static_cast<f32>(hi), step = 0;
  GraphNiceRange(&niceLo, &niceHi, &step);
  f64 start = niceLo, d = step;
  if ((hi - lo) / d * s < 20) {
    start = lo;
    d = std::fabs(hi - lo) / 5;
  } else {
    d = 10 * d;
  }
  f64 t = start == 0 ? 0.0 : std::floor(lo / d + 0.49999999) * d - d * s;

  f64 levels[kScaleLevels];
  ScaleLevels(copy, factor, levels);
  i32 lastLabelY = -99999;
  for (i32 k = 0; t * s < hi * s && k < kMaxTicks; ++k, t += d * s / 10) {
    i32 j = k == 0 ? 0 : -1;
    for (i32 i = 0; j < 0 && i < kScaleLevels - 1; ++i)
      if (t >= std::min(levels[i], levels[i + 1]) && t <= std::max(levels[i], levels[i + 1])) j = i;
    if (j < 0) continue;  // no level: nothing drawn, but k keeps the rhythm
    const i32 y = (255 - j) * (kFullSize - 1) / 255;
    const i32 end = k % 10 == 0 ? kFullTickX + 4 : k % 5 == 0 ? kFullTickX + 6 : kFullTickX + 2;
    MoveToPoint(kFullTickX, y);
    LineToDouble(end, y, 1);
    if (k % 10 == 0 && std::abs(y - lastLabelY) > 14) {
      const f64 number = j == 0 ? levels[0] : t;
      char label[128];
      std::snprintf(label, sizeof label, "%.*f %s", GetDecimalPlaces(number), number, unit.c_str());
      OutTextAt(kFullLabelX, y, label);
      lastLabelY = y;
    }
  }
}

// The slider variant's scale: a labelled tick every d from the tidy lower
// end upwards, each at the first level reaching its value.
void DrawSliderScale(const ImageHeaderType& copy) {
  f64 lo = 0, hi = 0;
  ScaleRange(copy, 1.0, &lo, &hi);
  f32 niceLo = static_cast<f32>(lo), niceHi = static_cast<f32>(hi), step = 0;
  GraphNiceRange(&niceLo, &niceHi, &step);
  f64 t = niceLo, d = step;
  if ((hi - lo) / d < 30) {
    t = lo;
    d = (hi - lo) / 5;
  } else {
    d = 10 * d;
  }
  const std::string unit = GetImageUnitStr(&copy, 0, 0);
  f64 levels[kScaleLevels];
  ScaleLevels(copy, 1.0, levels);
  for (i32 n = 0; t < hi && n < kMaxTicks; ++n, t += d) {
    i32 j = kScaleLevels - 1;
    for (i32 i = 0; i < kScaleLevels - 1; ++i)
      if (levels[i] >= t) {
        j = i;
        break;
      }
    const i32 y = (255 - j) * (kSliderSize - 1) / 255;
    MoveToPoint(kSliderTickX, y);
    LineToDouble(kSliderTickEnd, y, 1);
    char label[128];
    if (std::fabs(t) < 10)
      std::snprintf(label, sizeof label, " %.2f %s", t, unit.c_str());
    else
      std::snprintf(label, sizeof label, " %.0f %s", t, unit.c_str());
    OutTextAt(kSliderTickEnd, y, label);
  }
}

// The histogram beside the colour bar, the highest bin the full width;
// false when it could not be made (reported).
bool DrawHistogram(const ImageHeaderType& copy) {
  u32 bins[kHistogramBins];
  if (!CalcHistogram(&copy, bins)) return false;
  const u64 largest = *std::max_element(bins, bins + kHistogramBins);
  const i32 last = kFullSize - 1;
  u8 row[kHistogramWidth];
  for (i32 r = 0; r <= last; ++r) {
    std::fill(row, row + kHistogramWidth, kFrameColour);
    const u64 count = bins[r * 255 / last];
    const i32 bar = largest == 0 ? 0 : static_cast<i32>(count * kHistogramWidth / largest);
    std::fill(row, row + bar, kMarkColour);
    row[0] = row[kHistogramWidth - 1] = kFrameColour;
    if (r == 0 || r == last) std::fill(row, row + kHistogramWidth, kFrameColour);
    FramePutLine(row, kHistogramWidth, kHistogramX, last - r);
  }
  return true;
}

// The frame of both variants: the drawing counter raised, the display
// options and mode cleared for the copy, which is made (and shown) at
// `size`, is current while `draw` runs and is then released. The item that
// was current is current again and recorded for the whole frame; the frame
// is refreshed whatever happened. Returns 1 when the copy was made and
// `draw` succeeded.
template <typename Draw>
i16 DrawWithCopy(u16 size, bool fullVariant, Draw draw) {
  BeginFrameDrawing();
  i16 result = 0;
  ImageHeaderType* const remembered = GetCurrentData();
  const i16 options = GetDisplayOptions();
  const i16 mode = GetDisplayMode();
  if (!fullVariant || CheckHeaderIsImageType(remembered)) {
    if (fullVariant)
      SetReservedColours(ColourTables[0].red, ColourTables[0].green, ColourTables[0].blue);
    SetDisplayOptions(0);
    SetDisplayMode(0);
    ClearDisplayWindow();
    ImageHeaderType* copy = ConvertImageSize(remembered, size, 1);
    if (copy != nullptr) {
      SetCurrentData(copy);
      const bool drawn = draw(*copy);
      FreeItemData(copy);
      FreeDataItem(copy);
      SetCurrentData(remembered);
      if (drawn) {
        SetFSContentsAll(remembered);
        result = 1;
      }
    }
  }
  SetCurrentData(remembered);
  SetDisplayOptions(options);
  SetDisplayMode(mode);
  if (EndFrameDrawing() == 0) FrameUpdateRect(0, 0, kFrameSize - 1, kFrameSize - 1);
  return result;
}

}  // namespace

i16 FullDisplay(i16 information) {
  return DrawWithCopy(kFullSize, true, [information](const ImageHeaderType& copy) {
    DrawColourBar(copy, kFullSize, kFullBarX, kFrameColour, false, true);
    PrepareTextAndLines();
    DrawValueScale(copy);
    if (information) DrawFullViewInfo(&copy, kFullSize / 2, kFullSize);
    return DrawHistogram(copy);
  });
}

i16 DisplayFullViewScale(i16 information) {
  return DrawWithCopy(kSliderSize, false, [information](const ImageHeaderType& copy) {
    DisplayState.imageShown = 0;
    DrawColourBar(copy, kSliderSize, kSliderBarX, kSliderFrameColour, true, false);
    PrepareTextAndLines();
    DrawSliderScale(copy);
    if (information) DrawFullViewInfo(&copy, kSliderSize / 2, kSliderSize);
    return true;
  });
}

void DrawFullViewInfo(const ImageHeaderType* item, i16 x, i16 y) {
  if (item == nullptr) return;
  SetPixelColour(kTextColour);
  SetPenColour(kFrameColour);
  SetViewport(0, 0, kFrameSize - 1, kFrameSize - 1);
  gr_SetTextStyle(&DisplayFonts[0], 0, 1, 1, 1);
  f64 row = y;
  const std::string title = Text(item->title, sizeof item->title);
  if (!title.empty()) {
    row += 10;
    gr_StoreTextJustify(1, 2);
    OutTextAt(x, row, title.c_str());
  }
  gr_StoreTextJustify(0, 2);
  char line[100];
  if (item->scanParamsValid != 0) {
    std::string mode;
    GetMeasurementModeStr(item, mode);
    OutTextAt(5, row += 20, mode.c_str());

    const f64 sx = item->scanSizeX, sy = item->scanSizeY;
    if (sx >= 1000 && sy >= 1000)
      std::snprintf(line, sizeof line, "Size           %.*f x %.*f um", GetDecimalPlaces(sx / 1000),
                    sx / 1000, GetDecimalPlaces(sy / 1000), sy / 1000);
    else
      std::snprintf(line, sizeof line, "Size           %.*f x %.*f nm", GetDecimalPlaces(sx), sx,
                    GetDecimalPlaces(sy), sy);
    OutTextAt(5, row += 16, line);

    const f64 v0 = GetImageDataValue(1, 0, item), v1 = GetImageDataValue(1, 65535, item);
    const std::string unit = GetImageUnitStr(item, 0, 1);
    if (item->source == 1)
      std::snprintf(line, sizeof line, "Image height   %.*f %-2s",
                    GetDecimalPlaces(std::fabs(v0 - v1)), std::fabs(v0 - v1), unit.c_str());
    else
      std::snprintf(line, sizeof line, "Image height   %.2f : %.2f %-2s", v0, v1, unit.c_str());
    OutTextAt(5, row += 16, line);

    if (item->spmType == 2)
      std::snprintf(line, sizeof line, "Tunnel current %7.3f nA", item->setPoint);
    else
      std::snprintf(line, sizeof line, "Tip reference  %7.3f V", item->setPoint);
    OutTextAt(5, row += 16, line);
    std::snprintf(line, sizeof line, "Bias voltage   %7.3f V", item->biasVoltage);
    OutTextAt(5, row += 16, line);
  }

  row = 416;
  i32 printable = 0;
  for (const auto& comment : item->comment) {
    const std::string text = Text(comment, sizeof comment);
    if (text.empty()) break;
    OutTextAt(x + 34, row += 16, text.c_str());
    for (const char c : text)
      printable += std::isalnum(static_cast<unsigned char>(c)) ||
                   std::ispunct(static_cast<unsigned char>(c));
  }
  if (printable != 0) {
    MoveToPoint(x + 26, row + 16);
    LineToDouble(x + 26, 426, 1);
  }
}

/*
 * Changes, bakes in or plots the colour table of the current image. Arithmetic, linearising and
 * equalisation go through TableOperation, which copies the item, lets a callback edit the copied
 * table and makes the copy current, so the source keeps its own table. TransformThroughLUT and
 * RemoveLUTColours compute new pixels instead, and the two plots read the source's table or
 * histogram. A null from CheckedCurrentImage or CopyNewHEader ends an operation before its log
 * sentence.
 */
#include "proc/imaging/lut_operations.h"

#include <algorithm>
#include <cstring>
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
#include "base/memory.h"
#include "base/messages.h"
#include "base/physical_values.h"
#include "display/image_layout.h"
#include "display/spec_axis_titles.h"
#include "display/spectrum_plot.h"
#include "proc/imaging/operation_frame.h"
#include "proc/imaging/pixel_math.h"

namespace {

constexpr u8 kCodeInvertLUT = 90;  // operations 1..8 have the codes 90..97
constexpr i16 kPlotColour = 26;
// A colour-index pixel of 8960 (level 35) or below is a reserved colour.
constexpr u16 kHighestReservedColour = 35 * 256;

// A new current item with a copy of the data whose table `change` sets;
// redrawn and logged with `sentence` ("... '%s'\n" of the title).
template <typename Change>
ImageHeaderType* TableOperation(u8 code, Change change) {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return nullptr;
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return nullptr;
  CopyImageData(im, src);
  // The table still holds the source's levels here, and it has to be changed before the redraw
  // below so that the new item is shown with the result.
  change(im->lut);
  SetCurrentData(im);
  AddImProc2List(im, code);
  RedisplayCurrentImage();
  return im;
}

void Identity(u8* lut) {
  for (int i = 0; i < 256; ++i) lut[i] = static_cast<u8>(i);
}

}  // namespace

void MathLUTWith(i16 op, i32 c, f64 k) {
  // With 1e-8 as divisor an entry of 0 stays 0 and a larger one ends at the limit of 255.
  if (op == 8 && k == 0.0) k = 1e-8;
  const u8 bits = static_cast<u8>(c & 0xFF);
  const u8 code = static_cast<u8>(kCodeInvertLUT + op - 1);
  ImageHeaderType* im = TableOperation(code, [&](u8* lut) {
    if (op == 2) {
      // Half the table is enough: going on to 255 would swap the pairs back.
      for (int i = 0; i < 128; ++i) std::swap(lut[i], lut[255 - i]);
      return;
    }
    for (int i = 0; i < 256; ++i) {
      const i32 l = lut[i];
      f64 v = 0.0;
      switch (op) {
        case 1: lut[i] = static_cast<u8>(255 - l); break;
        // The sum is formed in 64 bits so that a large c cannot overflow it. Entry 30 with c = -50
        // gives 0, and entry 230 with c = 50 gives 255.
        case 3: lut[i] = static_cast<u8>(std::max(std::min<i64>(i64{l} + c, 255), i64{0})); break;
        case 4: lut[i] = static_cast<u8>(l & bits); break;
        case 5: lut[i] = static_cast<u8>(l | bits); break;
        case 6: lut[i] = static_cast<u8>(l ^ bits); break;
        default:
          // With operation 7 and k = 1.5, an entry of 100 becomes 150 and one of 200 is limited to
          // 255.
          v = op == 7 ? l * k : l / k;
          // Limited, then truncated; NaN counts as 0.
          lut[i] = static_cast<u8>(v >= 255.0 ? 255.0 : v > 0.0 ? v : 0.0);
      }
    }
  });
  if (im != nullptr) TracePrintf("%s of '%s'.\n", IM_PSTR[code - 1], ItemTitle(im).c_str());
}

void LineariseLUT() {
  ImageHeaderType* im = TableOperation(kCodeLineariseLUT, Identity);
  if (im == nullptr) return;
  // The header keeps the brightness at 2726 and the contrast at 2730 (the
  // record's fields of those offsets).
  im->contrast = 0.0f;
  im->brightness = 128.0f;
  im->gamma = 1.0f;
  TracePrintf("Linearise LUT '%s'\n", ItemTitle(im).c_str());
}

void TransformThroughLUT() {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return;
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return;
  LevelTablePixels(ViewOfImage(src), src->lut, im->pixelData);
  // The new pixels already carry the effect of the old table, so the item needs the identity
  // table; otherwise the table would act twice.
  Identity(im->lut);
  // The data are display levels times 255: the new raw r stands for the
  // level r / 255, that is the source's raw r x 256 / 255, so raw 65535
  // has the source's value at 65792.
  SetZRangeFromData(im, src, 0, 65792);
  SetCurrentData(im);
  AddImProc2List(im, kCodeTransformThroughLUT);
  RedisplayCurrentImage();
  TracePrintf("Transform %s through LUT.\n", ItemTitle(im).c_str());
}

void RemoveLUTColours() {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return;
  if (src->displayOption == 0) {
    ReportError(err::kNotColourImage);
    return;
  }
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return;
  // Set before the rows are drawn, since the new pixels are grey levels and no longer colour
  // indices.
  im->displayOption = 0;
  const ImageView view = ViewOfImage(src);
  for (i32 r = 0; r < view.ny; ++r) {
    const u16* in = view.Row(r);
    // The low byte is dropped: pixel 9216 has the index 36, which becomes 36 x 2 - 70 = 2 and is
    // stored as 512. Reserved colours become 0.
    u16* out = im->pixelData + static_cast<std::ptrdiff_t>(r) * view.nx;
    // The 128 grey levels 35..162 become 0..254 in the high byte.
    for (i32 x = 0; x < view.nx; ++x)
      out[x] = in[x] > kHighestReservedColour ? static_cast<u16>(((in[x] >> 8) * 2 - 70) * 256) : 0;
  }
  DrawNewRows(im, im);
  MakeNewItemCurrent(im, kCodeRemoveLUTColours);
  TracePrintf("Remove LUT colours '%s'\n", ItemTitle(im).c_str());
}

i32 HistogramEqualise() {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return 0;
  StatusPrintf("%s", "Please wait while performing histogram equalisation");
  u32 bins[kHistogramBins];
  if (!CalcHistogram(src, bins)) {
    StatusClear();
    return 0;
  }
  const f32 n = static_cast<f32>(static_cast<f64>(src->nx) * src->ny);
  // Maps a level to its cumulative share of the pixels: in a 100 x 100 image with 2500 pixels in
  // bin 0 and 5000 in bin 1, the first two entries are 63 and 191. The limit of 255 keeps a sum
  // that rounding carries above 1 within a byte.
  u8 table[256];
  f32 cumulative = 0.0f;
  for (int i = 0; i < 256; ++i) {
    cumulative += static_cast<f32>(bins[i]) / n;
    table[i] = static_cast<u8>(std::min(static_cast<i32>(cumulative * 255.0f), 255));
  }
  ImageHeaderType* im = TableOperation(kCodeEqualise, [&table](u8* lut) {
    // The mapping acts on top of the existing table: an entry of 1 becomes table[1], wherever it
    // stands.
    for (int i = 0; i < 256; ++i) lut[i] = table[lut[i]];
  });
  if (im != nullptr) TracePrintf("Equalize '%s'\n", ItemTitle(im).c_str());
  StatusClear();
  return im != nullptr ? 1 : 0;
}

void DisplayLUT() {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return;
  f32 x[256], y[256];
  for (int i = 0; i < 256; ++i) {
    x[i] = static_cast<f32>(i);
    y[i] = static_cast<f32>(src->lut[i]);
  }
  PlotSpecXY(src, x, y, 256, 0, 0, 0, 1.0f, kPlotColour, "data value", "LUT level", 0);
  SetFSContents(src, 0);
  TracePrintf("Display LUT of '%s'\n", ItemTitle(src).c_str());
}

void DisplayHistogram() {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return;
  u32 bins[kHistogramBins];
  if (!CalcHistogram(src, bins)) return;
  f32 x[256], y[256];
  for (int i = 0; i < 256; ++i) {
    x[i] = GetImageDataValue(0, i * 256, src);
    y[i] = static_cast<f32>(bins[i]);
  }
  PlotSpecXY(src, x, y, 256, 0, 0, 0, 1.0f, kPlotColour, GetSpecXTitle(4, src),
             "Grey level histogram", 0);
  // Converted after the plot, so the curve just drawn has the unconverted values and the spectrum
  // item below stores the converted ones.
  for (f32& v : x) v = static_cast<f32>(ConvertPhysicalUnits(src, v, 1));
  SetFSContents(src, 0);
  TracePrintf("Display histogram of '%s'.\n", ItemTitle(src).c_str());

  // The histogram as a spectrum item after the image, when the user titles it.
  ImageHeaderType* spectrum = NewDataItem(src);
  if (spectrum == nullptr) return;
  InitImageHeader(spectrum, 256, 1);
  if (CopyImageHeader(spectrum, src, false) != 0) {
    FreeDataItem(spectrum);
    return;
  }
  // The header copy brought the image's size along, so 256 x 1 is set again.
  spectrum->nx = 256;
  spectrum->ny = 1;
  // The image's attachments stay the image's.
  spectrum->fftData = 0;
  spectrum->fftHandle = nullptr;
  spectrum->mappingSet = 0;
  spectrum->mappingSetData = nullptr;
  spectrum->SPSRefDataPtr = 0;
  spectrum->nSPSRefData = 0;
  spectrum->spsRefData = nullptr;
  std::memset(spectrum->title, 0, sizeof spectrum->title);
  std::strcpy(spectrum->title, "Histogram");
  f32* data = nullptr;
  // A title that is not entered and a failed allocation both leave data null and share the
  // clean-up below.
  if (EnterTitle(spectrum, "", nullptr) != 0) data = AllocateSpecMem(256);
  if (data == nullptr) {
    FreeDataItem(spectrum);
    SetFSContents(src, 0);
    return;
  }
  spectrum->kind = kKindHistogram;
  spectrum->specData = data;
  // The counts come first and the positions follow from element 256, so the block must hold 512
  // values.
  std::memcpy(data, y, sizeof y);
  std::memcpy(data + 256, x, sizeof x);
  SetCurrentData(spectrum);
  DisplayImageInformation(spectrum);
  SetFSContents(spectrum, 0);
}

#include "proc/imaging/fft_mask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/mask_file.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/mode_texts.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "display/selection_outline.h"
#include "proc/imaging/fft_data.h"

i16 FFTWindowPointsX[2], FFTWindowPointsY[2];

namespace {

MemHandleType g_mask{};
i32 g_width = 0, g_height = 0;

wint_FFTWinParamType InitialParam();
wint_FFTWinParamType g_param = InitialParam();

constexpr u32 kRingOfSecondSizes = 1;
constexpr u32 kRingOfScanSizes = 2;
constexpr u32 kPickedCircles = 3;
constexpr u8 kInMask = 255;
constexpr i16 kPickAccepted = 1;
// Colour indices of the masked display: grey levels from 35 and the
// reserved overlay colour on the mask's edges.
constexpr i32 kGreyBase = 35;
constexpr i32 kRaisedGreyBase = 83;
constexpr i32 kRaisedGreyTop = 162;
constexpr i32 kEdgeColour = 2;

bool ValidSide(i32 n) { return n >= 32 && n <= 4096; }

std::string TitleOf(const ImageHeaderType* im) {
  return std::string(im->title, strnlen(im->title, sizeof im->title));
}

// The current item when it carries FFT data, else null after 0x8302.
ImageHeaderType* CurrentFftItem() {
  ImageHeaderType* im = GetCurrentData();
  if (im == nullptr || !CheckHeaderIsImageType(im) || im->pixelData == nullptr || !HasFFTData(im)) {
    ReportError(err::kNotFftImage);
    return nullptr;
  }
  return im;
}

bool MaskFits(const ImageHeaderType* im) {
  if (IsMaskAllocated() && g_width == im->nx && g_height == im->ny) return true;
  ReportError(err::kWindowWrongSize);
  return false;
}

// A reduction factor the mask can show: 1 up to its shorter side.
i32 UsableReduction(i32 k) { return std::clamp(k, 1, std::max(1, std::min(g_width, g_height))); }

void SetRun(u8* row, i32 from, i32 to, u8 value) {
  if (from <= to) std::memset(row + from, value, static_cast<std::size_t>(to - from + 1));
}

u8 MaskValue(i32 add) { return add ? kInMask : 0; }

void AddCurrentWindowType() {
  const wint_FFTWinParamType& p = g_param;
  const i32 add = p.add == 1;
  switch (p.windowType) {
    case kRingOfSecondSizes: AddFFTWindowRing(add, 0, p.innerRadius1, p.outerRadius1); break;
    case kRingOfScanSizes: AddFFTWindowRing(add, 1, p.innerRadius2, p.outerRadius2); break;
    case kPickedCircles: EditFFTWindow(add); break;
    default: ReportError(kInternalError, "dl_pb_FFTWin_Add %d", static_cast<int>(p.windowType));
  }
}

// Mask pixels per frequency unit along X and Y: the scan size, or the scan
// size per value of the second size pair (units 0). A side without a size
// counts one cycle per pixel.
bool PixelScale(const ImageHeaderType* im, i32 units, f64* px, f64* py) {
  f64 sx = im->scanSizeX, sy = im->scanSizeY;
  if (units == 0) {
    const f64 x = im->reserved734, y = std::bit_cast<f32>(im->reserved738);
    if (!(x > 0.0) || !(y > 0.0)) return false;
    sx /= x;
    sy /= y;
  }
  *px = sx > 0.0 && std::isfinite(sx) ? sx : im->nx;
  *py = sy > 0.0 && std::isfinite(sy) ? sy : im->ny;
  return true;
}

// Picks of the circles: after each circle the mask is redrawn and the next
// circle picked; the abort ends the picking.
i16 CirclePicked(i16 buttons, i32 set) {
  const i32 k = UsableReduction(g_param.reduction);
  if (buttons & kPickAbort) {
    if (const ImageHeaderType* im = GetCurrentData(); im != nullptr && HasFFTData(im))
      ShowFFTMask(true, true, k);
    return 1;
  }
  AddMaskCircle(buttons, set);
  ShowFFTMask(true, true, k);
  RestartPointCollection();
  return 0;
}

wint_FFTWinParamType InitialParam() {
  wint_FFTWinParamType p{};
  p.windowType = kPickedCircles;
  p.state4 = p.state8 = p.state12 = p.state16 = p.state20 = p.state24 = 1;
  p.innerRadius1 = 1.0;
  p.outerRadius1 = 20.0;
  p.innerRadius2 = 0.1;
  p.outerRadius2 = 0.9;
  p.add = 1;
  p.reduction = 1;
  p.state66 = p.state70 = p.state74 = p.state78 = p.state82 = p.state86 = 1;
  return p;
}

}  // namespace

bool GetMaskMem(i32 w, i32 h) {
  if (!ValidSide(w) || !ValidSide(h)) {
    ReportError(kInternalError, "GerMaskMem %d %d", w, h);
    w = h = 128;
  }
  if (IsMaskAllocated()) {
    ReportError(kInternalError, "GetMaskMem");
    return true;
  }
  if (!AllocateImageMem(std::size_t(w) * std::size_t(h), 1, &g_mask)) {
    g_mask = MemHandleType{};
    return false;
  }
  std::memset(g_mask.block, 0, std::size_t(w) * std::size_t(h));
  g_width = w;
  g_height = h;
  return true;
}

void FreeMaskMem() {
  if (IsMaskAllocated()) FreeImageMem(g_mask.allocated, g_mask.block);
  g_mask = MemHandleType{};
  g_width = g_height = 0;
}

bool IsMaskAllocated() { return IsMemHandleValid(&g_mask); }
u8* MaskData() { return IsMaskAllocated() ? static_cast<u8*>(g_mask.block) : nullptr; }
i32 MaskWidth() { return g_width; }
i32 MaskHeight() { return g_height; }

wint_FFTWinParamType& FFTWinParam() { return g_param; }

void ResetFFTWinParam() { g_param = InitialParam(); }

bool LargestRingRadius(const ImageHeaderType* im, i32 units, f64* radius) {
  f64 px, py;
  if (!PixelScale(im, units, &px, &py)) return false;
  const f64 r = std::hypot(im->nx / px, im->ny / py) / 2;
  const f64 scale = std::pow(10.0, GetDecimalPlaces(r));
  *radius = std::ceil(scale * r) / scale;
  return true;
}

void NewFFTWindow() {
  const ImageHeaderType* im = CurrentFftItem();
  if (im == nullptr) return;
  if (IsMaskAllocated()) {
    ReportError(err::kWindowExists);
    return;
  }
  if (GetMaskMem(im->nx, im->ny)) AddCurrentWindowType();
}

void FFTWinAdd() {
  if (!IsMaskAllocated()) {
    NewFFTWindow();
    return;
  }
  AddCurrentWindowType();
}

void AddFFTWindowRing(i32 add, i32 units, f64 r1, f64 r2) {
  const ImageHeaderType* im = CurrentFftItem();
  if (im == nullptr || !MaskFits(im)) return;
  f64 px, py, largest;
  if (!PixelScale(im, units, &px, &py) || !LargestRingRadius(im, units, &largest)) {
    ReportError(err::kInvalidRevision);
    return;
  }
  if (!(r1 >= 0.0 && r1 <= largest) || !(r2 > r1 && r2 <= largest)) {
    ReportError(err::kInvalidDataEntry);
    return;
  }
  const i32 w = g_width, h = g_height;
  const f64 a = px * r1, b = px * r2, q = py / px;
  const f64 rows = std::min(b * q, static_cast<f64>(h / 2));
  const u8 value = MaskValue(add);
  for (i32 j = 0; j < rows; ++j) {
    const f64 y = j / q;
    const f64 t = std::trunc(a * a - y * y);
    const i32 ci = std::min(t > 0.0 ? static_cast<i32>(std::sqrt(t)) : 0, w / 2 - 1);
    const i32 co = std::min(static_cast<i32>(std::sqrt(b * b - y * y)), w / 2 - 1);
    for (i32 row : {h / 2 + j, h / 2 - j}) {
      u8* line = MaskData() + static_cast<std::size_t>(row) * w;
      SetRun(line, w / 2 + ci, w / 2 + co, value);
      SetRun(line, w / 2 - co, w / 2 - ci, value);
    }
  }
  ShowFFTMask(true, true, UsableReduction(g_param.reduction));
}

void EditFFTWindow(i32 add) {
  const ImageHeaderType* im = GetCurrentData();
  if (im == nullptr || !MaskFits(im)) return;
  ShowFFTMask(true, false, UsableReduction(g_param.reduction));
  // The points arrive in the pixels of the displayed mask.
  DisplayState.pointsX = static_cast<i16>(g_width);
  DisplayState.pointsY = static_cast<i16>(g_height);
  SelectImagePoints(add ? kPickFftWindowSet : kPickFftWindowClear, 2, FFTWindowPointsX,
                    FFTWindowPointsY, kRegionCircle, 0, 1, 0, 0, 0, 0, kPickHostCode);
}

i32 AddMaskCircle(i16 flags, i32 set) {
  if ((flags & kPickAccepted) == 0) return 0;
  const ImageHeaderType* im = GetCurrentData();
  if (im == nullptr || !MaskFits(im)) return 0;
  const i32 w = g_width, h = g_height, k = UsableReduction(g_param.reduction);
  auto toMask = [k](i32 v, i32 side) {
    return std::clamp(v / k + (side - side / k) / 2, 0, side - 1);
  };
  const i32 x0 = toMask(FFTWindowPointsX[0], w), y0 = toMask(FFTWindowPointsY[0], h);
  const i32 x1 = toMask(FFTWindowPointsX[1], w), y1 = toMask(FFTWindowPointsY[1], h);
  const i32 s = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
  const i32 r = static_cast<i32>(std::sqrt(static_cast<f64>(s)) + 0.5);
  const u8 value = MaskValue(set);
  u8* mask = MaskData();
  for (i32 dy = -r; dy <= r; ++dy) {
    const i32 row = y0 + dy;
    if (row < 0 || row >= h) continue;
    const i32 hw = static_cast<i32>(std::sqrt(static_cast<f64>(std::max(s - dy * dy, 0))) + 0.5);
    const i32 from = std::max(x0 - hw, 0), to = std::min(x0 + hw, w - 1);
    SetRun(mask + static_cast<std::size_t>(row) * w, from, to, value);
    // The spectrum of real data is point-symmetric: column c mirrors to
    // (w - c) mod w in row (h - row) mod h.
    u8* mirror = mask + static_cast<std::size_t>((h - row) % h) * w;
    for (i32 c = from; c <= to; ++c) mirror[(w - c) % w] = value;
  }
  return r;
}

void ShowFFTMask(bool prepare, bool finish, i32 reduction) {
  const ImageHeaderType* im = CurrentFftItem();
  if (im == nullptr) return;
  if (!IsMaskAllocated()) {
    ReportError(err::kNoWindow);
    return;
  }
  if (!MaskFits(im)) return;
  const i32 w = g_width, h = g_height, k = UsableReduction(reduction);
  std::vector<u16> line;
  try {
    line.resize(static_cast<std::size_t>(w));
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return;
  }
  if (prepare) PrepareImageDisplay(w, h, 1, nullptr);
  const i32 left = (w - w / k) / 2, top = (h - h / k) / 2;
  const u8* mask = MaskData();
  i32 shown = 0;
  for (i32 r = top; r < top + h / k; ++r) {
    const u8* m = mask + static_cast<std::size_t>(r) * w;
    const u16* p = im->pixelData + static_cast<std::size_t>(r) * w;
    i32 n = 0;
    for (i32 c = left; c < left + w / k; ++c) {
      const i32 grey = im->lut[p[c] >> 8] >> 1;
      i32 index = grey + kGreyBase;
      if (m[c] != 0) {
        const bool inside = c > 0 && c < w - 1 && m[c - 1] != 0 && m[c + 1] != 0;
        index = inside ? std::min(grey + kRaisedGreyBase, kRaisedGreyTop) : kEdgeColour;
      }
      for (i32 i = 0; i < k; ++i) line[n++] = static_cast<u16>(index << 8);
    }
    for (i32 i = 0; i < k; ++i) DisplayImageLine(shown++, line.data());
  }
  if (finish) {
    DisplayImageFrame();
    SetFSContents(nullptr, 1);
  }
}

void ApplyFFTMask() {
  ImageHeaderType* im = GetCurrentData();
  if (im == nullptr || !CheckHeaderIsImageType(im) || im->pixelData == nullptr) {
    ReportError(err::kNoImages);
    return;
  }
  if (CurrentFftItem() == nullptr || !MaskFits(im)) return;
  StatusPrintf("%s", "Apply FFT Mask");
  const i32 w = g_width, h = g_height;
  const u8* mask = MaskData();
  f32* data = FFTDataOf(im);
  for (i32 r = 0; r < h; ++r) {
    for (i32 c = 0; c < w; ++c) {
      const std::size_t at = static_cast<std::size_t>(r) * w + c;
      const u32 m = mask[at];
      im->pixelData[at] = static_cast<u16>((im->pixelData[at] * m) >> 8);
      const std::size_t e = static_cast<std::size_t>((r + h / 2) % h) * w + (c + w / 2) % w;
      data[2 * e] *= static_cast<f32>(m);
      data[2 * e + 1] *= static_cast<f32>(m);
    }
  }
  AddImProc2List(im, kCodeApplyFftMask);
  TracePrintf("Apply window to '%s'.\n", TitleOf(im).c_str());
  StatusClear();
}

void SaveFFTWindow(const char* path) {
  if (!IsMaskAllocated()) {
    ReportError(err::kNoWindow);
    return;
  }
  SaveWindowFile(path, g_width, g_height, MaskData());
}

void OpenFFTWindow(const char* path) {
  const ImageHeaderType* im = CurrentFftItem();
  if (im == nullptr) return;
  if (IsMaskAllocated()) {
    ReportError(err::kWindowExists);
    return;
  }
  if (!GetMaskMem(im->nx, im->ny)) return;
  if (LoadMask(path, im->nx, im->ny, MaskData()) != 0) {
    FreeMaskMem();
    return;
  }
  ShowFFTMask(true, true, UsableReduction(g_param.reduction));
}

void CloseFFTWindow() {
  if (IsMaskAllocated() && AskOkCancel("Erase Mask ?  ", false, false)) FreeMaskMem();
}

void InstallFftMaskPickOperations() {
  const bool installed =
      RegisterPickOperation(kPickFftWindowSet,
                            [](i16 buttons) -> i16 { return CirclePicked(buttons, 1); }) &&
      RegisterPickOperation(kPickFftWindowClear,
                            [](i16 buttons) -> i16 { return CirclePicked(buttons, 0); });
  if (!installed) ReportError(kInternalError, "InstallFftMaskPickOperations");
}

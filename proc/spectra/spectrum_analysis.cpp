/*
 * Carries out operations on the current spectrum: zoom, FFT plot, split of a two-sweep ramp,
 * polynomial fit and graph text. The zoom runs in two stages: ZoomSpec draws the graph and starts
 * a pick that fills g_zoomX and g_zoomY, then DoZoomSpec turns these positions into data limits
 * for ZoomSpectrumTo. InstallSpectrumPickOperations has to register DoZoomSpec before that pick
 * can finish. Zoom and split work on duplicates and leave the source's values alone, and the FFT
 * transforms a private copy of Y.
 */
#include "proc/spectra/spectrum_analysis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/fft.h"
#include "base/history.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/least_squares.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/physical_values.h"
#include "base/spectral_windows.h"
#include "base/spectrum_turning_point.h"
#include "display/chart.h"
#include "display/display_list.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/graphics.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "display/primitives.h"
#include "display/selection_outline.h"
#include "display/spectrum_fit.h"
#include "display/spectrum_plot.h"
#include "proc/spectra/spectrum_kernels.h"
#include "proc/spectra/spectrum_processing.h"

namespace {

constexpr u8 kCodeZoom = 54, kCodeSeparateRamp = 71;
constexpr i16 kFftColour = 26;
constexpr i16 kPanelRight = 767, kPanelBottom = 511, kPanelPen = 5;

// The two picked screen positions of the zoom.
i16 g_zoomX[2], g_zoomY[2];

f32* YOf(ImageHeaderType* s) { return s->specData; }
// X starts nx values into the block, so its place moves with nx: specData and nx must be changed
// together.
f32* XOf(ImageHeaderType* s) { return s->specData + s->nx; }

// A new value block of `count` points taken from points first .. first +
// count - 1 of the source block of n points.
f32* PartOf(const f32* block, i32 n, i32 first, i32 count) {
  // Y and X are cut separately because X begins at n in the source but at `count` in the part.
  // With n = 100, first = 60 and count = 40, source values 60..99 and 160..199 land at 0..39 and
  // 40..79.
  f32* part = AllocateSpecMem(count);
  if (part == nullptr) return nullptr;
  std::memcpy(part, block + first, std::size_t(count) * sizeof(f32));
  std::memcpy(part + count, block + n + first, std::size_t(count) * sizeof(f32));
  return part;
}

}  // namespace

void ZoomSpec() {
  ImageHeaderType* cur = CurrentSpectrumOrReport();
  if (cur == nullptr) return;
  // Drawn before the pick starts, because DoZoomSpec converts the picked positions with the scale
  // of the graph on screen.
  ShowSpectrum(cur);
  SelectImagePoints(kPickZoomSpec, 2, g_zoomX, g_zoomY, kRegionRectangle, 0, 1, 1, 0, 0, 0,
                    kPickHostCode);
}

i16 DoZoomSpec(i16 flags) {
  ImageHeaderType* cur = GetCurrentData();
  if (cur == nullptr) {
    ReportError(kInternalError, "DoZoomSpec");
    return 1;
  }
  // Without bit 0 the pick was not accepted and nothing is changed.
  if ((flags & 1) == 0) return 1;
  f32 x0 = ScreenToWorldX(g_zoomX[0]), x1 = ScreenToWorldX(g_zoomX[1]);
  // The graph shows physical Y, while ZoomSpectrumTo expects stored units, so the last argument 1
  // converts back.
  f32 y0 = f32(ConvertPhysicalUnits(cur, ScreenToWorldY(g_zoomY[0]), 1));
  f32 y1 = f32(ConvertPhysicalUnits(cur, ScreenToWorldY(g_zoomY[1]), 1));
  // The two corners may be picked in either order.
  ZoomSpectrumTo(std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1));
  return 1;
}

void ZoomSpectrumTo(f32 xLow, f32 xHigh, f32 yLow, f32 yHigh) {
  ImageHeaderType* cur = CurrentSpectrumOrReport();
  if (cur == nullptr) return;
  ImageHeaderType* copy = DuplicateSpectrum(cur);
  if (copy == nullptr) return;
  const i32 n = copy->nx;
  // ZoomRange and the use of front and back as the limits of X both need rising X.
  SortXYByX(XOf(copy), YOf(copy), n, 1);
  // ResampleRange writes into the copy's arrays, so it must read from separate ones; in place it
  // would interpolate values already replaced.
  const std::vector<f32> x(XOf(copy), XOf(copy) + n), y(YOf(copy), YOf(copy) + n);
  // Narrowing to the data means that a range wholly outside it ends with low not below high, which
  // ZoomRange refuses.
  xLow = std::max(xLow, x.front());
  xHigh = std::min(xHigh, x.back());
  i32 i1 = 0, i2 = 0;
  if (!ZoomRange(x.data(), n, xLow, xHigh, &i1, &i2)) {
    ReportError(err::kInvalidDataEntry);
    SetCurrentData(FreeDataItemAll(copy));
    return;
  }
  ResampleRange(x.data(), y.data(), n, i1, i2, XOf(copy), YOf(copy));
  // Points beyond the Y limits are flattened onto them, not dropped, so n stays the same.
  // std::clamp needs yLow <= yHigh.
  for (i32 k = 0; k < n; ++k) YOf(copy)[k] = std::clamp(YOf(copy)[k], yLow, yHigh);
  AddImProc2List(copy, kCodeZoom);
  char title[41];
  TracePrintf("Zoom into '%s'.\n", SpectrumTitle(copy, title));
  SetCurrentData(copy);
  ShowSpectrum(copy);
}

void ShowSpecFFT(i16 window) {
  ImageHeaderType* cur = CurrentSpectrumOrReport();
  if (cur == nullptr) return;
  const i32 n = cur->nx;
  // The transform needs a power of two: 512 points pass, 500 are refused.
  if (n < 4 || !std::has_single_bit(u32(n))) {
    ReportError(err::kSpectrumNotPowerOf2);
    return;
  }
  std::vector<f32> work;
  try {
    work.assign(std::size_t(2 * n), 0.0f);
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return;
  }
  // The mean and the window are applied to this copy, so the item's Y values stay as they are.
  std::vector<f32> signal(YOf(cur), YOf(cur) + n);
  // Done before windowing, since a constant offset would otherwise leak from bin 0 into its
  // neighbours.
  SubtractMean(signal.data(), n);
  const char* windowTitle = "No window";
  switch (window) {
    case 1: break;
    case 2: CosineWindow(signal.data(), n, 1), windowTitle = "Cosine window"; break;
    case 3: ParzenWindow(signal.data(), n, 2), windowTitle = "Parzen window"; break;
    case 4: HammingWindow(signal.data(), n), windowTitle = "Hamming window"; break;
    case 5: ParzenWindow(signal.data(), n, 1), windowTitle = "Cosine arch window"; break;
    // An unknown code is reported, and the plot goes on with the unwindowed signal.
    default: ReportError(kInternalError, "ShowSpecFFT %d", window); break;
  }
  // The array holds real and imaginary parts in turn; the imaginary ones keep the zeros from the
  // allocation.
  for (i32 i = 0; i < n; ++i) work[std::size_t(2 * i)] = signal[std::size_t(i)];
  // The length is passed as its power of two, 9 for 512 points.
  FFT(work.data(), std::countr_zero(u32(n)), 1);
  // The signal is real, so the upper half of the transform mirrors the lower one and is left out.
  const i32 half = n / 2;
  std::vector<f32> bins(static_cast<std::size_t>(half)), amplitude(bins.size());
  for (i32 k = 0; k < half; ++k) {
    bins[std::size_t(k)] = f32(k);
    amplitude[std::size_t(k)] =
        f32(std::hypot(work[std::size_t(2 * k)], work[std::size_t(2 * k + 1)]));
  }
  StatusPrintf("%s", "Please wait");
  char title[41];
  SpectrumTitle(cur, title);
  TracePrintf("Show FFT of '%s'.\n", title);
  const std::string second = std::string("FFT : ") + windowTitle;
  PlotSpecXY(cur, bins.data(), amplitude.data(), i16(half), 0, 1, 0, 1, kFftColour, title,
             second.c_str(), 0);
  SetFSContents(cur, 0);
  StatusClear();
}

void SeparateRampDirections() {
  ImageHeaderType* cur = CurrentSpectrumOrReport();
  if (cur == nullptr) return;
  const i32 n = cur->nx;
  // The number of points in the first sweep, turning point included. A turning point at index 255
  // of 512 gives k = 256, so the sweeps are 0..255 and 256..511.
  const i32 k = FindSpecTurningPoint(cur) + 1;
  // Refuses a first sweep of fewer than two points and an empty second one.
  if (k < 2 || k >= n) {
    ReportError(err::kOneDirectionRamp);
    return;
  }
  f32* first = PartOf(cur->specData, n, 0, k);
  f32* second = PartOf(cur->specData, n, k, n - k);
  // Each step runs only if the one before succeeded, so a null b covers a failure in any of the
  // four and the clean-up below frees whatever exists.
  ImageHeaderType* a = first && second ? DuplicateSpectrum(cur) : nullptr;
  ImageHeaderType* b = a ? DuplicateSpectrum(a) : nullptr;
  if (b == nullptr) {
    if (a) FreeDataItemAll(a);
    if (first) FreeSpecMem(first);
    if (second) FreeSpecMem(second);
    return;
  }
  // The duplicate's full block is released before the part takes its place; from then on the item
  // owns the part.
  FreeSpecMem(a->specData);
  a->specData = first;
  a->nx = i16(k);
  FreeSpecMem(b->specData);
  b->specData = second;
  b->nx = i16(n - k);
  AddImProc2List(a, kCodeSeparateRamp);
  AddImProc2List(b, kCodeSeparateRamp);
  char title[41];
  TracePrintf("Split Ramp Directions '%s' at X=%d.\n", SpectrumTitle(a, title), k);
  // The second sweep stays a separate item and is not made current.
  SetCurrentData(a);
  ShowSpectrum(a);
}

i32 FitPolySpecData(i16 degree, f64* coefficients, f64* standardDeviation, f64* correlation,
                    u8 show) {
  ImageHeaderType* cur = CurrentSpectrumOrReport();
  if (cur == nullptr) return 1;
  if (FitSpectrumPolynomial(cur, degree, coefficients, standardDeviation, correlation, show) != 0)
    return 1;
  char title[41];
  // The log names the degree after capping, so a request for 25 is logged as the maximum.
  TracePrintf("Fit poly degree %d to '%s'.\n", std::min(degree, kMaxSpectrumFitDegree),
              SpectrumTitle(cur, title));
  return 0;
}

// The result depends on the world scale of the graph last drawn, so x and y must belong to that
// graph.
f64 InterpolateSpecY(const f32* x, const f32* y, i32 n, i16 screenX) {
  return InterpolateAt(x, y, n, ScreenToWorldX(f32(screenX)));
}

void WriteGraphText(i32 x, i32 y, const char* text, i16 colour, u16 justify) {
  // Drawing is bracketed twice, by the frame and by the display list, and the list is closed
  // before the frame.
  BeginFrameDrawing();
  VFSType* vfs = CurrentVFS();
  CVfs* list = vfs ? vfs->displayList : nullptr;
  if (list) list->PrepareForDrawing();
  gr_SetViewport(0, 0, kPanelRight, kPanelBottom);
  SetPenColour(kPanelPen);
  gr_SetColor(colour);
  gr_SetTextJustify(justify, 2);
  // y counts from the window's top, as the rows of a panel do; the
  // graphics library's screen y counts upwards.
  (void)MoveToPoint(f64(x), f64(y));
  (void)gr_OutTextStr(text);
  if (list) list->FinishDrawing();
  // The window is refreshed only when EndFrameDrawing returns 0.
  if (EndFrameDrawing() == 0) FrameUpdateRect(0, 0, kPanelRight, kPanelBottom);
}

void InstallSpectrumPickOperations() {
  if (!RegisterPickOperation(kPickZoomSpec, &DoZoomSpec))
    ReportError(kInternalError, "InstallSpectrumPickOperations");
}

// The host's spectrum-processing exports: the held smoothing and derivative
// parameters, and the thin exports that run one operation on the current
// spectrum.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "display/frame_store.h"
#include "display/spectrum_plot.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/prompts.h"
#include "proc/spectra/spectrum_analysis.h"
#include "proc/spectra/spectrum_measure.h"
#include "proc/spectra/spectrum_processing.h"
#include "vorlan/proclib_spectra.h"

using vorlan::proc::TraceExport;

namespace {

// Held from load to unload, not saved.
struct SpectrumParamsState {
  wint_SmoothSpecParamType smooth{2, 7};
  wint_DiffSpecParamType diff{1, 5};
};
// Shared state of the Get and Set exports and of dl_SmoothSpec and dl_DiffSpec. Those two take no
// arguments, so the host sets a record first and then runs the operation.
SpectrumParamsState g_params;

// Odd (bit 0 set), then within lo..hi.
std::uint16_t OddWithin(std::uint16_t points, std::uint16_t lo, std::uint16_t hi) {
  // Setting bit 0 moves an even count up by one: 8 gives 9, and 26 gives 27, which is then cut to
  // a hi of 25. The result is sure to be odd only while lo and hi are odd themselves, as the
  // constants below are.
  const std::uint16_t odd = points | 1u;
  return odd <= lo ? lo : odd >= hi ? hi : odd;
}

constexpr std::uint16_t kSmoothMin = 3, kSmoothMax = 25, kDiffMin = 5, kDiffMax = 25;
constexpr std::int16_t kSortOperation = 8;

// Asks for the constant of operations 1 to 3, then applies operation op to
// the X (axis 0) or Y values of the current spectrum.
void SpecMath(std::int16_t axis, std::int16_t op) {
  // Tested before the prompt, so the user is not asked for a constant that has nothing to work on.
  if (CurrentSpectrumOrReport() == nullptr) return;
  if (op < 1) {
    ReportError(kInternalError, "SpecMath %d", op);
    return;
  }
  // Sorting takes no constant and has its own function, so it leaves before the prompt.
  if (op == kSortOperation) {
    SortSpec(axis);
    return;
  }
  f64 constant = 0;
  // Operations above 3 skip this block and pass on a constant of 0.
  if (op <= 3) {
    char text[16] = {};
    if (PromptValue(op == 1 ? "0" : "1", "Enter constant : ", "", text, 8) == 0) return;
    // Text that is no number reads as 0, which operation 3 then refuses; operations 1 and 2 go on
    // with it.
    constant = std::strtod(text, nullptr);
    if (op == 3 && constant == 0) {
      ReportError(err::kZeroDataValue);
      return;
    }
  }
  SpecMathApply(op, axis, constant);
}

constexpr u32 kGraphWindowWidth = 768, kGraphWindowHeight = 512;
constexpr i16 kReportColour = 21;
// A fit of degree n has n + 1 coefficients, so raising this also enlarges the array in
// FitPoly2Spec, which is sized from it.
constexpr i32 kMaxFitDegree = 19;

// Opens the host's graph window captioned "<name> < <title> >", or the name
// alone for an untitled item.
void OpenGraphWindowFor(const char* name, const ImageHeaderType* item) {
  char title[41];
  SpectrumTitle(item, title);
  char caption[96];
  if (title[0] != '\0')
    std::snprintf(caption, sizeof caption, "%s < %s >", name, title);
  else
    std::snprintf(caption, sizeof caption, "%s", name);
  ap_OpenGraphWindow(kGraphWindowWidth, kGraphWindowHeight, caption);
}

// The interactive fit: degrees from the user until the prompt is cancelled,
// each fit drawn with its report beside the graph.
void FitPoly2Spec() {
  ImageHeaderType* cur = CurrentSpectrumOrReport();
  if (cur == nullptr) return;
  OpenGraphWindowFor("Fit Polynomial", cur);
  // The plot size lives in the shared SpecPlot, so it is saved here and put back after the loop.
  // Leave the loop by break, not by return, or later plots keep the 512 size.
  const i32 savedWidth = SpecPlot.plotWidth, savedHeight = SpecPlot.plotHeight;
  // In the window of 768 by 512 a plot 512 wide leaves 256 pixels on the right for the report.
  SpecPlot.plotWidth = SpecPlot.plotHeight = 512;
  ShowSpectrum(cur);
  i32 degree = 3;
  f64 coefficients[kMaxFitDegree + 1] = {};
  // The degree is both handed to the prompt and filled by it, so each round starts from the last
  // one used, the first from 3.
  while (PromptNumber(static_cast<u32>(degree), "Enter polynomial degrees : ", "", &degree, 2) !=
         0) {
    // The coefficient array has 20 places, so an answer of 99 becomes 19; 0 becomes 1.
    degree = std::clamp(degree, 1, kMaxFitDegree);
    f64 sd = 0, r = 0;
    // A failed fit ends the loop without a report, and the plot size is still restored.
    if (FitPolySpecData(static_cast<i16>(degree), coefficients, &sd, &r, 1) != 0) break;
    // Without a current frame this gives 510, two pixels inside the plot's right edge.
    const i32 x = (CurrentVFS() ? CurrentFrameWidth() : 512) - 2;
    char line[96];
    std::snprintf(line, sizeof line, " Standard Deviation : %.6f", sd);
    WriteGraphText(x, 20, line, kReportColour, 0);
    std::snprintf(line, sizeof line, " Correlation coefficient : %.6f", r);
    WriteGraphText(x, 40, line, kReportColour, 0);
    // One line for each coefficient, 20 pixels apart: degree 3 fills y = 60 to 120, and degree 19
    // ends at 440, still within the window's 512.
    for (i32 i = 0; i <= degree; ++i) {
      std::snprintf(line, sizeof line, " X%d :  %9f", i, coefficients[i]);
      WriteGraphText(x, 60 + 20 * i, line, kReportColour, 0);
    }
  }
  SpecPlot.plotWidth = savedWidth;
  SpecPlot.plotHeight = savedHeight;
}

}  // namespace

void dl_SmoothSpec() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_SmoothSpec ");
  // The setter holds points at 25 or less, so the narrowing cast loses nothing.
  const std::int16_t points = static_cast<std::int16_t>(g_params.smooth.points);
  switch (g_params.smooth.mode) {  // not an acquisition mode
    case 1: SmoothSpec(points); break;
    case 2: MedianFilterSpec(points); break;
    // The setter checks points but not mode, so an unknown mode first shows up here.
    default:
      ReportError(kInternalError, "dl_SmoothSpec (%d)", static_cast<int>(g_params.smooth.mode));
  }
}

void dl_GetSmoothSpecParam(wint_SmoothSpecParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_GetSmoothSpecParam ");
  if (record != nullptr) *record = g_params.smooth;
}

void dl_SetSmoothSpecParam(wint_SmoothSpecParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_SetSmoothSpecParam ");
  if (record == nullptr) return;
  // Corrected in the caller's record too, so the host sees the count that will really be used.
  record->points = OddWithin(record->points, kSmoothMin, kSmoothMax);
  g_params.smooth = *record;
}

void dl_DiffSpec() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_DiffSpec ");
  const std::int16_t window = static_cast<std::int16_t>(g_params.diff.points);
  // The mode unfolds into the first two arguments: 1 and 2 pass 1 and 2 with a 0, while 3 and 4
  // pass the same pair with a 1. Any other mode does nothing and is not reported.
  switch (g_params.diff.mode) {  // not an acquisition mode
    case 1: (void)DiffSpec(1, 0, window, 1); break;
    case 2: (void)DiffSpec(2, 0, window, 1); break;
    case 3: (void)DiffSpec(1, 1, window, 1); break;
    case 4: (void)DiffSpec(2, 1, window, 1); break;
    default: break;
  }
}

void dl_GetDiffSpecParam(wint_DiffSpecParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_GetDiffSpecParam ");
  // Applies the setter's rule to the held record itself, even when the caller passes null.
  g_params.diff.points = OddWithin(g_params.diff.points, kDiffMin, kDiffMax);
  if (record != nullptr) *record = g_params.diff;
}

void dl_SetDiffSpecParam(wint_DiffSpecParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_SetDiffSpecParam ");
  if (record == nullptr) return;
  record->points = OddWithin(record->points, kDiffMin, kDiffMax);
  g_params.diff = *record;
}

void dl_SpecMathX(std::int16_t op) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SpecMathX   ");
  SpecMath(0, op);
}

void dl_SpecMathY(std::int16_t op) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SpecMathY   ");
  SpecMath(1, op);
}

void dl_DoubleSpecMath(std::int16_t op) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_DoubleSpecMath         ");
  DoubleSpecMath(op);
}

void dl_RemoveDCBias() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_RemoveDCBias           ");
  RemoveDCBias();
}

void dl_ZoomSpec() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_ZoomSpec               ");
  ZoomSpec();
}

void dl_FitPoly2Spec() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_FitPoly2Spec           ");
  FitPoly2Spec();
}

void dl_ShowSpecFFT(std::int16_t window) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_ShowSpecFFT            ");
  ShowSpecFFT(window);
}

void dl_SeparateRampDirections() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SeparateRampDirections          ");
  SeparateRampDirections();
}

void dl_pb_DisplaySpec() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_DisplaySpec");
  DisplayCurrentData();
}

std::int32_t dl_IsLapSpec() {
  if (!vorlan::proc::LibraryReady()) return 0;
  return IsLapSpectrumItem(GetCurrentData()) ? 1 : 0;
}

void dl_SpecMeasure(std::int32_t flag) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SpecMeasure            ");
  // The window is opened only once a spectrum is known to be there, so a failed call leaves no
  // empty graph window behind.
  ImageHeaderType* cur = CurrentSpectrumOrReport();
  if (cur == nullptr) return;
  OpenGraphWindowFor("Measure", cur);
  SpecMeasure(flag != 0 ? 1 : 0);
}

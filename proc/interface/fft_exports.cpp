// The host's entry points to the image FFT and its mask: the trace, then the
// operation on the current item; and the exchange of the mask's window
// parameters with the host's FFT dialog.
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "proc/imaging/fft_data.h"
#include "proc/imaging/fft_image.h"
#include "proc/imaging/fft_mask.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_fft.h"

using vorlan::proc::TraceExport;

namespace {

constexpr std::size_t kMaxPath = 259;
constexpr u32 kEnabled = 1;
constexpr u32 kDisabled = 2;
constexpr u32 kAsLeft = 3;

// A mask file path as the host gave it; a longer one than the library
// keeps is refused rather than cut.
bool PathFits(const char* path) {
  if (path != nullptr && std::strlen(path) <= kMaxPath) return true;
  ReportFileError(vorlan::err::kDataFileOpen, path);
  return false;
}

u32 State(bool enabled) { return enabled ? kEnabled : kDisabled; }

// The outer radius within the largest radius of the image in the window
// type's units, and the inner one within the outer.
void LimitRing(const ImageHeaderType* im, i32 units, double* inner, double* outer) {
  f64 largest = 0.0;
  if (!LargestRingRadius(im, units, &largest)) {
    *outer = 0.0;
    return;
  }
  if (largest < *outer) *outer = largest;
  if (*outer < *inner) *inner = *outer;
}

}  // namespace

void dl_ForwardFFT() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_ForwardFFT             ");
  ForwardFFT();
}

void dl_InverseFFT() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_InverseFFT             ");
  if (!HasFFTData(GetCurrentData())) return;
  if (IsMaskAllocated()) ApplyFFTMask();
  InverseFFT();
}

void dl_DisplayFFTImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_DisplayFFTImage        ");
  DisplayFFTImage();
}

void dl_EnhanceFFTContrast() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_EnhanceFFTContrast     ");
  EnhanceFFTContrast();
}

void dl_CloseFFTData1() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CloseFFTData1          ");
  CloseFFTData();
}

void dl_pb_FFTWin_New() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_pb_FFTWin_New   ");
  NewFFTWindow();
}

void dl_pb_FFTWin_Add() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_pb_FFTWin_Add   ");
  FFTWinAdd();
}

void dl_pb_FFTWin_Apply() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_pb_FFTWin_Apply ");
  ApplyFFTMask();
}

void dl_pb_FFTWin_Open(const char* path) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_pb_FFTWin_Open  ");
  if (PathFits(path)) OpenFFTWindow(path);
}

void dl_pb_FFTWin_Save(const char* path) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_pb_FFTWin_Save  ");
  if (PathFits(path)) SaveFFTWindow(path);
}

void dl_pb_FFTWin_Close() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_pb_FFTWin_Close ");
  CloseFFTWindow();
}

void dl_GetFFTWinParam(wint_FFTWinParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_GetFFTWinParam  ");
  wint_FFTWinParamType& held = FFTWinParam();
  const ImageHeaderType* im = GetCurrentData();
  if (im == nullptr) {
    held.outerRadius1 = held.outerRadius2 = 0.0;
  } else {
    LimitRing(im, 1, &held.innerRadius2, &held.outerRadius2);
    LimitRing(im, 0, &held.innerRadius1, &held.outerRadius1);
  }
  if (record == nullptr) return;
  *record = held;
  const bool fft = HasFFTData(im), mask = IsMaskAllocated();
  record->state4 = record->state24 = kAsLeft;
  record->state20 = State(fft);
  record->state8 = State(fft && !mask);
  record->state12 = record->state16 = State(fft && mask);
  record->state66 = State(im != nullptr && !fft);
  record->state70 = record->state74 = record->state78 = record->state82 = record->state86 =
      State(fft);
}

void dl_SetFFTWinParam(const wint_FFTWinParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_SetFFTWinParam  ");
  if (record == nullptr) return;
  wint_FFTWinParamType& held = FFTWinParam();
  if (record->reduction != held.reduction && IsMaskAllocated())
    ShowFFTMask(true, false, record->reduction);
  held = *record;
}

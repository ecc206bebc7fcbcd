#include "scan/interface/measurement_windows.h"

#include <cstdio>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/data_sources.h"
#include "base/messages.h"
#include "display/frame_store.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/signal_sources.h"

namespace {

constexpr u16 kSpectroscopyWindow = 4;
constexpr u16 kMeasurementWindow = 5;
constexpr u16 kLastClosedWindow = 12;
constexpr u32 kNoSignal = static_cast<u32>(src::kNoSignal);

u32 g_plot_width = 512, g_plot_height = 256;

// The current frame store's displayed size is the library's display size.
void RecordDisplaySize(u32 width, u32 height) {
  DisplayState.displayedWidth = static_cast<i16>(width);
  DisplayState.displayedHeight = static_cast<i16>(height);
}

// The title of channel i's window into `title` (left as it was when the
// signal has no name).
void ChannelTitle(const wint_SPMParamSourceType& sources, int i, i32 mode, char* title,
                  std::size_t size) {
  bool backward = sources.bandwidth[i] != 0;
  u32 source = sources.source[i];
  if (acq::IsMfmMode(mode) && i < 2) {
    source = sources.source[1 - i];  // the two MFM passes swap their windows
    backward = false;
  }
  if (source == kNoSignal) {
    std::snprintf(title, size, "%s", "No Signal");
  } else if (mode == acq::kSpsMapping) {
    std::snprintf(title, size, "%s", "SPS Mapping");
  } else if (mode == acq::kLmc) {
    std::snprintf(title, size, "%s", i == 0 ? "Mapping" : "Cross Section Display");
  } else {
    const i32 index = GetDataSource(static_cast<i32>(source), mode);
    const char* name = SignalName(index);
    if (!name) return;
    const char* direction = backward ? "(BW)" : "(FW)";
    if (index == srcid::kMagnetic)
      std::snprintf(title, size, LiftFlag ? "%s<P>%s" : "%s<L>%s", name, direction);
    else
      std::snprintf(title, size, "%s%s", name, direction);
  }
}

const char* CurveTitle(i32 mode) {
  switch (mode) {
    case acq::kIVCurve: return "I-V";
    case acq::kSVCurve: return "S-V";
    case acq::kISCurve: return "I-S";
    case acq::kForceCurve: return "Force Curve";
    case acq::kFrictionForceCurve: return "Friction Force Curve";
    default: return "";
  }
}

// The source setting of a curve mode's spectroscopy block, or 0.
u32 CurveSource(i32 mode) {
  switch (mode) {
    case acq::kIVCurve: return sts_param.iv.dataSource;
    case acq::kSVCurve: return sts_param.sv.dataSource;
    case acq::kISCurve: return sts_param.is.dataSource;
    case acq::kForceCurve: return sts_param.fc.dataSource;
    case acq::kFrictionForceCurve: return sts_param.ffc.dataSource;
    default: return 0;
  }
}

struct TitledWindow {
  const char* title;
  u16 window;
};
constexpr TitledWindow kTitledWindows[] = {
    {"Line Trace Measurement (Signal 1)", 6},
    {"Line Trace Measurement (Signal 2)", 7},
    {"Frequency Sweep", 8},
    {"Phase Sweep", 8},
    {"Cantilever Autotune", 8},
    {"SKPM Autotune", 5},
    {"DPAT Measurement (Signal 1)", 6},
    {"DPAT Measurement (Signal 2)", 7},
};

}  // namespace

void OpenMultiVFSWindows(const wint_SPMParamSourceType& sources, i16 windows, u32 width,
                         u32 height) {
  for (u16 w = kSpectroscopyWindow; w <= kLastClosedWindow; ++w) ap_CloseDisplayWindow(w);
  const i32 mode = static_cast<i32>(AcqMode.load());
  char title[64] = "";
  for (int i = 0; i < 4; ++i) {
    ChannelTitle(sources, i, mode, title, sizeof title);
    if (i < windows) {
      ap_OpenDisplayWindow(static_cast<u16>(i), static_cast<i32>(width), static_cast<i32>(height),
                           title);
      (void)ap_ShowDisplayWindow(static_cast<u16>(i), 1);
      RecordDisplaySize(width, height);
    } else {
      ap_OpenDisplayWindow(static_cast<u16>(i), 0, 0, title);
    }
    (void)ap_ShowDisplayWindow(0, 1);
  }
}

void OpenMeasurementWindow(u32 width, u32 height, const char* title) {
  char text[80];
  std::snprintf(text, sizeof text, "%s", title ? title : "");
  u16 window = kMeasurementWindow;
  if (text[0] == '\0') {
    i32 mode = static_cast<i32>(AcqMode.load());
    if (mode == acq::kPrepareForSps) mode = static_cast<i32>(sts_param.SPSAcqMode);
    if (CurveSource(mode) == static_cast<u32>(src::kPreScan) && VerboseFlag.load() != 0) {
      std::snprintf(text, sizeof text, "%s", "Pre-scan");
    } else {
      std::snprintf(text, sizeof text, "%s", CurveTitle(static_cast<i32>(sts_param.SPSAcqMode)));
      window = kSpectroscopyWindow;
    }
  } else {
    for (const TitledWindow& t : kTitledWindows)
      if (std::strcmp(text, t.title) == 0) window = t.window;
  }
  ap_OpenDisplayWindow(window, static_cast<i32>(width), static_cast<i32>(height), text);
  SetMeasurementPlotSize(width, height);
}

void AnnounceDataItem(ImageHeaderType* item, u16 window) { ap_AnnounceDataItem(item, window); }

ImageHeaderType* GetWindowDataItem(u16 window) {
  return static_cast<ImageHeaderType*>(ap_GetWindowDataItem(window));
}

void MeasurementPlotSize(u32* width, u32* height) {
  *width = g_plot_width;
  *height = g_plot_height;
}

void SetMeasurementPlotSize(u32 width, u32 height) {
  g_plot_width = width;
  g_plot_height = height;
}

void ResetMeasurementWindows() { SetMeasurementPlotSize(512, 256); }

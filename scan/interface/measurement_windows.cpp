/*
 * Opens and titles the host's data windows for an acquisition and passes data items and plot sizes
 * between the host and the library. OpenMultiVFSWindows closes the higher windows, then goes
 * through the four channels, building each title from the signal, its direction and the
 * acquisition mode. The size of the shown windows is recorded in the shared display state. The
 * macro engine reaches the same opening path through a link installed here.
 */
#include "scan/interface/measurement_windows.h"

#include <cstdio>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/data_sources.h"
#include "base/messages.h"
#include "display/frame_store.h"
#include "display/spectrum_plot.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/signal_sources.h"
#include "scan/lifecycle/macro_engine.h"
#include "vorlan/scanlib_display.h"

namespace {

constexpr u16 kSpectroscopyWindow = 4;
constexpr u16 kLastClosedWindow = 12;
constexpr u32 kNoSignal = static_cast<u32>(src::kNoSignal);

// The current frame store's displayed size is the library's display size.
void RecordDisplaySize(u32 width, u32 height) {
  DisplayState.displayedWidth = static_cast<i16>(width);
  DisplayState.displayedHeight = static_cast<i16>(height);
}

// The title of channel i's window into `title` (left as it was when the
// signal has no name).
void ChannelTitle(const wint_SPMParamSourceType& sources, int i, i32 mode, char* title,
                  std::size_t size) {
  // A nonzero bandwidth entry is what marks the channel as backward and selects the (BW) suffix.
  bool backward = sources.bandwidth[i] != 0;
  u32 source = sources.source[i];
  if (acq::IsMfmMode(mode) && i < 2) {
    // Window 0 takes its title from source 1 and window 1 from source 0. Channels 2 and 3 keep
    // their own source and direction.
    source = sources.source[1 - i];  // the two MFM passes swap their windows
    backward = false;
  }
  // Tested before the mode titles, so an unused channel reads "No Signal" even in mapping or LMC
  // mode.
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
    // The magnetic signal also carries a pass mark, <P> when LiftFlag is set and <L> when it is
    // not.
    if (index == srcid::kMagnetic)
      std::snprintf(title, size, LiftFlag ? "%s<P>%s" : "%s<L>%s", name, direction);
    else
      std::snprintf(title, size, "%s%s", name, direction);
  }
}

}  // namespace

void OpenMultiVFSWindows(const wint_SPMParamSourceType& sources, i16 windows, u32 width,
                         u32 height) {
  for (u16 w = kSpectroscopyWindow; w <= kLastClosedWindow; ++w) ap_CloseDisplayWindow(w);
  const i32 mode = static_cast<i32>(AcqMode.load());
  // Starts empty so that the host gets a terminated string even when ChannelTitle writes nothing
  // for the first channel.
  char title[64] = "";
  // All four channels are visited whatever the count: those at or past `windows` are opened with
  // size 0 x 0, and a count above 4 opens no more than four.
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

void AnnounceDataItem(ImageHeaderType* item, u16 window) { ap_AnnounceDataItem(item, window); }

ImageHeaderType* GetWindowDataItem(u16 window) {
  return static_cast<ImageHeaderType*>(ap_GetWindowDataItem(window));
}

void MeasurementPlotSize(u32* width, u32* height) {
  *width = static_cast<u32>(SpecPlot.plotWidth);
  *height = static_cast<u32>(SpecPlot.plotHeight);
}

void SetMeasurementPlotSize(u32 width, u32 height) {
  SpecPlot.plotWidth = static_cast<i32>(width);
  SpecPlot.plotHeight = static_cast<i32>(height);
}

void ResetMeasurementWindows() { SetMeasurementPlotSize(512, 256); }

void InstallMeasurementWindowLinks() {
  // The current links are read, one is replaced and the set is stored again, so links installed by
  // others are kept. A null source record from a macro is ignored.
  MacroLinks links = GetMacroLinks();
  links.open_multi_vfs_window = [](const wint_SPMParamSourceType* sources, i32 code) {
    if (sources != nullptr) dl_OpenMultiVFSWindow(*sources, code);
  };
  SetMacroLinks(links);
}

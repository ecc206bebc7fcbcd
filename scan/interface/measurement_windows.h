// The host's display windows as scanlib opens them: the four data windows
// of an acquisition (one per signal, titled by signal and direction), the
// measurement window that fits a title (spectroscopy curves, line traces,
// sweeps, autotune), and the two forwarders of data items to and from the
// host's windows.
//
// Windows by number: 0 to 3 the acquisition channels (0 also the preview of
// a memory-list entry), 4 spectroscopy curves, 5 pre-scan, SKPM autotune and
// other measurements, 6 and 7 line-trace and DPAT signals, 8 frequency and
// phase sweeps and the cantilever autotune; 9 to 12 closed whenever the
// data windows are reopened.
#pragma once
#include "base/types.h"
#include "vorlan/scanlib_params.h"

struct ImageHeaderType;

// Closes windows 4 to 12 and opens the four data windows: the first
// `windows` with the size given (shown, and the size recorded as the
// display size), the others with 0 x 0.
void OpenMultiVFSWindows(const wint_SPMParamSourceType& sources, i16 windows, u32 width,
                         u32 height);

void AnnounceDataItem(ImageHeaderType* item, u16 window);
// The host's data item of a window, or null.
ImageHeaderType* GetWindowDataItem(u16 window);

// The spectrum plot size, which the last measurement window opened
// (OpenMeasurementWindow, scan/engine/window_titles.h) set (512 x 256 at
// load).
void MeasurementPlotSize(u32* width, u32* height);
void SetMeasurementPlotSize(u32 width, u32 height);
void ResetMeasurementWindows();

// Gives the macro engine its data-window link: a macro's scan opens the
// data windows of its acquisition as the host's scan button does.
void InstallMeasurementWindowLinks();

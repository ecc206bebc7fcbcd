// Titles of the host's display windows: a data item's window is named after
// its acquisition mode and signal (long form) or its signal alone (short
// form); spectra after the live spectroscopy mode.
#pragma once
#include <cstddef>

#include "base/types.h"

struct ImageHeaderType;

// The window title of a data item into `title` (`size` bytes). When no name
// applies (unnamed signal, unlisted mode) the title is left as it was.
void GetDataWindowTitle(const ImageHeaderType* item, char* title, std::size_t size, u8 long_form);

// The signal name of a data-source index, or null.
const char* SignalName(i32 index);

// Opens the measurement window that fits the title (width x height): the
// spectroscopy window for an empty title (window 4, or 5 "Pre-scan" for a
// pre-scan curve under "/MORE "), 6 and 7 for the line-trace and DPAT
// signals, 8 for the frequency and phase sweeps and the cantilever
// autotune, 5 for any other title. The size becomes the plot size.
void OpenMeasurementWindow(u32 width, u32 height, const char* title);

// The live display of a running scan: every line that the acquisition
// stored in the scan item is scaled to the display's 16-bit range and drawn
// into the host's scan window, with a marker on the current line and, when
// the oscilloscope is ready, the line sent as a trace. The display layout
// variables are set by the scan start; the raw-value trackers collect the
// value ranges that the scan information shows.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// The layout variables, the raw-value trackers and their reset live with
// the scan variables (scan_variables.h): the scan start sets them. The live
// display keeps per channel the last line's raw extremes in ScanRawMin /
// ScanRawMax, their running extremes over the scan in ScanRawMin2 /
// ScanRawMax2 and the extremes after display correction in ScanRawMinL /
// ScanRawMaxL.

// All trackers 0 (the wind-down of a scan).
void ZeroRawValueTrackers();

// Registers the item in the current frame store's contents map over the
// live display rectangle, with its start and end times, size, offsets and
// scan sizes (so that a pick on the live image knows where and when each
// row was scanned).
void RegisterLiveDisplayItem(const ImageHeaderType* item);

// Draws the next line of the item when one is waiting.
void DisplayNewScanLine(ImageHeaderType* item);

// One line of the live display at display row `row` (relative to the
// displayed area) and column xs, mapped through the display's translation
// table and handed to the host's image-line service; row 65535 (or -1)
// resets the renderer's work areas. A line past the displayed width is
// reported and drawn from column 0 over the displayed width.
void DisplayImageDataTypeLine2(i32 row, const u16* pixels, i16 xs, i16 n, u16 window);
void DisplayImageLine2(i32 row, const u16* pixels, i16 n, u16 window);

// Scales n values of a channel's line to 0 .. 65535 for the display mode of
// the scan (per-line fit or fixed scale with tilt removal) and records the
// line's raw and corrected extremes.
void DisplayScanLine(i32 channel, i32 n, i32 line, const i16* in, u16* out);
// Least-squares straight line removed, the rest stretched over 0 .. 65535.
void DisplayLineFit(i32 channel, i32 n, i32 line, const i16* in, u16* out);
// Fixed contrast and brightness with the X (and Y) tilt removed.
void DisplayLineTiltCorrected(i32 channel, i32 n, i32 line, const i16* in, u16* out);

// What the live display needs of modules outside the scan engine; each
// query may stay unset (no such object).
struct LiveDisplayLinks {
  // The oscilloscope is ready (state 4) and shows this data source.
  bool (*oscilloscope_shows)(i32 source) = nullptr;
  // Converts a raw line of a source to volts into `out` (n values); 0 when
  // converted.
  i32 (*oscilloscope_convert)(const i16* line, f32* out, i32 source, i32 n, i32 gain, i32 offset,
                              i32 amp_gain) = nullptr;
};
void SetLiveDisplayLinks(const LiveDisplayLinks& links);

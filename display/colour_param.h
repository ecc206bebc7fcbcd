// The host's colour dialog record (vorlan/colour_records.h) in the display
// both libraries keep: the colour table it selects, the overlay colour
// copied into palette entry 34, the colour source, and the loading of a
// user colour-table file. Each library turns the host's overlay choice into
// a palette entry with its own table and passes the entry in.
#pragma once
#include "base/types.h"
#include "vorlan/colour_records.h"

// The palette entry that draws overlays in the chosen overlay colour.
inline constexpr i16 kOverlayColourEntry = 34;

// The record the colour dialog set last.
wint_ColourParamType& ColourParam();
// Keeps the record, selects its colour table (with the colour source), puts
// the colour of `overlayEntry` into entry 34 and redraws the colour bar.
void ApplyColourParam(const wint_ColourParamType& record, i16 overlayEntry);
// Entry 34 of the current output table takes the colour of `entry`.
void CopyOverlayColour(i16 entry);
// The colour-table number the dialog shows (the current table).
i16 CurrentColourTable();
// Loads a user colour-table file and, in true colour, shows the current item
// again. A path longer than the library keeps is refused, never cut.
void OpenColourTableFile(const char* path);
// A path the colour buttons keep: at most 259 characters; a longer one is
// reported as a file that cannot be opened, with the path, and refused.
[[nodiscard]] bool ColourPathFits(const char* path);

// Back to the values at load.
void ResetColourParam();

// The colour-table editor of the user tables 6 and 7: three graphs (red,
// green, blue intensity against table index) in the current frame, control
// points placed with the mouse, each channel's points joined by a natural
// cubic spline (a straight line for two), the table shown live through the
// palette, a colour bar with value labels and a small picture of the current
// image beside the graphs, and a host text window with help lines and the
// index and intensity under the mouse. The right button or Escape ends the
// edit and stores the table.
#pragma once
#include "base/types.h"

// What the editor asks of the library's host beyond the shared services:
// its text window and the notice that an edit has ended. A library leaves
// an entry empty when its host has none (no window, no notice).
struct ColourEditorHost {
  u32 (*OpenTextWindow)(u16 rows, u16 columns, const char* title);
  void (*CloseTextWindow)(u32 handle);
  void (*EditEnded)();
};
// Installs the library's table (copied); null empties it.
void InstallColourEditorHost(const ColourEditorHost* host);

// Layout of the editor in the 512 x 512 frame.
inline constexpr int kLutGraphHeight = 160;
inline constexpr int kLutGraphRight = 420;  // the graphs end left of it
inline constexpr int kColourBarLeft = 420, kColourBarRight = 439;
inline constexpr int kColourBarTop = 170, kColourBarRows = 300;
inline constexpr int kLutPictureLeft = 420, kLutPictureSize = 84;

// Starts an edit of the current colour table: new = 1 without control
// points, 0 from the current table. Initialises the edit and starts the pick
// of type 17 that passes every mouse event to DoDefineLUT. Returns 0 when
// the pick started; non-zero when it could not (the edit is then abandoned
// and the palette restored).
i16 DefineLUT(i16 newTable);

// One mouse event of the edit: buttons 1 left, 2 left with Shift or middle,
// 4 right (Escape counts as 4); x, y in the frame. Returns 0 while the edit
// goes on, 1 when it has ended (or could not start).
i16 DoDefineLUT(i16 buttons, i16 x, i16 y);

// Draws the colour bar, its value labels and the picture of the current
// image while an edit is open; nothing otherwise.
void DrawColourBar();

// True while an edit is open.
bool ColourTableEditActive();

// Abandons an open edit (the palette back as it was, the text window closed,
// the work memory freed); the state at load.
void ResetColourTableEditor();

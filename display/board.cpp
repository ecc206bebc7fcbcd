/*
 * Keeps the board's colour tables, cursor and display flag in one record, `g`, which the functions
 * here read and change. A table setter checks its arguments, stores the colours, and sends them to
 * the frame palette only if that table is the active one; selecting a table sends it too. The
 * cursor is drawn into the frame itself, so showing, moving and hiding it must pair up: what
 * DrawCursor saves, RemoveCursor must put back before the next draw overwrites the save buffers.
 * Clearing wipes the frame and then the display list of the current frame store.
 */
#include "display/board.h"

#include <algorithm>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/item_services.h"
#include "display/display_list.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/primitives.h"

using vorlan::platform::Rect;

namespace {

// Entries are 16 bits wide to match the callers' arrays, but no setter here lets a value above 255
// in.
struct OutputLut {
  u16 red[256], green[256], blue[256];
};

struct BoardState {
  OutputLut luts[N_OLUTS] = {};
  i16 active = 0;
  i16 inputLut = 0;
  u16 cursorX = 256, cursorY = 256;
  bool cursorShown = false;
  u16 cursorColour = 31;
  // One byte for every pixel of an arm: 24 on either side and the centre, 49 in all. The contents
  // mean something only while the cursor is shown.
  u8 savedHorizontal[2 * kCursorArm + 1] = {};
  u8 savedVertical[2 * kCursorArm + 1] = {};
  i32 displayFlag = 1;
};
BoardState g;

// Callers run this before indexing `g.luts`; it has already reported the error, so they just
// return the status.
bool ValidTable(i16 table) {
  if (table >= 0 && table < N_OLUTS) return true;
  ReportError(kInternalError, "N_OLUTS %d", table);
  return false;
}

void SendPalette() {
  const OutputLut& lut = g.luts[g.active];
  FrameSetPalette(lut.red, lut.green, lut.blue);
}

// One arm through the save-under line primitive, at frame coordinates
// whatever origin the primitives use.
void Arm(i16 restore, bool horizontal, int x, int y) {
  // The viewport is read on every call, since it may have changed between drawing the cursor and
  // removing it. Taking its origin off keeps both on the same frame pixels.
  Rect viewport;
  GetViewportRect(&viewport);
  const int ox = viewport.left, oy = viewport.top;  // the primitives' origin
  u8* saved = horizontal ? g.savedHorizontal : g.savedVertical;
  if (horizontal) {
    SetCurrentPoint(x - kCursorArm - ox, y - oy);
    SaveUnderLine(restore, x + kCursorArm - ox, y - oy, saved, sizeof g.savedHorizontal);
  } else {
    SetCurrentPoint(x - ox, y - kCursorArm - oy);
    SaveUnderLine(restore, x - ox, y + kCursorArm - oy, saved, sizeof g.savedVertical);
  }
}

// The arms cross at the centre, so the vertical arm saves a pixel the horizontal one has already
// been drawn over.
void DrawCursor(int x, int y) {
  Arm(0, true, x, y);
  Arm(0, false, x, y);
}

// Undoes DrawCursor in reverse order. The vertical arm puts back the centre as the horizontal arm
// left it, then the horizontal arm puts back the true pixel; the other way round, a dot would stay
// at the centre.
void RemoveCursor(int x, int y) {
  Arm(1, false, x, y);
  Arm(1, true, x, y);
}

}  // namespace

u16 CheckBoardStatus(u16 status) {
  if (status != 0) ReportError(status);
  return status;
}

u16 SetOutputLUTEntry(i16 table, i16 index, u16 red, u16 green, u16 blue) {
  if (!ValidTable(table)) return kInternalError;
  if (red > 255 || green > 255 || blue > 255 || index < 0 || index > 255)
    return CheckBoardStatus(kBoardInvalidParameter);
  OutputLut& lut = g.luts[table];
  lut.red[index] = red;
  lut.green[index] = green;
  lut.blue[index] = blue;
  if (table == g.active) SendPalette();
  return 0;
}

u16 GetOutputLUTEntry(i16 table, i16 index, u16* red, u16* green, u16* blue) {
  if (!ValidTable(table)) return kInternalError;
  if (index < 0 || index > 255) return CheckBoardStatus(kBoardInvalidParameter);
  const OutputLut& lut = g.luts[table];
  // A null pointer skips that colour, here and in the other readers.
  if (red) *red = lut.red[index];
  if (green) *green = lut.green[index];
  if (blue) *blue = lut.blue[index];
  return 0;
}

u16 SetOutputLUT(i16 table, const u16* red, const u16* green, const u16* blue) {
  if (!ValidTable(table)) return kInternalError;
  if (!red || !green || !blue) return CheckBoardStatus(kBoardInvalidParameter);
  // The whole input is checked before the first copy, so a refused call leaves the table as it
  // was.
  for (int i = 0; i < 256; ++i)
    if (red[i] > 255 || green[i] > 255 || blue[i] > 255)
      return CheckBoardStatus(kBoardInvalidParameter);
  OutputLut& lut = g.luts[table];
  std::copy(red, red + 256, lut.red);
  std::copy(green, green + 256, lut.green);
  std::copy(blue, blue + 256, lut.blue);
  if (table == g.active) SendPalette();
  return 0;
}

u16 GetOutputLUT(i16 table, u16* red, u16* green, u16* blue) {
  if (!ValidTable(table)) return kInternalError;
  const OutputLut& lut = g.luts[table];
  if (red) std::copy(lut.red, lut.red + 256, red);
  if (green) std::copy(lut.green, lut.green + 256, green);
  if (blue) std::copy(lut.blue, lut.blue + 256, blue);
  return 0;
}

u16 GetOutputLUT8(i16 table, u8* red, u8* green, u8* blue) {
  if (!ValidTable(table)) return kInternalError;
  const OutputLut& lut = g.luts[table];
  for (int i = 0; i < 256; ++i) {
    // The narrowing loses nothing, as stored values do not exceed 255.
    if (red) red[i] = u8(lut.red[i]);
    if (green) green[i] = u8(lut.green[i]);
    if (blue) blue[i] = u8(lut.blue[i]);
  }
  return 0;
}

u16 SetOutputLUT8(i16 table, const u8* red, const u8* green, const u8* blue) {
  if (!ValidTable(table)) return kInternalError;
  if (!red || !green || !blue) return CheckBoardStatus(kBoardInvalidParameter);
  OutputLut& lut = g.luts[table];
  std::copy(red, red + 256, lut.red);
  std::copy(green, green + 256, lut.green);
  std::copy(blue, blue + 256, lut.blue);
  if (table == g.active) SendPalette();
  return 0;
}

u16 SelectOutputLUT(i16 table) {
  if (!ValidTable(table)) return kInternalError;
  g.active = table;
  // Sent even when the table was already active, so selecting it again refreshes the palette.
  SendPalette();
  return 0;
}

i16 GetSelectedOutputLUT() { return g.active; }

u16 SelectInputLUT(i16 table) {
  if (!ValidTable(table)) return kInternalError;
  g.inputLut = table;
  return 0;
}

i16 GetSelectedInputLUT() { return g.inputLut; }

i32 GetDisplayFlag() { return g.displayFlag; }
void SetDisplayFlag(i32 flag) { g.displayFlag = flag; }

u16 ClearFrameStore() {
  BeginFrameDrawing();
  const i32 flag = g.displayFlag;
  // Where the flavour asks for it, the flag reads 0 during the clearing and gets its old value
  // back before the display list is touched.
  if constexpr (vorlan::flavour::kClearingSuspendsDisplayFlag) g.displayFlag = 0;
  for (int row = 0; row < kFrameSize; ++row) FrameFillLine(0, kFrameSize, 0, row);
  // The screen is updated only if EndFrameDrawing returns 0.
  if (EndFrameDrawing() == 0) FrameUpdateRect(0, 0, 511, 511);
  if constexpr (vorlan::flavour::kClearingSuspendsDisplayFlag) g.displayFlag = flag;
  VFSType* current = CurrentVFS();
  if (current && current->displayList) {
    CVfs& list = *current->displayList;
    const int fw = list.FrameWidth(), fh = list.FrameHeight();
    const int ww = list.WindowWidth(), wh = list.WindowHeight();
    list.EraseRect(0, 0, ww, wh);
    list.DrawRect(fw, 0, ww - 1, wh - 1, 0xFFFFFF);
    list.DrawRect(0, 0, fw - 1, fh - 1, vorlan::flavour::kClearedFrameOutline);
  }
  return 0;
}

u16 SetCursorColour(u16 colour) {
  if (colour < 256) {
    g.cursorColour = colour;
    return 0;
  }
  // A colour out of range still changes the state: it falls back to 31. The status is returned
  // unreported, which leaves reporting to the caller.
  g.cursorColour = 31;
  return kBoardInvalidParameter;
}

u16 GetCursorColour(u16* colour) {
  if (colour) *colour = g.cursorColour;
  return 0;
}

bool CursorShown() { return g.cursorShown; }

u16 ShowCursor(i16 on) {
  if (on && !g.cursorShown) {
    g.cursorShown = true;
    // Showing the cursor resets its colour, so a colour set while it was hidden does not last.
    // Asking for the state it is already in does nothing, which keeps the saved pixels from being
    // overwritten by the cursor's own.
    CheckBoardStatus(SetCursorColour(31));
    DrawCursor(g.cursorX, g.cursorY);
  } else if (!on && g.cursorShown) {
    g.cursorShown = false;
    RemoveCursor(g.cursorX, g.cursorY);
  }
  return 0;
}

u16 MoveCursor(u16 y, u16 x) {
  if (x > 511 || y > 511) return kBoardInvalidParameter;
  if (g.cursorShown && (x != g.cursorX || y != g.cursorY)) {
    const int ox = g.cursorX, oy = g.cursorY;
    // The old cursor must go first: its saved pixels would otherwise be written over what
    // RedrawVFS draws. The new one comes last, so that it saves the redrawn pixels.
    RemoveCursor(ox, oy);
    VFSType* current = CurrentVFS();
    if (current && current->displayList) {
      // The arm of 24 and one pixel more, cut to the frame: a cursor at column 10 gives columns 0
      // to 35.
      const Rect area{std::max(ox - 25, 0), std::max(oy - 25, 0), std::min(ox + 25, 511),
                      std::min(oy + 25, 511)};
      current->displayList->RedrawVFS(Rect{0, 0, 511, 511}, area, nullptr);
    }
    DrawCursor(x, y);
  }
  // Stored for a hidden cursor too, so ShowCursor draws it at the last place asked for.
  g.cursorX = x;
  g.cursorY = y;
  return 0;
}

// Output table 0 as byte planes: the colour table a new data item starts with.
void ReadOutputTable0(u8* red, u8* green, u8* blue) { GetOutputLUT8(0, red, green, blue); }

// Changes the stored state only: no palette is sent and nothing is drawn.
void ResetBoard() { g = BoardState{}; }

void MoveCrossCursor(int x, int y) {
  // A negative coordinate turns into a large unsigned one (-1 becomes 65535), which MoveCursor
  // refuses.
  CheckBoardStatus(MoveCursor(static_cast<u16>(y), static_cast<u16>(x)));
}

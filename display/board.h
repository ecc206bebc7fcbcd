// The programming model of the image board the drawing code was written for,
// kept on top of the host's display: eight output look-up tables of 256
// colours (one active and mirrored into the host's palette), the input
// look-up table selection, clearing of the current frame store, and a
// cross-hair cursor drawn into the frame with the pixels beneath it saved
// and put back. Operations return 16-bit statuses: 0 done, 0x8003 a table
// number outside 0 to 7 (already reported), 0x8864 a colour above 255 or a
// position outside the frame.
#pragma once
#include "base/error_codes.h"
#include "base/types.h"

inline constexpr int N_OLUTS = 8;
inline constexpr u16 kBoardInvalidParameter = err::kFgInvalidParameter;
inline constexpr int kCursorArm = 24;  // pixels to either side of the centre

// Reports a non-zero status; returns it unchanged.
u16 CheckBoardStatus(u16 status);

u16 SetOutputLUTEntry(i16 table, i16 index, u16 red, u16 green, u16 blue);
u16 GetOutputLUTEntry(i16 table, i16 index, u16* red, u16* green, u16* blue);
u16 SetOutputLUT(i16 table, const u16* red, const u16* green, const u16* blue);
u16 GetOutputLUT(i16 table, u16* red, u16* green, u16* blue);
u16 GetOutputLUT8(i16 table, u8* red, u8* green, u8* blue);
u16 SetOutputLUT8(i16 table, const u8* red, const u8* green, const u8* blue);
u16 SelectOutputLUT(i16 table);
i16 GetSelectedOutputLUT();
// Selects one of the eight input look-up tables (identity tables: the
// frame stores take palette indices as they come).
u16 SelectInputLUT(i16 table);
i16 GetSelectedInputLUT();

u16 ClearFrameStore();
u16 ShowCursor(i16 on);
u16 SetCursorColour(u16 colour);
u16 GetCursorColour(u16* colour);
// Row first, then column.
u16 MoveCursor(u16 y, u16 x);
// Moves the cross-hair cursor to (x, y); a failing move is reported through
// CheckBoardStatus.
void MoveCrossCursor(int x, int y);
bool CursorShown();

// The display flag of the display settings ("Display Param").
i32 GetDisplayFlag();
void SetDisplayFlag(i32 flag);

// Back to the state at load.
void ResetBoard();

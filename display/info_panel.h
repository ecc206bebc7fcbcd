// The information panel beside a displayed item: text lines describing it,
// printed through the host's text callback at a row and column and kept in
// a store of 64 lines that the ASCII header export writes out.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

struct InfoLineType {
  i16 row;     // negative rows are stored as 0
  i16 column;  // 2 headings and single lines, 15 indented values
  char text[128];
};

inline constexpr int kInfoLines = 64;

// While 0 the builder does nothing (1 at load).
extern u32 InfoPanelSwitch;

// Formats (bounded to 511 characters), prints at (row, column * 2 / 3) and
// stores the first 127 characters while fewer than 64 lines are stored.
void PrintInfoLine(i16 row, i16 column, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// No lines stored, and the host's overlay cleared.
void ClearInfoLines();
// No lines stored, as at load (the host is not called).
void ResetInfoLines();
i16 InfoLineCount();
const InfoLineType* InfoLines();

// Builds the panel of one item (a null header only clears it).
void DisplayImageInformation(ImageHeaderType* header);

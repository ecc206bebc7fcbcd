// The file finder's page: sixteen found files shown as 128 x 128
// thumbnails in a 4 x 4 grid, each with a caption chosen by the settings.
// The items loaded for the thumbnails stay in the data-item list while
// their page is shown.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

inline constexpr int kPageCells = 16;
inline constexpr int kCellSize = 128;
inline constexpr int kPageColumns = 4;

// Shows the page of sixteen list entries from `first` (-1: the page start
// remembered from the last call). With `reload` the files are opened anew
// (the former page's items erased), else the page's items are shown again.
void ShowFileListEntry(int first, bool reload);
// The remembered page start.
int CurrentFileListNum();
// The item of cell 0..15, null for an empty cell or one whose item the
// person has erased meanwhile.
ImageHeaderType* FindFilePageItem(int cell);
// Erases the page's items without questions (each made current for the
// erase, the former current item restored) and empties the cells.
void ErasePageItems();
// The first and last entries of the shown page; -1 when no page is shown.
int FirstShownEntry();
int LastShownEntry();

// The memory data list: a snapshot of the images and spectra in memory, one
// node per item (newest first) with its window title, kind, a copy of its
// header and a pointer to it, ending in an empty node. The host shows it as
// a strip of thumbnails four at a time, and a chosen node's item becomes
// current again. The list is rebuilt whenever the host asks.
#pragma once
#include "base/types.h"
#include "vorlan/image_record.h"

// Node kinds and states.
inline constexpr i32 kMemNodeImage = 2;
inline constexpr i32 kMemNodeSpectrum = 3;
inline constexpr u16 kMemNodeShown = 1;
inline constexpr u16 kMemNodeListed = 2;
inline constexpr u16 kMemNodeEmpty = 4;

// Kept in memory only (never handed to the host), in the system's field
// order with native pointers.
struct MemDataListNode {
  char title[256];
  i32 kind;
  u16 state;
  MemDataListNode* next;
  ImageHeaderType header;  // the item's header and data pointers
  ImageHeaderType* item;
};

// The count listed, or -1 (a list that exists is an internal error; a
// failed allocation frees the list).
i32 BuildMemDataList();
// Draws nodes n to n + 3 into the thumbnail strip (frame store -1).
void DisplayMemDataList(i32 n);
// Frees the nodes (not the items).
void FreeMemDataList();
// Announces node n's item to the host (making it current there); the
// announcement's answer, 0 without such a node.
i32 SetCurrentDataFromMemDataList(i32 n, u16 flag);
MemDataListNode* GetMemDataListItem(i32 n);
// The item of the last node whose header copy has that item id, or null.
ImageHeaderType* FindMemDataItemById(u32 id);

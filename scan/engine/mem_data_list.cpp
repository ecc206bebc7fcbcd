/*
 * Holds a linked snapshot of the chain of data items and draws it as a strip of thumbnails.
 * BuildMemDataList starts at the chain's tail and walks back along prev, filling a node for each
 * item; the drawing, announcing and lookup functions then reach the nodes from g_head. A second
 * build is refused until FreeMemDataList has run. The nodes keep plain pointers to the live items,
 * so a node's item may be used only while that item exists.
 */
#include "scan/engine/mem_data_list.h"

#include <cstdlib>
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/info_panel.h"
#include "display/primitives.h"
#include "display/spectrum_plot.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/ap_wrappers.h"

namespace {

constexpr i16 kStripFrame = -1;
constexpr int kCell = 128;
constexpr int kCells = 4;
constexpr u16 kFirstCellColour = 512;

MemDataListNode* g_head = nullptr;

// A zeroed empty node, or null (reported; the list is freed).
MemDataListNode* NewMemDataListNode() {
  auto* node = static_cast<MemDataListNode*>(std::calloc(1, sizeof(MemDataListNode)));
  if (!node) {
    ReportError(err::kNotEnoughMemory);
    FreeMemDataList();
    return nullptr;
  }
  node->state = kMemNodeEmpty;
  return node;
}

// The node's header copy is the current data only while it is drawn; the previous item is put back
// afterwards. A node without an item gets just its title and outline.
void DrawCell(MemDataListNode* node, int i) {
  node->state = kMemNodeShown;
  ImageHeaderType* keep = GetCurrentData();
  const int left = i * kCell;
  SetDisplayOffset(static_cast<u16>(left), 0);
  if (node->item) {
    SetCurrentData(&node->header);
    if (node->kind == kMemNodeImage)
      (void)RedisplayCurrentImage();
    else
      ShowSpectrum(&node->header);
    SetCurrentData(keep);
  }
  // Six pixels are counted per character: a 10-character title in cell 1 starts at 128 + (128 -
  // 60) / 2 = 162.
  const int width = static_cast<int>(std::strlen(node->title)) * 6;
  DrawTextPrintf(static_cast<u16>(left + (kCell - width) / 2), 8, "%s", node->title);
  DrawDisplayAreaOutline(0, static_cast<i16>(left), 0, static_cast<i16>(left + kCell - 1),
                         kCell - 1);
}

}  // namespace

i32 BuildMemDataList() {
  if (g_head) {
    ReportError(kInternalError, "%s", "BuildMemDataList");
    return -1;
  }
  // The current item may stand anywhere in the chain, so the tail is sought first. With no current
  // item the list is a single empty node and the count is 0.
  ImageHeaderType* last = GetCurrentData();
  while (last && last->next) last = last->next;
  g_head = NewMemDataListNode();
  if (!g_head) return -1;
  MemDataListNode* node = g_head;
  i32 count = 0;
  for (ImageHeaderType* item = last; item; item = item->prev) {
    GetDataWindowTitle(item, node->title, sizeof node->title, 0);
    node->kind = CheckHeaderIsImageType(item) ? kMemNodeImage : kMemNodeSpectrum;
    node->state = kMemNodeListed;
    node->next = NewMemDataListNode();
    if (!node->next) return -1;
    if (CopyImageHeader(&node->header, item, true) != 0) {
      FreeMemDataList();
      return -1;
    }
    CopyHeaderPointers(&node->header, item);
    // FindMemDataItemById compares the item id stored here.
    node->header.groupId = item->groupId;
    node->header.itemId = item->itemId;
    node->item = item;
    node = node->next;
    ++count;
  }
  return count;
}

void DisplayMemDataList(i32 n) {
  VFSType* keep = CurrentVFS();
  if (!FindVFS(kStripFrame)) {
    ReportError(kInternalError, "%s", "DisplayMemDataList");
    return;
  }
  VFS_set_current_vfs(kStripFrame);
  const i16 mode = GetDisplayMode();
  ClearDisplayWindow();
  (void)SetDisplayMode(kCell);
  // Drops the shown marks of the previous strip; DrawCell sets them again for the nodes in view.
  for (MemDataListNode* node = g_head; node; node = node->next)
    if (node->state == kMemNodeShown) node->state = kMemNodeListed;
  for (int i = 0; i < kCells; ++i)
    if (MemDataListNode* node = GetMemDataListItem(n + i)) DrawCell(node, i);
  if (MemDataListNode* first = GetMemDataListItem(n)) {
    DrawDisplayAreaOutline(kFirstCellColour, 0, 0, kCell - 1, kCell - 1);
    if (first->item) {
      DisplayImageInformation(&first->header);
      SetCurrentData(first->item);
    }
  }
  (void)SetDisplayMode(mode);
  SetDisplayOffset(0, 0);
  if (keep) VFS_set_current_vfs(keep->number);
}

void FreeMemDataList() {
  MemDataListNode* node = g_head;
  g_head = nullptr;
  while (node) {
    MemDataListNode* next = node->next;
    std::free(node->header.lmcThresholdHitData);
    std::free(node);
    node = next;
  }
}

i32 SetCurrentDataFromMemDataList(i32 n, u16 flag) {
  MemDataListNode* node = GetMemDataListItem(n);
  if (!node || !node->item) return 0;
  ap_AnnounceDataItem(node->item, flag);
  return 1;
}

// With three items listed, n = 3 gives the trailing empty node and n = 4 gives null.
MemDataListNode* GetMemDataListItem(i32 n) {
  if (n < 0) return nullptr;
  MemDataListNode* node = g_head;
  for (i32 i = 0; node && i < n; ++i) node = node->next;
  return node;
}

ImageHeaderType* FindMemDataItemById(u32 id) {
  // The search runs on after a match, so among equal ids the item nearest the chain's head wins.
  ImageHeaderType* found = nullptr;
  for (MemDataListNode* node = g_head; node; node = node->next)
    if (node->item && node->header.itemId == id) found = node->item;
  return found;
}

/*
 * Keeps the open frame stores in a linked list and lets one of them be current. The current
 * store's state lives in the working globals DisplayState and FSContents; switching copies them
 * into the old record, loads the new record's copy and replays its display list. The contents map
 * divides the frame into cells that remember which data item was drawn there, which is how a mouse
 * position is turned back into an item. Items are owned by the item list, so their pointers are
 * wiped from every map when one is released.
 */
#include "display/frame_store.h"

#include <cstring>
#include <new>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/flavour.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "display/board.h"
#include "display/display_list.h"

CFrameDrawingCount FrameDrawingCount;
DisplayStateType DisplayState = InitialDisplayState();
FSContentsMap FSContents;

namespace {

// Owns the records, in the order they were opened; g_current points into this list.
VFSType* g_head = nullptr;
VFSType* g_current = nullptr;
// The working buffers are set by LoadDisplayState, not by opening a store, so they stay null until
// a store is entered.
u8* g_indexBuffer = nullptr;
u8* g_rgbBuffer = nullptr;
bool g_trueColour = false;
bool g_firstOpen = true;

// The cells visited when a rectangle is stepped from its corner in cell-sized
// steps; a cell reached only after the last step is not visited.
template <typename Fn>
void ForEachSteppedCell(int left, int top, int right, int bottom, Fn fn) {
  // With cells of width w, a rectangle from 0.5w to 1.25w visits x = 0.5w only: the next step,
  // 1.5w, is past the right edge, so the second cell is left out although the rectangle touches
  // it.
  for (int x = left; x < right; x += kContentsCellWidth) {
    for (int y = top; y < bottom; y += kContentsCellHeight) {
      // Tested before the division, because a small negative coordinate would truncate to cell 0.
      // Points off the frame are skipped singly, so a rectangle partly outside still marks its
      // visible cells.
      if (x < 0 || y < 0 || x >= kFrameSize || y >= kFrameSize) continue;
      fn(FSContents[x / kContentsCellWidth][y / kContentsCellHeight]);
    }
  }
}

// Makes `record` current with its own state loaded and its list replayed.
void EnterFrameStore(VFSType* record) {
  // State, buffers and g_current are switched before the replay, so whatever it reads through them
  // belongs to this store. Saving the previous store is the caller's part.
  LoadDisplayState(record);
  g_current = record;
  record->displayList->RedrawVFS(vorlan::platform::Rect{0, 0, 511, 511},
                                 vorlan::platform::Rect{0, 0, 511, 511}, nullptr);
}

}  // namespace

DisplayStateType InitialDisplayState() {
  DisplayStateType s{};
  s.fixedDisplaySize = vorlan::flavour::kFixedDisplaySize;
  s.displayedWidth = 256;
  s.displayedHeight = 256;
  s.annotationStyle = 1;
  return s;
}

i32 BeginFrameDrawing() { return FrameDrawingCount.Increment(); }

i32 EndFrameDrawing() {
  // The count must not go below 0: the memory writers compare it with exactly 0, so a negative
  // count would still pass as drawing in memory.
  if (FrameDrawingCount.Value() <= 0) {
    ReportError(kInternalError, "EndFrameDrawing %d", FrameDrawingCount.Value());
    return FrameDrawingCount.Value();
  }
  return FrameDrawingCount.Decrement();
}

// Read both when a store is opened and when its state is loaded, so it must be set before opening
// for the store to get a 24-bit buffer.
void SetTrueColourFlag(bool on) { g_trueColour = on; }
bool GetTrueColourFlag() { return g_trueColour; }

VFSType* CurrentVFS() { return g_current; }
u8* CurrentIndexBuffer() { return g_indexBuffer; }
u8* CurrentRgbBuffer() { return g_rgbBuffer; }
int CurrentFrameWidth() { return g_current ? g_current->displayList->FrameWidth() : 0; }
int CurrentFrameHeight() { return g_current ? g_current->displayList->FrameHeight() : 0; }

VFSType* FindVFS(i16 number) {
  for (VFSType* p = g_head; p; p = p->next)
    if (p->number == number) return p;
  return nullptr;
}

i16 VFS_open_vfs(const VFSBuffers& buffers, vorlan::platform::Window* window, i16 number, int width,
                 int height, int windowWidth, int windowHeight) {
  // Runs once until ResetFrameStores, and ahead of the argument checks, so even a refused first
  // open uses it up.
  if (g_firstOpen) {
    CheckBoardStatus(SelectOutputLUT(GetSelectedOutputLUT()));
    CheckBoardStatus(ShowCursor(0));
    g_firstOpen = false;
  }
  // Numbers stay unique, which FindVFS relies on, and positive sizes keep the pixel count below
  // from wrapping through a negative factor.
  if (FindVFS(number) || width <= 0 || height <= 0) {
    ReportError(kInternalError, "VFS_open_vfs %d", number);
    return 1;
  }
  VFSType* record = new (std::nothrow) VFSType{};
  if (!record) {
    ReportError(err::kNotEnoughMemory);
    return 1;
  }
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  record->indexBuffer = buffers.index;
  if (record->indexBuffer) std::memset(record->indexBuffer, 0, pixels);
  if (g_trueColour) {
    // The index buffer is never a 24-bit buffer: a true-colour frame store
    // without one of the host's gets its own.
    if (buffers.rgb && buffers.rgb != buffers.index) {
      record->rgbBuffer = buffers.rgb;
    } else {
      try {
        // Three bytes per pixel: a 512 x 512 frame takes 786432 bytes. The record is not linked
        // yet, so a failure only has to delete it.
        record->ownRgb.assign(pixels * 3, 0);
      } catch (const std::bad_alloc&) {
        delete record;
        ReportError(err::kNotEnoughMemory);
        return 1;
      }
      record->rgbBuffer = record->ownRgb.data();
    }
    std::memset(record->rgbBuffer, 0, pixels * 3);
  }
  record->displayState = InitialDisplayState();
  record->number = number;
  record->displayList = new (std::nothrow) CVfs(window, width, height, windowWidth, windowHeight);
  if (!record->displayList) {
    delete record;
    ReportError(err::kNotEnoughMemory);
    return 1;
  }
  // Linked last, when nothing can fail any more, and at the end, so the list order used when
  // closing is the opening order.
  VFSType** tail = &g_head;
  while (*tail) tail = &(*tail)->next;
  *tail = record;
  // The first store becomes current without LoadDisplayState; its buffers come into use with
  // VFS_set_current_vfs.
  if (!g_current) g_current = g_head;
  return 0;
}

void VFS_set_current_vfs(i16 number) {
  VFSType* record = FindVFS(number);
  if (!record) {
    ReportError(kInternalError, "VFS_set_current_vfs %d", number);
    return;
  }
  // Saved only after the number was found, so an unknown number changes nothing. Selecting the
  // current store again saves and reloads it, then replays its list.
  if (g_current) SaveDisplayState(g_current);
  EnterFrameStore(record);
}

void VFS_close_vfs(i16 number) {
  VFSType* record = FindVFS(number);
  if (!record) {
    ReportError(kInternalError, "VFS_close_vfs %d", number);
    return;
  }
  VFSType* predecessor = nullptr;
  for (VFSType** link = &g_head; *link; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      break;
    }
    predecessor = *link;
  }
  if (g_current == record) {
    // With stores 1, 2 and 3 open, closing current store 2 enters 3; closing 3 then enters 1, its
    // predecessor. Closing the only store leaves none current.
    VFSType* successor = record->next ? record->next : predecessor;
    g_current = nullptr;
    g_indexBuffer = nullptr;
    // Cleared explicitly because LoadDisplayState sets the 24-bit pointer only in true colour and
    // would otherwise leave the closed store's pointer standing.
    g_rgbBuffer = nullptr;
    if (successor) EnterFrameStore(successor);
  }
  // Deleted only after the switch, which still reads the record's next link.
  delete record->displayList;
  delete record;
}

void SaveDisplayState(VFSType* record) {
  if (!record) return;
  const u32 setting = record->displayState.renderModeSetting;
  const u32 inEffect = record->displayState.renderModeInEffect;
  record->displayState = DisplayState;
  // Where the render mode is shared by all stores, the record keeps its own two values here and
  // LoadDisplayState keeps the global ones, so a mode set in one store still holds after switching
  // to another.
  if constexpr (!vorlan::flavour::kRenderModePerFrameStore) {
    record->displayState.renderModeSetting = setting;
    record->displayState.renderModeInEffect = inEffect;
  }
  std::memcpy(record->contents, FSContents, sizeof FSContents);
}

void LoadDisplayState(VFSType* record) {
  if (!record) return;
  g_indexBuffer = record->indexBuffer;
  if (g_trueColour) g_rgbBuffer = record->rgbBuffer;
  const u32 setting = DisplayState.renderModeSetting;
  const u32 inEffect = DisplayState.renderModeInEffect;
  DisplayState = record->displayState;
  if constexpr (!vorlan::flavour::kRenderModePerFrameStore) {
    DisplayState.renderModeSetting = setting;
    DisplayState.renderModeInEffect = inEffect;
  }
  std::memcpy(FSContents, record->contents, sizeof FSContents);
  // Not carried over: it starts at 0 on each load, whatever was saved.
  DisplayState.imageShown = 0;
}

// Fills in everything except the item pointer, which callers set themselves. Each cell gets the
// whole rectangle, not its own part of it.
void SetFSContentsCells(int left, int top, int right, int bottom, u64 timeCreated, u64 timeSaved,
                        u16 pointsX, u16 pointsY, f32 offsetX, f32 offsetY, f32 sizeX, f32 sizeY,
                        u32 kind) {
  ForEachSteppedCell(left, top, right, bottom, [&](FSContentsParamType& cell) {
    cell.left = u16(left);
    cell.top = u16(top);
    cell.right = u16(right);
    cell.bottom = u16(bottom);
    cell.timeCreated = timeCreated;
    cell.timeSaved = timeSaved;
    cell.pointsX = pointsX;
    cell.pointsY = pointsY;
    cell.offsetX = offsetX;
    cell.offsetY = offsetY;
    cell.sizeX = sizeX;
    cell.sizeY = sizeY;
    cell.kind = kind;
  });
}

namespace {
void SetFSContentsCellsOfItem(int left, int top, int right, int bottom,
                              const ImageHeaderType* item) {
  SetFSContentsCells(left, top, right, bottom, item->acqStart, item->acqEnd, u16(item->nx),
                     u16(item->ny), item->offsetX, item->offsetY, item->scanSizeX, item->scanSizeY,
                     item->kind);
}
}  // namespace

// Without keepArea, or with a null item, the second pass is skipped and the cells keep their
// earlier times, sizes and kind.
void SetFSContents(ImageHeaderType* item, u32 keepArea) {
  const DisplayStateType& s = DisplayState;
  ForEachSteppedCell(s.areaLeft, s.areaTop, s.areaRight, s.areaBottom,
                     [&](FSContentsParamType& cell) {
                       cell.item = item;
                       cell.left = keepArea ? u16(s.areaLeft) : 0;
                       cell.top = keepArea ? u16(s.areaTop) : 0;
                       cell.right = keepArea ? u16(s.areaRight) : 0;
                       cell.bottom = keepArea ? u16(s.areaBottom) : 0;
                     });
  if (item && keepArea)
    SetFSContentsCellsOfItem(s.areaLeft, s.areaTop, s.areaRight, s.areaBottom, item);
}

void SetFSContentsAll(ImageHeaderType* item) {
  for (auto& column : FSContents)
    for (FSContentsParamType& cell : column) {
      cell.item = item;
      cell.left = 0;
      cell.top = 0;
      cell.right = 511;
      cell.bottom = 511;
    }
  if (item)
    SetFSContentsCellsOfItem(0, 0, 511, 511, item);
  else
    SetFSContentsCells(0, 0, 511, 511, 0, 0, 0, 0, 0, 0, 0, 0, kContentsClearedKind);
}

// Only the pointer goes; the rectangle stays, so a later look-up there returns null along with the
// old area.
void RemoveFSContents(const ImageHeaderType* item) {
  if (!item) return;
  auto forget = [item](FSContentsMap& map) {
    for (auto& column : map)
      for (FSContentsParamType& cell : column)
        if (cell.item == item) cell.item = nullptr;
  };
  forget(FSContents);
  for (VFSType* p = g_head; p; p = p->next) forget(p->contents);
}

namespace {
// The contents maps hold item pointers: every copy of the display forgets an
// item before the item list frees it.
[[maybe_unused]] const bool g_forgetsReleasedItems =
    (SubscribeItemReleased(&RemoveFSContents), true);
}  // namespace

FSContentsParamType* GetFSContentsParamPtrCoords(int x, int y) {
  if (x < 0 || y < 0 || x >= kFrameSize || y >= kFrameSize) {
    ReportError(kInternalError, "GetFSContentsParamPtrCoords (%d %d)", x, y);
    return nullptr;
  }
  return &FSContents[x / kContentsCellWidth][y / kContentsCellHeight];
}

// Off the frame the outputs are left unwritten. Any output pointer may be null.
ImageHeaderType* GetFSContentsCoordsArea(int x, int y, int* left, int* top, int* right,
                                         int* bottom) {
  if (x < 0 || y < 0 || x >= kFrameSize || y >= kFrameSize) {
    ReportError(kInternalError, "GetFSContentsCoords (%d %d)", x, y);
    return nullptr;
  }
  const FSContentsParamType& cell = FSContents[x / kContentsCellWidth][y / kContentsCellHeight];
  if (left) *left = cell.left;
  if (top) *top = cell.top;
  if (right) *right = cell.right;
  if (bottom) *bottom = cell.bottom;
  return cell.item;
}

ImageHeaderType* GetFSContentsCoords(int x, int y) {
  return GetFSContentsCoordsArea(x, y, nullptr, nullptr, nullptr, nullptr);
}

FSContentsParamType (*GetFSContentsMap(i16 number))[kContentsRows] {
  VFSType* record = FindVFS(number);
  if (!record) return nullptr;
  // The current store's record holds only what was last saved, so its live map is handed out
  // instead.
  return record == g_current ? FSContents : record->contents;
}

void ResetFrameStores() {
  while (g_head) {
    VFSType* next = g_head->next;
    delete g_head->displayList;
    delete g_head;
    g_head = next;
  }
  g_current = nullptr;
  g_indexBuffer = nullptr;
  g_rgbBuffer = nullptr;
  FrameDrawingCount.Reset();
  DisplayState = InitialDisplayState();
  std::memset(FSContents, 0, sizeof FSContents);
  g_firstOpen = true;
}

i16 ClearFSContents() {
  SetFSContentsAll(nullptr);
  return 0;
}

void SelectFromFS(int x, int y, int buttons) {
  ImageHeaderType* im = GetFSContentsCoords(x, y);
  if (im == nullptr) {
    HostClearOverlay();
  } else if (buttons & (2 | 4)) {
    DisplayImageInformation(im);
  } else if (buttons & 1) {
    SetCurrentData(im);
    DisplayCurrentData();
  } else {
    ReportError(kInternalError, "SelectFromFS but=%d", buttons);
  }
}

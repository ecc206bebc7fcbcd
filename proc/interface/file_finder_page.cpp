/*
 * Shows one page of search hits as thumbnails and keeps the data items loaded for them.
 * ShowFileListEntry marks the list nodes of the page and has ShowCell open or redraw each item;
 * DrawCaption then labels the cell from the record that KeepHeader copied into the node. The
 * cells' item pointers and the page start are shared by these functions and outlast a call. An
 * item can leave the data-item list in between, so a stored pointer is looked up there before it
 * is used.
 */
#include "proc/interface/file_finder_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_items.h"
#include "base/file_paths.h"
#include "base/image_file.h"
#include "base/image_header.h"
#include "base/key_state.h"
#include "base/stm_data_files.h"
#include "display/display_settings.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/graphics.h"
#include "display/image_layout.h"
#include "display/mode_texts.h"
#include "display/primitives.h"
#include "proc/interface/file_finder.h"

namespace {

ImageHeaderType* g_page[kPageCells] = {};
int g_pageStart = 0;

// Compares addresses and never reads through item, so it can be asked about a pointer whose item
// has already been erased.
bool InDataList(const ImageHeaderType* item) {
  for (const ImageHeaderType* it = GetDataListHead(); it; it = it->next)
    if (it == item) return true;
  return false;
}

// Cells run left to right, then down: cell 6 has column 6 % 4 = 2 and row 6 / 4 = 1, so its origin
// is (256, 128).
void CellOrigin(int cell, int* x, int* y) {
  *x = (cell % kPageColumns) * kCellSize;
  *y = (cell / kPageColumns) * kCellSize;
}

// A lead byte of the library's double-byte code page.
bool IsLeadByte(char c) {
  // Plain char may be signed, in which case a byte such as 0x83 would compare as negative without
  // this cast.
  const auto b = static_cast<unsigned char>(c);
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// One caption line centred at x with its top at y; returns its height.
int CaptionLine(int x, int y, const char* text) {
  MoveToPoint(x, y);
  return gr_OutText(text);
}

// Up to three lines of `width` characters each; every occurrence of a
// shown line is taken out of what remains.
void WrappedCaption(int x, int y, std::string rest, std::size_t width) {
  if (rest.empty()) {
    CaptionLine(x, y, " NO TITLE");
    return;
  }
  // Each part is the start of what remains, so every pass shortens it: 45 characters with no
  // repeated line give lines of 19, 19 and 7 at width 19.
  for (int line = 0; line < 3 && !rest.empty(); ++line) {
    const std::string part = rest.substr(0, width);
    char text[64];
    std::snprintf(text, sizeof text, IsLeadByte(part[0]) ? "%s" : " %s ", part.c_str());
    y += CaptionLine(x, y, text);
    for (std::size_t at; (at = rest.find(part)) != std::string::npos;) rest.erase(at, part.size());
  }
}

// The file name without folder and extension.
std::string BareName(const char* path) {
  std::string name = SkipPathPart(path);
  // The pointer difference is the new length, so ext must lie inside name; null leaves the name
  // uncut.
  if (const char* ext = GetFileNamePart(name.c_str())) name.resize(ext - name.c_str());
  return name;
}

// Null for a scan mode word that has no caption here; DrawCaption then draws no text.
const char* ScanModeCaption(const ImageHeaderType& h) {
  switch (h.scanModeWord) {
    case spmscan::kNormal: return h.mode == acq::kSpsMapping ? " SPS Mapping " : " Normal ";
    case spmscan::kVeAfm: return " VE-AFM ";
    case spmscan::kLmFfm: return " LM-FFM ";
    case spmscan::kSkpm: return " SKPM ";
    case spmscan::kMfm16:
    case spmscan::kMfm32:
    case spmscan::kMfmPP:
    case spmscan::kMfmLL: return " MFM ";
    case spmscan::kScfm: return " SCFM";
    default: return nullptr;
  }
}

void DrawCaption(int cell, const FileListNodeType& node) {
  const ImageHeaderType& h = node.header;
  int x = 0, y = 0;
  CellOrigin(cell, &x, &y);
  x += kCellSize / 2;
  y += 8;
  char text[64] = "";
  switch (FindFileSettings().captionSelector) {
    case 0: WrappedCaption(x, y, BareName(node.path), 19); return;
    case 1:
      // The title may fill its array without a terminator, so its length is bounded by the array
      // size.
      WrappedCaption(x, y, std::string(h.title, strnlen(h.title, sizeof h.title)), 21);
      return;
    case 2:
      if (const char* mode = ScanModeCaption(h)) std::snprintf(text, sizeof text, "%s", mode);
      break;
    case 3: std::snprintf(text, sizeof text, "%.25s", GetAFMModeStr(h.spmType, h.afmMode)); break;
    case 4:
      if (h.spmType == 2)
        std::snprintf(text, sizeof text, "Tunnel current %7.3f nA", h.setPoint);
      else
        std::snprintf(text, sizeof text, "Tip reference  %7.3f V", h.setPoint);
      break;
    case 5: std::snprintf(text, sizeof text, "Bias voltage   %7.3f V", h.biasVoltage); break;
    case 6: std::snprintf(text, sizeof text, " %4d X %4d ", h.nx, h.ny); break;
    default: break;
  }
  if (text[0]) CaptionLine(x, y, text);
}

// Keeps the stored record of the shown item; its links and blocks stay
// the item's.
void KeepHeader(FileListNodeType& node, const ImageHeaderType* item) {
  std::memset(&node.header, 0, sizeof node.header);
  std::memcpy(&node.header, item, kStoredHeaderBytes);
}

// Draws one cell; true when its item is shown.
bool ShowCell(int cell, FileListNodeType& node, bool reload, ImageHeaderType* remembered) {
  int x = 0, y = 0;
  CellOrigin(cell, &x, &y);
  SetDisplayOffset(static_cast<u16>(x), static_cast<u16>(y));
  ImageHeaderType* before = GetCurrentData();
  if (reload) {
    (void)OpenSTMData(static_cast<i32>(node.type), node.path, true, false, false);
  } else if (g_page[cell] && InDataList(g_page[cell])) {
    SetCurrentData(g_page[cell]);
    (void)DisplayCurrentImage(0);
  }
  ImageHeaderType* shown = GetCurrentData();
  // After a reload, success shows as a change of the current item. When an item is shown again it
  // may have been the current one beforehand, so nothing changes, and a match with the cell's own
  // item counts as success too.
  const bool loaded = shown && (shown != before || (!reload && shown == g_page[cell]));
  if (loaded) {
    KeepHeader(node, shown);
    if (reload) g_page[cell] = shown;
    // Puts the earlier current item back after each cell, so the thumbnails do not change what the
    // person was working on.
    if (remembered) SetCurrentData(remembered);
  } else {
    DrawDisplayAreaOutline(17, static_cast<i16>(x), static_cast<i16>(y),
                           static_cast<i16>(x + kCellSize - 1),
                           static_cast<i16>(y + kCellSize - 1));
  }
  return loaded;
}

}  // namespace

int CurrentFileListNum() { return g_pageStart; }

ImageHeaderType* FindFilePageItem(int cell) {
  if (cell < 0 || cell >= kPageCells || !g_page[cell]) return nullptr;
  return InDataList(g_page[cell]) ? g_page[cell] : nullptr;
}

void ErasePageItems() {
  ImageHeaderType* remembered = GetCurrentData();
  for (ImageHeaderType*& item : g_page) {
    // An item the person erased meanwhile is gone already.
    if (item && InDataList(item)) {
      // The remembered item is about to be erased, so it must not be made current again after the
      // loop.
      if (item == remembered) remembered = nullptr;
      SetCurrentData(item);
      EraseCurrentData(item);
    }
    item = nullptr;
  }
  if (remembered) SetCurrentData(remembered);
}

int FirstShownEntry() {
  for (int n = 0; FileListNodeType* node = GetFileListNode(n); ++n)
    if (node->state == kNodeShown) return n;
  return -1;
}

int LastShownEntry() {
  int last = -1;
  for (int n = 0; FileListNodeType* node = GetFileListNode(n); ++n)
    if (node->state == kNodeShown) last = n;
  return last;
}

// Without reload the items belong to the cells, not to the list entries. The start must then be
// that of the page they were loaded for, or ShowCell would copy one file's record into another
// file's node.
void ShowFileListEntry(int first, bool reload) {
  if (first == -1) first = g_pageStart;
  g_pageStart = std::max(first, 0);
  SetFileFinderLoading(true);
  ClearDisplayWindow();
  WaitEscReleased();
  const i16 mode = GetDisplayMode();
  const i16 options = GetDisplayOptions();
  (void)SetDisplayMode(kCellSize);
  SetDisplayOptions(0);
  // The erase keeps the current item unless it was one of the page's.
  if (reload) ErasePageItems();
  // Read after the erase, so that it cannot point to an item of the former page that has just
  // gone.
  ImageHeaderType* remembered = GetCurrentData();
  for (int n = 0; FileListNodeType* node = GetFileListNode(n); ++n) {
    if (IsEscPressed()) break;
    if (node->state == kNodeShown) node->state = kNodeFound;
  }

  const u8 quiet = QuietFlag;
  QuietFlag = 1;
  u16 justifyH = 0, justifyV = 0;
  gr_GetTextJustify(&justifyH, &justifyV);
  for (int cell = 0; cell < kPageCells; ++cell) {
    FileListNodeType* node = GetFileListNode(g_pageStart + cell);
    if (!node) break;
    // Set before the file is opened, so an entry that fails to load still counts as part of the
    // page for FirstShownEntry and LastShownEntry.
    node->state = kNodeShown;
    BeginFrameDrawing();
    const bool loaded = ShowCell(cell, *node, reload, remembered);
    SetViewport(0, 0, 511, 511);
    SetPixelColour(6);
    SetPenColour(0);
    gr_SetTextStyle(nullptr, -1, 1, 1, 65535);
    gr_StoreTextJustify(1, 2);
    if (CheckHeaderIsImageType(&node->header)) DrawCaption(cell, *node);
    int x = 0, y = 0;
    CellOrigin(cell, &x, &y);
    if (!loaded) CaptionLine(x + kCellSize / 2, y + kCellSize / 2 + 8, " ERROR ");
    // The host's window takes the cell once the drawing is done.
    if (EndFrameDrawing() == 0) FrameUpdateRect(x, y, x + kCellSize - 1, y + kCellSize - 1);
  }
  gr_StoreTextJustify(justifyH, justifyV);
  (void)SetDisplayMode(mode);
  SetDisplayOptions(options);
  QuietFlag = quiet;
  WaitEscReleased();
  SetFileFinderLoading(false);
}

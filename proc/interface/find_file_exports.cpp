/*
 * Serves the host's file-finder dialog: it keeps the search settings, starts and ends a search,
 * turns pages and answers the mouse over the thumbnail grid. The host reads the settings, sends
 * them back changed, and then builds the list; paging and mouse calls work on that list through
 * entry numbers counted from 0. The list and the page are held by the file-finder functions called
 * here, while this code holds the first-use flag and the last hovered entry.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/cancel_dialog.h"
#include "base/dos_calls.h"
#include "base/file_paths.h"
#include "base/image_file.h"
#include "base/image_header.h"
#include "base/message_boxes.h"
#include "base/stm_data_files.h"
#include "base/user_settings.h"
#include "display/info_panel.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/file_finder.h"
#include "proc/interface/file_finder_page.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_find_file.h"

using vorlan::proc::TraceExport;

namespace {

constexpr const char* kSettingsBlock = "Find File";
bool g_initialised = false;
int g_hovered = -1;

void SetDefaults(wint_FindFileParamType& p) {
  p = {};
  p.images = 1;
  p.flag421 = 1;
}

// The pattern of the kind searched for and the mask in `folder`.
void SetMask(wint_FindFileParamType& p, const char* folder) {
  std::snprintf(p.pattern, sizeof p.pattern, "%s", p.images ? "*.tif" : "*.spc");
  std::snprintf(p.searchMask, sizeof p.searchMask, "%s\\%s", folder, p.pattern);
}

// 1 when the entry exists and is not on the shown page, else 2.
std::uint32_t PageFlag(const FileListNodeType* node) {
  return node && node->state != kNodeShown ? 1 : 2;
}

}  // namespace

void dl_GetFindFileParam(wint_FindFileParamType* param) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_GetFindFileParam");
  char folder[kMaxPathChars + 1];
  std::snprintf(folder, sizeof folder, "%s", dl_GetDataDirectoryName(0, true));
  const std::size_t n = std::strlen(folder);
  // On Windows a bare drive such as C: means the current folder of that drive, so a backslash is
  // added to name its root. The length test leaves room for it and the terminator.
  if (n > 0 && folder[n - 1] == ':' && n + 1 < sizeof folder) std::strcat(folder, "\\");
  dl_SetDataDirectoryName(folder, nullptr, 0, false);
  wint_FindFileParamType& p = FindFileSettings();
  if (!g_initialised) {
    if (!ReadSettingStruct(false, kSettingsBlock, &p, sizeof p)) SetDefaults(p);
    // On first use the mask and both dates are replaced even when saved settings were read, so the
    // search starts from the current data folder and today's date.
    SetMask(p, dl_GetDataDirectoryName(0, false));
    _dos_getdate(&p.fromDate);
    p.toDate = p.fromDate;
    g_initialised = true;
  }
  p.prevPage = PageFlag(GetFirstFileListNode());
  p.nextPage = PageFlag(GetFileListNode(FileListLength() - 1));
  if (param) std::memcpy(param, &p, sizeof p);
}

// Takes over the whole record, mask included, and starts no search. dl_GetFindFileParam must have
// run once before, since its first call overwrites the settings.
void dl_SetFindFileParam(const wint_FindFileParamType* param) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SetFindFileParam");
  if (param) std::memcpy(&FindFileSettings(), param, sizeof *param);
}

void dl_pb_FindFileBuild() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_FindFileBuild");
  if (!OpenCancelDialog("Now searching...")) return;
  // BuildFileList refuses to run while a list exists, so the old one goes first. The dialog is
  // opened before this, so a failure there leaves the old list and page in place.
  FreeFileList();
  ErasePageItems();
  // Entry numbers now refer to other files; without the reset, hovering over the same number would
  // not refresh the information.
  g_hovered = -1;
  (void)BuildFileList();
  CloseCancelDialog();
}

void dl_FindFileFinish() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_FindFileFinish");
  FreeFileList();
  ErasePageItems();
  g_hovered = -1;
  (void)WriteSettingStruct(false, kSettingsBlock, &FindFileSettings(),
                           sizeof(wint_FindFileParamType));
}

bool dl_pb_FindFileNext() {
  if (!vorlan::proc::LibraryReady()) return false;
  TraceExport("dl_pb_FindFileNext");
  const int next = LastShownEntry() + 1;
  if (GetFileListNode(next)) ShowFileListEntry(next, true);
  const FileListNodeType* last = GetFileListNode(FileListLength() - 1);
  return last && last->state != kNodeShown;
}

int dl_pb_FindFilePrev() {
  if (!vorlan::proc::LibraryReady()) return -1;
  TraceExport("dl_pb_FindFilePrev");
  int first = FirstShownEntry();
  // With no page shown the step goes back from the end: 40 entries give start 24. A page starting
  // at 20 gives 4, and one at 10 is held at 0.
  if (first < 0) first = FileListLength();
  const int start = std::max(first - kPageCells, 0);
  ShowFileListEntry(start, true);
  return start;
}

void dl_FindFileSetCurrent(std::uint32_t entry, bool reload) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_FindFileSetCurrent");
  ShowFileListEntry(static_cast<int>(entry), reload);
}

std::int16_t dl_FindFileGetDesc(int entry, char* text) {
  if (!vorlan::proc::LibraryReady()) return 4;
  TraceExport("dl_FindFileGetDesc");
  const FileListNodeType* node = GetFileListNode(entry);
  if (!node || !text) return kNodeTail;
  // At most 255 characters and the terminator are written, so text needs room for 256 bytes.
  const std::size_t n = strnlen(node->path, 255);
  std::memcpy(text, node->path, n);
  text[n] = '\0';
  return static_cast<std::int16_t>(node->state);
}

int dl_GetCurrentFileListNum() {
  if (!vorlan::proc::LibraryReady()) return -1;
  return CurrentFileListNum();
}

ImageHeaderType* dl_GetFindFileImagePtr(std::int16_t cell) {
  if (!vorlan::proc::LibraryReady()) return nullptr;
  return FindFilePageItem(cell);
}

int dl_FindFile_VFS(std::int16_t x, std::int16_t y, std::int16_t buttons) {
  if (!vorlan::proc::LibraryReady()) return -1;
  TraceExport("dl_FindFile_VFS");
  const int span = kCellSize * kPageColumns;
  // Negative positions need their own test because -5 / 128 is 0 and would land in the first
  // column. Inside the grid, x 300 and y 130 give 2 + 4 * 1 = cell 6.
  const int cell = x < 0 || y < 0 || x >= span || y >= span
                       ? -1
                       : x / kCellSize + kPageColumns * (y / kCellSize);
  const int first = FirstShownEntry();
  const int entry = cell < 0 ? -1 : first >= 0 ? first + cell : cell;
  FileListNodeType* node = GetFileListNode(entry);
  if ((buttons & 7) == 0) {
    if (!node) {
      (void)ap_ClearOverlay();
    } else if (entry != g_hovered) {
      if (node->header.RevNo != 0 || node->header.kind != 0)
        DisplayImageInformation(&node->header);
      else
        (void)ap_ClearOverlay();
    }
    g_hovered = entry;
  } else if ((buttons & 1) && node) {
    const i32 report = GetLoadReportFlag();
    // The flag is 1 for this one open; the saved value goes back whether or not the file loads.
    SetLoadReportFlag(1);
    const i32 opened = OpenSTMData(static_cast<i32>(node->type), node->path, false, true, false);
    SetLoadReportFlag(report);
    if (opened == 0) MessageOK("Data loaded successfully.", false);
  }
  return entry;
}

#include "proc/interface/file_finder.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "base/cancel_dialog.h"
#include "base/error_codes.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "base/image_file.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/spectrum_file.h"
#include "display/display_settings.h"
#include "platform/files.h"
#include "platform/folder_identity.h"
#include "proc/interface/code_conversions.h"
#include "proc/interface/file_finder_page.h"

namespace {

namespace ui = vorlan::platform;

FileListNodeType* g_head = nullptr;
FileListNodeType* g_tail = nullptr;
wint_FindFileParamType g_settings{};
// Folders entered by the running search, by what they are on disk, so a
// linked folder leading back up the tree is not entered again.
std::set<ui::FolderIdentity> g_visited;

// Calendar order of two dates (year, month, day), whatever the weekday.
long DateKey(const DosDateType& date) {
  return (static_cast<long>(date.year) * 13 + date.month) * 32 + date.day;
}

std::string SingleBackslashes(const std::string& folder) {
  std::string out;
  for (std::size_t i = 0; i < folder.size(); ++i)
    if (!(folder[i] == '\\' && i + 1 < folder.size() && folder[i + 1] == '\\')) out += folder[i];
  return out;
}

bool HitsFull(const long* hits) { return *hits > kMaxFileHits; }

// The tail takes the accepted file; a new tail follows.
void AddHit(const char* path, long* hits) {
  std::snprintf(g_tail->path, sizeof g_tail->path, "%s", path);
  g_tail->type = static_cast<u32>(FileExt2OpenType(path));
  g_tail->state = kNodeFound;
  FileListNodeType* node = NewFileListNode();
  if (!node) {
    *hits = 65535;
    return;
  }
  g_tail->next = node;
  g_tail = node;
  ++*hits;
}

// Shows the count and lets the person act; true while the search may go on.
bool ShowProgress(long hits) {
  char line[64];
  std::snprintf(line, sizeof line, "The number of hits : %ld", hits);
  SetCancelDialogText2(line);
  PumpCancelDialog(1);
  return IsCancelPressed() != 0;
}

bool IsDirectory(const ui::DirEntry& entry) { return (entry.attributes & ui::kAttrDirectory) != 0; }

void SearchFolder(const std::string& folder, const std::string& pattern, long* hits) {
  ui::FolderIdentity identity{};
  if (!ui::IdentifyFolder(folder.empty() ? "." : folder, identity) ||
      !g_visited.insert(identity).second)
    return;
  SetCancelDialogText(SingleBackslashes(folder).c_str());

  char mask[kMaxPathChars];
  if (!BuildPath(mask, {folder, pattern})) return;
  for (const ui::DirEntry& entry : ui::FindFiles(mask)) {
    if (HitsFull(hits)) return;
    if (!IsDirectory(entry)) {
      // A file whose full path does not fit is reported by BuildPath and
      // skipped: a cut path would name another file.
      char path[sizeof g_tail->path];
      if (BuildPath(path, {folder, entry.name}) && CheckFoundFile(path)) AddHit(path, hits);
    }
    if (!ShowProgress(*hits)) return;
  }
  if (!g_settings.includeSubfolders) return;
  // A folder given in the POSIX form keeps that form below it.
  const char* separator = !folder.empty() && folder.back() == '/' ? "/" : "\\";
  char all[kMaxPathChars];
  if (!BuildPath(all, {folder, "*.*"})) return;
  for (const ui::DirEntry& entry : ui::FindFiles(all)) {
    if (HitsFull(hits) || !IsCancelPressed()) return;
    if (!IsDirectory(entry) || entry.name.empty() || entry.name[0] == '.') continue;
    char sub[kMaxPathChars];
    if (BuildPath(sub, {folder, entry.name, separator})) SearchFolder(sub, pattern, hits);
  }
}

// The stored record of an image file, as the image reader checks it.
bool ImageHeaderFits(std::FILE* file, ImageHeaderType* record) {
  if (!loadImageHeader(file, record)) return false;
  record->mappingSet = 0;
  record->SPSRefDataPtr = 0;
  record->fftData = 0;
  record->LMCThresholdHitDataPtr = 0;
  return CheckValidImageHeader(record);
}

// A spectrum file is read from its start by the spectrum reader, which
// checks its record and its data block.
bool SpectrumFits(std::FILE* file, ImageHeaderType* record) {
  ImageHeaderType* spectrum = loadSpec(file);
  if (!spectrum) return false;
  const bool valid = CheckValidSpecHeader(spectrum);
  record->createdDate = spectrum->createdDate;
  if (spectrum->specData) FreeSpecMem(spectrum->specData);
  spectrum->specData = nullptr;
  FreeHeader(spectrum);
  return valid;
}

}  // namespace

wint_FindFileParamType& FindFileSettings() { return g_settings; }

FileListNodeType* NewFileListNode() {
  auto* node = new (std::nothrow) FileListNodeType();
  if (!node) {
    ReportError(vorlan::err::kNotEnoughMemory);
    FreeFileList();
    return nullptr;
  }
  node->state = kNodeTail;
  return node;
}

void FreeFileList() {
  for (FileListNodeType* node = g_head; node;) {
    FileListNodeType* next = node->next;
    delete node;
    node = next;
  }
  g_head = g_tail = nullptr;
}

bool BuildFileList() {
  if (g_head) {
    ReportError(kInternalError, "%s", "BuildFileList");
    return false;
  }
  g_head = g_tail = NewFileListNode();
  if (!g_head) return false;
  char mask[sizeof g_settings.searchMask + 1] = {};
  std::memcpy(mask, g_settings.searchMask, sizeof g_settings.searchMask);
  long hits = 0;
  SearchDirectory(mask, &hits);
  ShowFileListEntry(0, true);
  return true;
}

FileListNodeType* GetFileListNode(int n) {
  if (n < 0) return nullptr;
  FileListNodeType* node = g_head;
  for (int i = 0; node && i < n; ++i) node = node->next;
  return node && node->path[0] ? node : nullptr;
}

FileListNodeType* GetFirstFileListNode() { return GetFileListNode(0); }

FileListNodeType* GetLastFileListNode() {
  FileListNodeType* last = g_head;
  for (FileListNodeType* node = g_head; node; node = node->next)
    if (node->path[0]) last = node;
  return last;
}

int FileListLength() {
  int n = 0;
  for (FileListNodeType* node = g_head; node && node->path[0]; node = node->next) ++n;
  return n;
}

void SearchDirectory(const char* path, long* hits) {
  char folder[kMaxPathChars];
  char pattern[kMaxPathChars];
  MakePathName(folder, pattern, path ? path : "");
  if (!pattern[0]) return;
  g_visited.clear();
  SearchFolder(folder, pattern, hits);
  g_visited.clear();
}

bool CheckFoundFile(const char* path) {
  const u8 quiet = QuietFlag;
  QuietFlag = 1;
  const QuietErrorScope quiet_errors;
  bool ok = false;
  if (std::FILE* file = ui::OpenFile(path, "rb")) {
    if (auto* record = new (std::nothrow) ImageHeaderType()) {
      ok = g_settings.images ? ImageHeaderFits(file, record) : SpectrumFits(file, record);
      if (ok && g_settings.dateFilter) {
        const long created = DateKey(record->createdDate);
        ok = created >= DateKey(g_settings.fromDate) && created <= DateKey(g_settings.toDate);
      }
      delete record;
    }
    std::fclose(file);
  }
  QuietFlag = quiet;
  return ok;
}

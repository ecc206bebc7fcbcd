// The file finder's list: every stored image (or spectrum) file below a
// folder that matches a name pattern and an optional date range, in the
// order the search met them (each folder's files in name order, then its
// subfolders). The list always ends with an empty tail node into which the
// next match is written.
#pragma once
#include "base/types.h"
#include "vorlan/image_record.h"
#include "vorlan/proclib_find_file.h"

struct FileListNodeType {
  char path[256];  // full path; empty in the tail node
  u32 type;        // open type from the extension
  u16 state;       // 4 new tail node, 2 found, 1 shown on the current page
  FileListNodeType* next;
  ImageHeaderType header;  // the file's record once shown; zero before
};

inline constexpr u16 kNodeTail = 4;
inline constexpr u16 kNodeFound = 2;
inline constexpr u16 kNodeShown = 1;
// The search stops once the hit count exceeds this.
inline constexpr long kMaxFileHits = 65534;

// The search and page settings the exports keep (the host's record).
wint_FindFileParamType& FindFileSettings();

// A new list: a first empty node, the search of the settings' mask, then
// the first page. With a list already there, the internal error
// "BuildFileList" and false.
bool BuildFileList();
void FreeFileList();
// A zeroed tail node; null on failure (0x8001, the whole list freed).
FileListNodeType* NewFileListNode();
// Node n from 0; null when the list is shorter or the node is the tail.
FileListNodeType* GetFileListNode(int n);
FileListNodeType* GetFirstFileListNode();
// The last node with a path; node 0 when there is none.
FileListNodeType* GetLastFileListNode();
// Number of nodes with a path.
int FileListLength();
// Appends every matching file below the folder of `path` (its last part is
// the pattern) to the list; `hits` counts them. Each folder is entered once,
// whatever links lead to it; a path that does not fit is reported and
// skipped, never cut.
void SearchDirectory(const char* path, long* hits);
// True when the file is of the kind searched for, with a valid header, and
// inside the date range when the filter is on. Rejections are not reported.
bool CheckFoundFile(const char* path);

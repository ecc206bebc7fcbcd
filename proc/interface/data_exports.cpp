// The host's data-item and file exports: thin layers over the data-item
// list and the file dispatchers, each with the trace the host's debug log
// expects.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/can_open_file.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "base/file_sequence.h"
#include "base/image_file.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/proc_startup.h"
#include "base/stm_data_files.h"
#include "base/strings.h"
#include "display/frame_store.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/code_conversions.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_files.h"

namespace {

using vorlan::proc::TraceExport;
namespace platform = vorlan::platform;

// Extension a save type adds to a name that has none (index = type).
constexpr const char* kSaveExtensions[10] = {nullptr, ".tif", ".tif", ".bin", ".bft",
                                             ".asc",  ".aft", ".spc", ".dat", ".hdr"};

// The replay series and the number of its files.
u32 g_replayCount = 0;

// The displayed-area values a cleared display window starts from.
void ResetDisplayedArea() {
  // Only the bookkeeping is reset; nothing is drawn here. dl_ReplayDisplay calls this before it
  // checks its index, so a refused index still leaves the displayed area at zero.
  DisplayStateType& st = DisplayState;
  st.originX = st.originY = st.tileRowHeight = 0;
  st.areaLeft = st.areaTop = st.areaRight = st.areaBottom = 0;
  st.imageShown = 0;
}

}  // namespace

// Opening and saving -----------------------------------------------------------

std::int32_t dl_OpenSTMData(int type, const char* path) {
  // The open type comes from the extension of the built name; the caller's type goes into the
  // trace only. A result of 0 does not tell that the file was loaded: a path that BuildPath
  // refuses gives 0 as well.
  if (!vorlan::proc::LibraryReady()) return 1;
  if (path == nullptr) path = "";
  char trace[261];
  std::snprintf(trace, sizeof trace, "dl_OpenSTMData: %d '%.32s'", type, path);
  TraceExport(trace);
  char name[kMaxPathChars];
  if (BuildPath(name, {path})) OpenSTMData(FileExt2OpenType(name), name, false, false, false);
  return 0;
}

// Returns 1 when the library is not ready or the name cannot be built, in both cases before
// anything is saved. Otherwise the result of SaveSTMData is passed on, with 0 for success.
std::int32_t dl_SaveData(int type, const char* path, char mark, bool ask) {
  if (!vorlan::proc::LibraryReady()) return 1;
  if (path == nullptr) path = "";
  // The name is checked whole, with the extension the type adds: a name
  // cut to fit would save one file and report another.
  const bool add_extension = GetFileNamePart(path) == nullptr;
  // The extension table is indexed for types 1 to 9 only. Type 7 turns "scan" into "scan.spc",
  // while "scan.dat" keeps its own extension. A type outside the table is reported if an extension
  // was needed, and the save goes on with the name unchanged.
  const bool known_type = type >= 1 && type <= 9;
  if (add_extension && !known_type) ReportError(kInternalError, "dl_SaveData (%d)", type);
  char name[kMaxPathChars];
  if (!BuildPath(name, {path, add_extension && known_type ? kSaveExtensions[type] : ""})) return 1;
  char trace[340];
  std::snprintf(trace, sizeof trace, "dl_SaveData: %d '%s' %d", type, name, mark);
  TraceExport(trace);

  const i32 result = SaveSTMData(type, name, ask);
  // For these three types the current item takes the saved name as its path and is displayed
  // again, so that the item and its picture agree with the file. Saves in the other formats leave
  // the item's path alone.
  if (result == 0 && ask &&
      (type == kSaveImage16 || type == kSaveImage8 || type == kSaveSpectrumFile)) {
    if (ImageHeaderType* cur = GetCurrentData()) {
      BuildPath(cur->path, {name});
      DisplayCurrentData();
    }
  }
  return result;
}

// Saves under a name made from free text, then has the next item chosen. A failed save returns its
// own code and skips the choice; after a good save, a choice of -1 becomes 1.
std::int32_t dl_pb_SaveDataAndRepeat(int type, const char* text, char mark) {
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("dl_pb_SaveDataAndRepeat");
  // The library's code page has single-byte characters only, so no byte
  // starts a two-byte character: only letters, digits and "_" are kept.
  static char name[kMaxPathChars];
  // Dots, blanks and separators go too: "Scan 1.tif" becomes "Scan1tif", which has no extension
  // left, so dl_SaveData adds the one of the type. The cast to unsigned char is needed because
  // isalnum is undefined for negative values.
  std::string kept;
  for (const char* p = text ? text : ""; *p != 0; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '_' || std::isalnum(c)) kept += static_cast<char>(c);
  }
  if (!BuildPath(name, {kept})) return 1;
  const std::int32_t result = dl_SaveData(type, name, mark, true);
  if (result != 0) return result;
  return dl_SelectDataForSaving() == -1 ? 1 : 0;
}

// A negative index from the host's choice is returned as it is and the current item stays
// selected. The value -1 also stands for a library that is not ready.
std::int32_t dl_SelectDataForSaving() {
  if (!vorlan::proc::LibraryReady()) return -1;
  TraceExport("dl_SelectDataForSaving");
  const i32 index = ap_SelectDataItem(0, kItemsSameClass);
  if (index < 0) return index;
  SelectDataItem(index, false, kItemsSameClass);
  return index;
}

// proclib's stop box names the file exception's cause number.
int dl_CanOpenFile(const char* path, int existing) {
  if (!vorlan::proc::LibraryReady()) return 0;
  return CanOpenFile(path, existing, true);
}

// The current item ---------------------------------------------------------------

ImageHeaderType* dl_GetCurrentImagePtr() {
  if (!vorlan::proc::LibraryReady()) return nullptr;
  return GetCurrentData();
}

void dl_SetCurrentImagePtr(ImageHeaderType* item) {
  if (!vorlan::proc::LibraryReady()) return;
  SetCurrentData(item);
}

void dl_SetDataItem(std::int16_t index) {
  if (!vorlan::proc::LibraryReady()) return;
  char trace[80];
  std::snprintf(trace, sizeof trace, "SetDataItem %d", index);
  TraceExport(trace);
  SelectDataItem(index, false, kItemsAll);
}

// The result is the current item's flag word, not a plain yes or no; 0 also means that the library
// is not ready.
std::int32_t dl_IsCurrentDataTypeImage() {
  if (!vorlan::proc::LibraryReady()) return 0;
  TraceExport("dl_IsCurrentDataTypeImage", 0);
  return static_cast<std::int32_t>(GetCurrentDataFlags());
}

void dl_NextData1() {
  if (!vorlan::proc::LibraryReady()) return;
  NextData();
}
void dl_PreviousData1() {
  if (!vorlan::proc::LibraryReady()) return;
  PreviousData();
}
void dl_NextDataType1() {
  if (!vorlan::proc::LibraryReady()) return;
  NextDataType();
}
void dl_PreviousDataType1() {
  if (!vorlan::proc::LibraryReady()) return;
  PreviousDataType();
}

void dl_EraseDataNext() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_EraseDataNext");
  EraseDataNext();
}

void dl_EraseDataPrevious() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_EraseDataPrevious ");
  EraseDataPrevious();
}

void dl_EraseAllData() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_EraseAllData");
  EraseAllData();
}

void dl_EraseAllDataExceptCurrent() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_EraseAllDataExceptCurrent");
  EraseAllDataExceptCurrent();
}

// Descriptions -------------------------------------------------------------------

std::int16_t dl_GetDataDescriptor(std::int16_t index, HostString* text, std::int16_t sizeFilter,
                                  std::int16_t kind) {
  // The code 4 is returned here without touching the caller's text. Past this point the text is
  // assigned whatever the result is, so the caller has to look at the code as well.
  if (!vorlan::proc::LibraryReady()) return 4;
  std::string description;
  const int result = GetDataDescriptor(&description, index, sizeFilter != 0, kind);
  if (text != nullptr) text->Assign(description.c_str());
  char trace[400];
  std::snprintf(trace, sizeof trace, "%d=dl_GetDataDesc(%d,%s)  (n=%d ms=%d md=%d)", result, index,
                description.c_str(), index, sizeFilter, kind);
  TraceExport(trace, 0);
  return static_cast<std::int16_t>(result);
}

void dl_GetImageFileName(ImageHeaderType* item, HostString* text, bool stripFolder,
                         bool stripExtension) {
  if (!vorlan::proc::LibraryReady()) return;
  // A null item stands for the current one; if there is none either, the caller's text becomes
  // empty.
  if (item == nullptr) item = GetCurrentData();
  std::string name;
  // The path may fill its array without a closing zero, so the length is bounded by the array.
  if (item != nullptr) name.assign(item->path, strnlen(item->path, sizeof item->path));
  // This text marks an item without a file, so it must not reach the caller as a name.
  if (name == "Software generated") name.clear();
  if (!name.empty()) {
    if (stripFolder) {
      // The host's paths use either separator on this platform.
      const std::size_t slash = name.find_last_of("\\/");
      if (slash != std::string::npos) name.erase(0, slash + 1);
    }
    // An extension is taken to be the last four characters, so "scan01.tif" becomes "scan01".
    // Names of four characters or fewer become empty; without that test the unsigned subtraction
    // would wrap around.
    if (stripExtension) name.resize(name.size() > 4 ? name.size() - 4 : 0);
  }
  if (text != nullptr) text->Assign(name.c_str());
}

// The text to put after a length unit to make it an area. The bytes are raw characters of the
// language's code page, one or two of them, so storing them as UTF-8 would change what the host
// shows.
const char* dl_AreaUnits() {
  if (!vorlan::proc::LibraryReady()) return "";
  const i32 language = GetLanguageCode();
  if (language == 1 || (language >= 5 && language <= 15)) return "\xB2";
  if (language == 3) return "\xA9\xF7";
  return "^2";
}

void dl_SetLoadReportFlag(int flag) {
  if (!vorlan::proc::LibraryReady()) return;
  SetLoadReportFlag(flag);
}

// Replay of a numbered series ------------------------------------------------------

int dl_ReplayInitialise(const char* firstPath) {
  // Has to run before dl_ReplayDisplay, which uses the same DataFileName() and the count set here.
  // When no file is found the count stays 0, so each later index is refused. The window is cleared
  // in that case too.
  if (!vorlan::proc::LibraryReady()) return 0;
  ClearDisplayWindow();
  g_replayCount = FindNextSeqFile(DataFileName(), firstPath ? firstPath : "");
  if (g_replayCount < 1) {
    ReportError(err::kInvalidReplayPath);
    return 0;
  }
  return static_cast<int>(g_replayCount);
}

// The index counts from 0, so a series of 5 files takes 0 to 4. A zero time stamp means that the
// library is not ready, the index is out of range or the file could not be loaded.
FileTimeType dl_ReplayDisplay(int index) {
  if (!vorlan::proc::LibraryReady()) return FileTimeType{};
  ResetDisplayedArea();
  FileTimeType stamp{0, 0};
  if (index < 0 || static_cast<u32>(index) >= g_replayCount) return stamp;
  // Has to be read before the load, which replaces the current item.
  ImageHeaderType* before = GetCurrentData();
  const std::string path = GetSeqFileName(DataFileName(), index);
  if (loadImage(path.c_str(), false, false, false) != 0) return stamp;
  ImageHeaderType* loaded = GetCurrentData();
  // The 64-bit start time is split into halves: 0x0000000512345678 gives low 0x12345678 and high
  // 5.
  stamp.lowDateTime = static_cast<std::uint32_t>(loaded->acqStart);
  stamp.highDateTime = static_cast<std::uint32_t>(loaded->acqStart >> 32);
  // The picture stays in the window; the item goes, and the item that was
  // current before the load is current again.
  EraseCurrentData(loaded);
  SetCurrentData(before);
  return stamp;
}

// proclib's data-item and file exports: opening and saving data files,
// stepping through and erasing the items of the data-item list, their
// descriptions and file names, and the replay of a numbered image series.
// Output texts are assigned to the caller's string (the convention of
// vorlan/host_string.h).
#pragma once
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/file_checks.h"
#include "vorlan/host_string.h"

struct ImageHeaderType;

// A FILETIME: 100 ns intervals since 1601, in two 32-bit halves.
struct FileTimeType {
  std::uint32_t lowDateTime;
  std::uint32_t highDateTime;
};
static_assert(sizeof(FileTimeType) == 8);

// Opening and saving. `type` of dl_OpenSTMData only goes to the trace: the
// file's extension chooses the reader. dl_SaveData: save types 1 to 9
// (".tif", ".tif", ".bin", ".bft", ".asc", ".aft", ".spc", ".dat", ".hdr"
// added to a name without extension); 0 = saved.
VORLAN_EXPORT std::int32_t dl_OpenSTMData(int type, const char* path);
VORLAN_EXPORT std::int32_t dl_SaveData(int type, const char* path, char mark, bool ask);
// Saves under the letters, digits and "_" of `name`, then lets the user
// choose the next item to save: 1 when the user chose nothing.
VORLAN_EXPORT std::int32_t dl_pb_SaveDataAndRepeat(int type, const char* name, char mark);
// The host's pick among the items of the current item's class; the picked
// item becomes current. Returns the index, or the host's negative answer.
VORLAN_EXPORT std::int32_t dl_SelectDataForSaving();

// The current item.
VORLAN_EXPORT ImageHeaderType* dl_GetCurrentImagePtr();
VORLAN_EXPORT void dl_SetCurrentImagePtr(ImageHeaderType* item);
VORLAN_EXPORT void dl_SetDataItem(std::int16_t index);
// The current item's flag word (0 without a current item).
VORLAN_EXPORT std::int32_t dl_IsCurrentDataTypeImage();
VORLAN_EXPORT void dl_NextData1();
VORLAN_EXPORT void dl_PreviousData1();
VORLAN_EXPORT void dl_NextDataType1();
VORLAN_EXPORT void dl_PreviousDataType1();
VORLAN_EXPORT void dl_EraseDataNext();
VORLAN_EXPORT void dl_EraseDataPrevious();
VORLAN_EXPORT void dl_EraseAllData();
VORLAN_EXPORT void dl_EraseAllDataExceptCurrent();

// Descriptions. dl_GetDataDescriptor: 1 the described item is current, 2 it
// is not, 4 there is no such item (the text is empty).
VORLAN_EXPORT std::int16_t dl_GetDataDescriptor(std::int16_t index, HostString* text,
                                                std::int16_t sizeFilter, std::int16_t kind);
// The item's file path (null item: the current one), optionally without its
// folder and its four-character extension; empty for software-made items.
VORLAN_EXPORT void dl_GetImageFileName(ImageHeaderType* item, HostString* text, bool stripFolder,
                                       bool stripExtension);
// The text that squares a length unit in the system's language.
VORLAN_EXPORT const char* dl_AreaUnits();
// Non-zero: loaded images are only redisplayed, not announced to the host.
VORLAN_EXPORT void dl_SetLoadReportFlag(int flag);

// Replay of a numbered series of image files: the number of files found
// (0 when none, reported), then each file's acquisition time stamp (zero
// when the index is out of range or the file cannot be loaded).
VORLAN_EXPORT int dl_ReplayInitialise(const char* firstPath);
VORLAN_EXPORT FileTimeType dl_ReplayDisplay(int index);

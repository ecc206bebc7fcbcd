// The data-item list: every image and spectrum of the library in one doubly
// linked list with a head and a current item, the creation, copy and erase of
// items, selection by index and filter, stepping through the list and the
// flag word that tells the host what the current item is. All of it runs on
// the host's user-interface thread; the list has no lock.
#pragma once
#include <string>

#include "base/types.h"

struct ImageHeaderType;

// The saved date and time (with `created` also the creation's) become now.
void StampNow(ImageHeaderType* im, bool created);

// List state.
ImageHeaderType* GetDataListHead();
ImageHeaderType* GetCurrentData();
void SetCurrentData(ImageHeaderType* im);

// A fresh unsized item (nx = ny = -1) linked after `after`, or in front of
// the list when `after` is null. The current item is not changed. Null when
// the record cannot be allocated.
ImageHeaderType* NewDataItem(ImageHeaderType* after);
// A new item after `after` with a copy of the source's header that takes over
// the source's data block.
ImageHeaderType* CopyDataItem(ImageHeaderType* src, ImageHeaderType* after);
// A new item after the source with a copy of its header, its own (unfilled)
// pixel block and the save date and time of now.
ImageHeaderType* CopyNewHEader(ImageHeaderType* src);
// A record outside the list with a copy of the source's header and its own
// pixel block; freed with FreeTempHeader.
ImageHeaderType* NewTempHeader(ImageHeaderType* src);
void FreeTempHeader(ImageHeaderType* im);
// A new spectrum after the source with a copy of its header and values.
ImageHeaderType* DuplicateSpectrum(ImageHeaderType* src);

// Unlinks and frees the record (not its data blocks); returns its neighbour
// (next, else previous). The current item is not changed.
ImageHeaderType* FreeDataItem(ImageHeaderType* im);
// A spectrum with its values.
ImageHeaderType* FreeDataItemAll(ImageHeaderType* im);
// Frees an item with everything it owns; when it was current its neighbour
// becomes current. FFT data that another item of the list shares stay with
// that item.
void EraseCurrentData(ImageHeaderType* im);
void EraseCurrent();
// Frees the FFT data `im` refers to and clears the reference in every item
// of the list that shares it, and in `im`.
void DetachFFTData(ImageHeaderType* im);
// The erase commands: each asks first (Cancel is the default) and traces
// what it did.
void EraseDataNext();      // then shows the new current item or clears the window
void EraseDataPrevious();  // then steps back with PreviousData
int EraseAllData();        // 1 when the user agreed
int EraseAllDataExceptCurrent();

// Asks the host for the item's title ("Enter title :", at most 39
// characters) straight into the record and drops trailing blanks; returns
// the prompt's answer (non-zero: answered).
// In scanlib a running macro names the items it scans itself: the provider
// fills the title (and a montage image's fields) and answers true, and no
// prompt is shown.
i16 EnterTitle(ImageHeaderType* im, const char* caption, void* owner);
void SetTitleFromMacro(bool (*provider)(ImageHeaderType* im));

// Navigation.
ImageHeaderType* GetDataItemFromId(u32 id);
// Filter types of GetPtr2DataItem.
inline constexpr int kItemsMappingTopography = 1;
inline constexpr int kItemsSpectra = 2;
inline constexpr int kItemsSameSourceImages = 4;
inline constexpr int kItemsSameClass = 8;
inline constexpr int kItemsAll = 16;
inline constexpr int kItemsImages = 32;
inline constexpr int kItemsForceCurves = 64;
// The n-th item (from 0) that passes the filter, measured against `ref`.
ImageHeaderType* GetPtr2DataItem(int n, bool sameSize, int type, bool sameMode, bool sameSource,
                                 const ImageHeaderType* ref);
void SelectDataItem(int n, bool sameSize, int type);
// The item the user picks in the host's list (proclib's host; scanlib's host
// offers no pick and gets null). The item does not become current.
ImageHeaderType* SelectDataItemFromHost(bool sameSize, int type);
// Describes the n-th matching item into `text` (when given): 1 when it is
// the current item, 2 when not, 4 when there is none.
int GetDataDescriptor(std::string* text, int n, bool sameSize, int type);
void PreviousData();
void NextData();
void PreviousDataType();
void NextDataType();
// The neighbour, or the item itself when it has none or the links disagree.
ImageHeaderType* PreviousDataItem(ImageHeaderType* im);
ImageHeaderType* NextDataItem(ImageHeaderType* im);
ImageHeaderType* GetLastDataItem();

// What the current item is, for the host's menus.
inline constexpr u32 kFlagSpectrum = 0x1;
inline constexpr u32 kFlagImage = 0x2 | 0x10;
inline constexpr u32 kFlagFft = 0x4;
inline constexpr u32 kFlagMappingSet = 0x8;
inline constexpr u32 kFlagNotFirst = 0x20;
inline constexpr u32 kFlagSameClassBefore = 0x40;
inline constexpr u32 kFlagNotLast = 0x80;
inline constexpr u32 kFlagSameClassAfter = 0x100;
inline constexpr u32 kFlagRefSpectra = 0x400;
inline constexpr u32 kFlagForceCurveMap = 0x800;
inline constexpr u32 kFlagMap64 = 0x1000;
inline constexpr u32 kFlagMap128 = 0x2000;
inline constexpr u32 kFlagTurningSpectrum = 0x4000;
u32 GetCurrentDataFlags();

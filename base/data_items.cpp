/*
 * Keeps images and spectra in one doubly linked list, with g_head as its first item and g_current
 * as the item the commands work on. Creation links a new header in and leaves g_current alone.
 * Erasing releases an item's data, then unlinks and frees its header, and last moves g_current to
 * a neighbour. The stepping and selection commands move g_current and then redraw. Lookups by
 * position count through one filter that compares items with a reference, so an index keeps its
 * meaning only while list, filter and reference stay the same.
 */
#include "base/data_items.h"
#include "base/acquisition_modes.h"

#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/file_paths.h"
#include "base/file_sections.h"
#include "base/flavour.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/spectrum_turning_point.h"
#include "platform/clock.h"

namespace {

ImageHeaderType* g_head = nullptr;
ImageHeaderType* g_current = nullptr;
bool (*g_title_from_macro)(ImageHeaderType* im) = nullptr;

bool IsImage(const ImageHeaderType* im) { return im->kind == kKindImage; }

bool IsSpectrum(const ImageHeaderType* im) { return IsSpectrumKind(im->kind); }

void StampSaved(ImageHeaderType* im) { StampNow(im, false); }

// ref is read for the same-source and same-class filters, so it must not be null there;
// GetPtr2DataItem turns a null ref away first. A type without a case lets every item through.
bool PassesType(const ImageHeaderType* im, int type, const ImageHeaderType* ref) {
  switch (type) {
    case kItemsMappingTopography:
      return IsImage(im) && im->mappingSetData == nullptr &&
             (im->mode == acq::kSpsMapping ||
              (vorlan::flavour::kLmcImagesAreMappingTopography && im->mode == acq::kLmc));
    case kItemsSpectra: return IsSpectrum(im);
    case kItemsSameSourceImages:
      return IsImage(im) &&
             (!vorlan::flavour::kSameSourceFilterComparesSources || im->source == ref->source);
    case kItemsSameClass: return IsImage(im) == IsImage(ref);
    case kItemsImages: return IsImage(im);
    case kItemsForceCurves: return IsForceCurveItem(const_cast<ImageHeaderType*>(im));
    default: return true;
  }
}

// The image and force-curve filters count as known only in some flavours. Elsewhere
// GetPtr2DataItem replaces them with kItemsAll, so their cases in PassesType are not reached from
// there.
bool KnownType(int type) {
  switch (type) {
    case kItemsMappingTopography:
    case kItemsSpectra:
    case kItemsSameSourceImages:
    case kItemsSameClass:
    case kItemsAll: return true;
    case kItemsImages:
    case kItemsForceCurves: return vorlan::flavour::kFiltersImagesAndForceCurves;
    default: return false;
  }
}

// EraseCurrent has already chosen the new current item when the display is updated: the erased
// item's successor, or its predecessor at the end of the list. Declining the question changes
// nothing.
void AskAndErase(ImageHeaderType* cur, bool previous) {
  if (cur == nullptr) {
    ReportError(err::kNoImages);
    return;
  }
  const char* question = IsImage(cur) ? "Close current image ?  " : "Close current spectrum ?  ";
  if (!AskOkCancel(question, false, true)) return;
  EraseCurrent();
  TracePrintf("Erase.\n");
  if (previous) {
    if (g_current != nullptr) PreviousData();
  } else if (g_current != nullptr) {
    DisplayCurrentData();
  } else {
    ClearDisplayWindow();
  }
}

// An erased item's FFT data go with it unless another item of the list
// shares them (a copy made from an FFT item), which keeps them.
void ReleaseFftData(ImageHeaderType* im) {
  // Sharing is recognised by the same handle pointer, not by comparing the blocks the handles
  // describe.
  for (const ImageHeaderType* other = g_head; other != nullptr; other = other->next) {
    if (other != im && other->fftHandle != nullptr && other->fftHandle == im->fftHandle) {
      SetFftData(im, nullptr);
      return;
    }
  }
  FreeFftData(im);
}

}  // namespace

// The saved stamp is set on every call; with created set, the creation stamp is copied from it, so
// both come from one clock reading and cannot differ. The time is kept in hundredths of a second:
// 987 ms is stored as 98.
void StampNow(ImageHeaderType* im, bool created) {
  const vorlan::platform::LocalTime now = vorlan::platform::GetClock().Now();
  im->savedDate = DosDateType{static_cast<u8>(now.day), static_cast<u8>(now.month),
                              static_cast<u16>(now.year), static_cast<u8>(now.weekday)};
  im->savedTime = DosTimeType{static_cast<u8>(now.hour), static_cast<u8>(now.minute),
                              static_cast<u8>(now.second), static_cast<u8>(now.millisecond / 10)};
  if (created) {
    im->createdDate = im->savedDate;
    im->createdTime = im->savedTime;
  }
}

ImageHeaderType* GetDataListHead() { return g_head; }
ImageHeaderType* GetCurrentData() { return g_current; }
// Neither checks that the item is in the list nor redraws; a caller that wants it shown calls the
// display itself.
void SetCurrentData(ImageHeaderType* im) { g_current = im; }

// With after null the item becomes the new head. It starts with a size of -1 by -1 and no data,
// and it does not become current. The caller fills it, or takes it out again with FreeDataItem.
ImageHeaderType* NewDataItem(ImageHeaderType* after) {
  ImageHeaderType* im = AllocateHeader();
  if (im == nullptr) return nullptr;
  InitImageHeader(im, -1, -1);
  im->next = nullptr;
  im->prev = nullptr;
  if (after != nullptr) {
    im->prev = after;
    // The successor has to be read before after->next is overwritten, or the rest of the list
    // would be lost.
    im->next = after->next;
    after->next = im;
  } else {
    // A new head keeps the list behind it.
    im->next = g_head;
    g_head = im;
  }
  if (im->next != nullptr) im->next->prev = im;
  return im;
}

ImageHeaderType* CopyDataItem(ImageHeaderType* src, ImageHeaderType* after) {
  ImageHeaderType* im = NewDataItem(after);
  if (im == nullptr) return nullptr;
  // A failed header copy unlinks the new item again, so the list is left as it was.
  if (CopyImageHeader(im, src, true) != 0) {
    FreeDataItem(im);
    return nullptr;
  }
  CopyHeaderPointers(im, src);
  return im;
}

// The copy goes in directly behind src with a pixel block of its own, but no pixels are copied
// here; the caller has to fill them. The saved stamp is renewed, the creation stamp is not.
ImageHeaderType* CopyNewHEader(ImageHeaderType* src) {
  if (src == nullptr) {
    ReportError(kInternalError, "CopyNewHEader");
    return nullptr;
  }
  ImageHeaderType* im = NewDataItem(src);
  if (im == nullptr) return nullptr;
  if (CopyImageHeader(im, src, true) != 0 || !AllocImageData(im)) {
    FreeDataItem(im);
    return nullptr;
  }
  StampSaved(im);
  return im;
}

// This header is never linked into the list, so GetDataItemFromId and the position lookups cannot
// find it. It must be released through FreeTempHeader, which also frees its data, and not through
// the list functions.
ImageHeaderType* NewTempHeader(ImageHeaderType* src) {
  ImageHeaderType* im = AllocateHeader();
  if (im == nullptr) return nullptr;
  if (CopyImageHeader(im, src, true) != 0 || !AllocImageData(im)) {
    FreeHeader(im);
    return nullptr;
  }
  return im;
}

void FreeTempHeader(ImageHeaderType* im) {
  if (im == nullptr) return;
  // The notice comes first, while the item and its data can still be read.
  NotifyItemReleased(im);
  FreeItemData(im);
  FreeHeader(im);
}

ImageHeaderType* DuplicateSpectrum(ImageHeaderType* src) {
  if (src == nullptr) {
    ReportError(kInternalError, "DuplicateSpectrum");
    return nullptr;
  }
  ImageHeaderType* im = NewDataItem(src);
  if (im == nullptr) return nullptr;
  // Stays null on all three failures (header copy, source without values, no memory), so the
  // single test below covers them.
  f32* values = nullptr;
  if (CopyImageHeader(im, src, true) == 0) {
    if (src->specData == nullptr)
      ReportError(kInternalError, "DuplicateSpectrum");
    else
      values = AllocateSpecMem(src->nx);
  }
  if (values == nullptr) {
    FreeDataItem(im);
    return nullptr;
  }
  // Each point takes 8 bytes, so a spectrum with nx = 512 copies 4096 bytes. The source keeps its
  // own block, and later changes to one spectrum do not reach the other.
  std::memcpy(values, src->specData, static_cast<std::size_t>(src->nx) * 8);
  im->specData = values;
  StampSaved(im);
  return im;
}

// Unlinks the item and frees the header alone; data blocks must be released before, or their
// pointers go with the header. Returns the next item, else the previous one, else null when the
// list is now empty. g_current is not touched, so a caller that frees the current item must set it
// anew from the result.
ImageHeaderType* FreeDataItem(ImageHeaderType* im) {
  if (im == nullptr) return nullptr;
  ImageHeaderType* neighbour = im->next != nullptr ? im->next : im->prev;
  if (im == g_head) g_head = im->next;
  if (im->prev != nullptr) im->prev->next = im->next;
  if (im->next != nullptr) im->next->prev = im->prev;
  FreeHeader(im);
  return neighbour;
}

ImageHeaderType* FreeDataItemAll(ImageHeaderType* im) {
  if (im == nullptr) return nullptr;
  NotifyItemReleased(im);
  FreeSpecMem(im->specData);
  im->specData = nullptr;
  return FreeDataItem(im);
}

// Erases any item of the list, not just the current one. Whatever needs the item's fields, such as
// the notices, the FFT check and the host's itemId, runs before FreeDataItem frees the header.
void EraseCurrentData(ImageHeaderType* im) {
  if (im == nullptr) {
    ReportError(kInternalError, "EraseCurrentData");
    return;
  }
  // Noted beforehand because the pointer is no longer valid for use once the item is freed.
  const bool wasCurrent = im == g_current;
  ImageHeaderType* neighbour = nullptr;
  if (IsImage(im)) {
    NotifyItemReleased(im);
    if constexpr (vorlan::flavour::kErasingFreesFftData) ReleaseFftData(im);
    FreeImageCITSDataSet(im);
    // The reference spectra are attached through their file section; its
    // owner (proclib's) frees the chain.
    if (const ImageFileSectionIo* ref = GetImageFileSection(ImageFileSection::kRefSpectra))
      ref->release(im);
    HostNotifyDataErased(im->itemId);
    FreeItemData(im);
    neighbour = FreeDataItem(im);
  } else if (IsSpectrum(im)) {
    neighbour = FreeDataItemAll(im);
  } else {
    // An item of another kind stays linked and untouched, and g_current does not move. Loops that
    // erase must therefore not wait for the list to become empty.
    ReportError(kInternalError, "Erase current data %d", static_cast<int>(im->kind));
    return;
  }
  if (wasCurrent) g_current = neighbour;
}

void EraseCurrent() { EraseCurrentData(g_current); }

void DetachFFTData(ImageHeaderType* im) {
  if (im == nullptr || im->fftHandle == nullptr) return;
  const MemHandleType* handle = im->fftHandle;
  // The other items that share the handle are cleared first; freeing it before that would leave
  // them pointing at released memory. Unlike ReleaseFftData, which lets the sharers keep the data,
  // this takes the data from all of them.
  for (ImageHeaderType* other = g_head; other != nullptr; other = other->next)
    if (other != im && other->fftHandle == handle) SetFftData(other, nullptr);
  FreeFftData(im);
}

void EraseDataNext() { AskAndErase(g_current, false); }

void EraseDataPrevious() { AskAndErase(g_current, true); }

int EraseAllData() {
  if (!AskOkCancel("Close all data ?  ", false, true)) return 0;
  // One pass over the list: an item of no known kind is reported and stays,
  // so asking for the current item again could go round for ever.
  for (ImageHeaderType* im = g_head; im != nullptr;) {
    // The successor is read before the erase, since im may be freed by it.
    ImageHeaderType* next = im->next;
    EraseCurrentData(im);
    im = next;
  }
  // While items are erased, g_current moves on to a surviving neighbour by itself. This line
  // matters when nothing was current at the start and an item of unknown kind remained.
  if (g_current == nullptr) g_current = g_head;
  ClearDisplayWindow();
  HostClearOverlay();
  TracePrintf("Close all data.\n");
  return 1;
}

int EraseAllDataExceptCurrent() {
  if (!AskOkCancel("Close all data except current ?  ", false, true)) return 0;
  // Without a current item keep is null, no item matches it, and the whole list is erased.
  ImageHeaderType* keep = g_current;
  for (ImageHeaderType* im = g_head; im != nullptr;) {
    ImageHeaderType* next = im->next;
    if (im != keep) EraseCurrentData(im);
    im = next;
  }
  g_current = keep != nullptr ? keep : g_head;
  TracePrintf("Close all data except current.\n");
  return 1;
}

ImageHeaderType* GetDataItemFromId(u32 id) {
  for (ImageHeaderType* im = g_head; im != nullptr; im = im->next)
    if (im->itemId == id) return im;
  return nullptr;
}

// n is the zero-based position among the items that pass all filters, in list order. With matches
// A and C and n = 1, A sets count to 0, C sets it to 1, and the loop ends with C. An n past the
// last match gives null. So does -1, without an error report, because count already equals n and
// the loop never starts.
ImageHeaderType* GetPtr2DataItem(int n, bool sameSize, int type, bool sameMode, bool sameSource,
                                 const ImageHeaderType* ref) {
  if (ref == nullptr) return nullptr;
  if (n < -1) {
    ReportError(kInternalError, "GetPtr2DataItem (n=%d)\n", n);
    return nullptr;
  }
  if (!KnownType(type)) {
    if (vorlan::flavour::kTracesUnknownItemFilters)
      TracePrintf("GetPtrData2DataItem data_type=%d\n", type);
    type = kItemsAll;
  }
  int count = -1;
  ImageHeaderType* found = nullptr;
  for (ImageHeaderType* im = g_head; im != nullptr && count != n; im = im->next) {
    if (sameSize && (im->nx != ref->nx || im->ny != ref->ny)) continue;
    if (!PassesType(im, type, ref)) continue;
    // The mode is compared for spectra only; images pass whatever their mode.
    if (sameMode && IsSpectrum(im) && im->mode != ref->mode) continue;
    if (sameSource && im->source != ref->source) continue;
    ++count;
    found = im;
  }
  return count == n ? found : nullptr;
}

void SelectDataItem(int n, bool sameSize, int type) {
  // The current item is the reference for the filter, so nothing can be selected while there is
  // none.
  ImageHeaderType* im = GetPtr2DataItem(n, sameSize, type, false, false, g_current);
  if (im == nullptr) return;
  g_current = im;
  DisplayCurrentData();
}

ImageHeaderType* SelectDataItemFromHost(bool sameSize, int type) {
  // The host's answer is a position under the same filter, so both calls must get the same
  // sameSize and type. A negative index means no choice. The item is returned without becoming
  // current.
  const int index = HostSelectDataItem(sameSize, type);
  if (index < 0) return nullptr;
  return GetPtr2DataItem(index, sameSize, type, false, false, g_current);
}

// Returns 4 when there is no n-th item, 1 when it is the current one and 2 otherwise; a null text
// asks for this code alone. For kItemsAll an image with title Test reads like I:(12) scan.
// "Test", while other filters leave out the letter. A mapping set takes precedence over FFT data
// in choosing the letter.
int GetDataDescriptor(std::string* text, int n, bool sameSize, int type) {
  if (text != nullptr) text->clear();
  ImageHeaderType* im = GetPtr2DataItem(n, sameSize, type, false, false, g_current);
  if (im == nullptr) return 4;
  if (text != nullptr) {
    // The file name without folder and extension.
    const std::size_t pathLength = strnlen(im->path, sizeof im->path);
    const std::string path(im->path, pathLength);
    std::string name = SkipPathPart(path.c_str());
    if (const char* ext = GetFileNamePart(name.c_str()))
      name.resize(static_cast<std::size_t>(ext - name.c_str()));
    char head[320];
    if (type == kItemsAll) {
      char letter = ' ';
      if (IsSpectrum(im))
        letter = 'S';
      else if (IsImage(im))
        letter = im->mappingSetData ? 'C' : im->fftHandle ? 'F' : 'I';
      std::snprintf(head, sizeof head, "%c:(%d) %s.  ", letter, static_cast<int>(im->itemId),
                    name.c_str());
    } else {
      std::snprintf(head, sizeof head, "(%d) %s.  ", static_cast<int>(im->itemId), name.c_str());
    }
    *text = head;
    *text += '"';
    // The length is bounded by the field, so a title that fills it without a closing zero is not
    // read past its end.
    text->append(im->title, strnlen(im->title, sizeof im->title));
    *text += '"';
  }
  return im == g_current ? 1 : 2;
}

void PreviousData() {
  TracePrintf("Previous Data\n");
  if (g_current == nullptr) return;
  // At the first item the position stays, but the display is still redrawn.
  if (g_current->prev != nullptr) g_current = g_current->prev;
  DisplayCurrentData();
}

void NextData() {
  TracePrintf("Next Data\n");
  if (g_current == nullptr) return;
  if (g_current->next != nullptr) g_current = g_current->next;
  DisplayCurrentData();
}

void PreviousDataType() {
  TracePrintf("Previous Type\n");
  if (g_current == nullptr) return;
  // The class test splits the list into images and everything else. When no earlier item of the
  // class exists, the current one stays.
  for (ImageHeaderType* im = g_current->prev; im != nullptr; im = im->prev) {
    if (IsImage(im) == IsImage(g_current)) {
      g_current = im;
      break;
    }
  }
  DisplayCurrentData();
}

void NextDataType() {
  TracePrintf("Next Type\n");
  if (g_current == nullptr) return;
  for (ImageHeaderType* im = g_current->next; im != nullptr; im = im->next) {
    if (IsImage(im) == IsImage(g_current)) {
      g_current = im;
      break;
    }
  }
  DisplayCurrentData();
}

// At the start of the list the item itself comes back, not null, so a loop must compare the result
// with its argument to notice the end. A neighbour that does not point back is reported and not
// followed.
ImageHeaderType* PreviousDataItem(ImageHeaderType* im) {
  if (im == nullptr || im->prev == nullptr) return im;
  if (im->prev->next != im) {
    ReportError(kInternalError, "previous image");
    return im;
  }
  return im->prev;
}

ImageHeaderType* NextDataItem(ImageHeaderType* im) {
  if (im == nullptr || im->next == nullptr) return im;
  if (im->next->prev != im) {
    ReportError(kInternalError, "next image");
    return im;
  }
  return im->next;
}

ImageHeaderType* GetLastDataItem() {
  // The walk starts at the current item, so without one the result is null even if the list holds
  // items.
  if (g_current == nullptr) return nullptr;
  ImageHeaderType* im = g_current;
  while (im->next != nullptr) im = im->next;
  return im;
}

u32 GetCurrentDataFlags() {
  ImageHeaderType* cur = g_current;
  if (cur == nullptr) return 0;
  u32 flags = 0;
  if (IsSpectrum(cur)) {
    flags |= kFlagSpectrum;
    if (FindSpecTurningPoint(cur) != 0) flags |= kFlagTurningSpectrum;
  } else if (IsImage(cur)) {
    flags |= kFlagImage;
    if (cur->fftHandle != nullptr) flags |= kFlagFft;
    if (cur->mappingSetData != nullptr) {
      flags |= kFlagMappingSet;
      if (cur->mappingMode == acq::kForceCurve || cur->mappingMode == acq::kLmc)
        flags |= kFlagForceCurveMap;
      int cx = 0, cy = 0;
      MappingSetSize(cur, &cx, &cy);
      // Both sides must reach the limit, and the flags add up: 128 x 128 sets both, 100 x 200 only
      // kFlagMap64.
      if (cx >= 64 && cy >= 64) flags |= kFlagMap64;
      if (cx >= 128 && cy >= 128) flags |= kFlagMap128;
    }
    if (cur->spsRefData != nullptr) flags |= kFlagRefSpectra;
  }
  // These two flags follow the position in the whole list; the two loops after them look for a
  // neighbour of the same class, however far away.
  if (cur != g_head) flags |= kFlagNotFirst;
  if (cur->next != nullptr) flags |= kFlagNotLast;
  for (ImageHeaderType* im = cur->prev; im != nullptr; im = im->prev) {
    if (IsImage(im) == IsImage(cur)) {
      flags |= kFlagSameClassBefore;
      break;
    }
  }
  for (ImageHeaderType* im = cur->next; im != nullptr; im = im->next) {
    if (IsImage(im) == IsImage(cur)) {
      flags |= kFlagSameClassAfter;
      break;
    }
  }
  return flags;
}

void SetTitleFromMacro(bool (*provider)(ImageHeaderType* im)) { g_title_from_macro = provider; }

i16 EnterTitle(ImageHeaderType* im, const char* caption, void* owner) {
  if (im == nullptr) {
    ReportError(err::kNoImages);
    return 0;
  }
  // A provider that returns true has supplied the title, so the prompt and the trimming below are
  // skipped.
  if (g_title_from_macro && g_title_from_macro(im)) return 1;
  const i16 answer = HostPromptText("Enter title :", caption, im->title, 39, owner);
  // The closing zero must be in place before strlen runs. Trailing blanks are then cut whatever
  // the answer was; a title of blanks alone becomes empty.
  im->title[sizeof im->title - 1] = 0;
  for (std::size_t n = std::strlen(im->title); n > 0 && im->title[n - 1] == ' '; --n)
    im->title[n - 1] = 0;
  return answer;
}

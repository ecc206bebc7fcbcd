/*
 * Keeps the reference spectra of an image as a linked list: the image's spsRefData points at the
 * first spectrum, each spectrum's spsRefData at the next, and the image's nSPSRefData holds the
 * count. The save, load and release hooks are registered as a file section during static
 * initialisation and forward to the functions below. Loading appends records in file order and
 * then corrects the count, while erasing frees from the tail and finally clears links in listed
 * items that still hold the old head. Group members are a separate relation, found by scanning the
 * data list for a matching groupId.
 */
#include "proc/spectra/reference_spectra.h"

#include <sys/types.h>

#include <cstring>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/file_sections.h"
#include "base/image_file_io.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/spectrum_file.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/primitives.h"

namespace {

// Bytes from the position to the end of the file.
std::int64_t Remaining(std::FILE* f) {
  // The two declarators are evaluated in order, so the position is taken before SeekFile is
  // called.
  const std::int64_t here = ::ftello(f), end = SeekFile(f);
  // A failed ftello gives a negative position and so 0 bytes, which makes the loader stop.
  return here < 0 || end < here ? 0 : end - here;
}

// Least bytes one more record needs, by the image's revision; an image
// with a threshold-hit block needs room for it too.
std::int64_t RecordMinimum(const ImageHeaderType* image) {
  // For example, revision 303 needs 5188 bytes, 304 to 404 need 4218, and 405 upwards 6090.
  std::int64_t least = image->RevNo <= 303 ? 5188 : image->RevNo <= 404 ? 4218 : 6090;
  if (image->mappingSetData != nullptr && image->LMCThresholdHitDataPtr != 0)
    least += static_cast<std::int64_t>(kLMCHitRecordBytes) * image->mappingSetData->SizeY;
  return least;
}

// The value block goes before the header that points to it, and the pointer is cleared so that
// FreeHeader sees no freed block.
void FreeChained(ImageHeaderType* spectrum) {
  RemoveFSContents(spectrum);
  if (spectrum->specData != nullptr) FreeSpecMem(spectrum->specData);
  spectrum->specData = nullptr;
  FreeHeader(spectrum);
}

i32 SaveHook(std::FILE* f, ImageHeaderType* image, i32 referring, i32 attached) {
  return SaveSPSRefSpec(f, image, static_cast<i16>(referring), static_cast<i16>(attached));
}
// A short or empty chain does not fail the section: the number read is dropped and true is
// returned.
bool LoadHook(std::FILE* f, ImageHeaderType* image) {
  LoadSPSRefSpec(f, image);
  return true;
}
void ReleaseHook(ImageHeaderType* image) { EraseSPSRefSpec(image); }

constexpr ImageFileSectionIo kRefIo{SaveHook, LoadHook, ReleaseHook, nullptr};

// kRefIo is a constant expression, so it is ready before this dynamic initialiser hands out its
// address.
const bool g_registered = [] {
  RegisterRefSpectraFileSection();
  return true;
}();

}  // namespace

void RegisterRefSpectraFileSection() {
  RegisterImageFileSection(ImageFileSection::kRefSpectra, &kRefIo);
}

i32 CountSpecInGroup(i32 id) {
  // -1 marks an item without a group, as CopySpecToNewData sets it; counting it would add up
  // unrelated items.
  if (id == -1) return 0;
  i32 n = 0;
  for (const ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next)
    if (im->groupId == id) ++n;
  return n;
}

i32 SaveSPSRefSpec(std::FILE* f, ImageHeaderType* image, i16 group, i16 chain) {
  if (image == nullptr || GetDataListHead() == nullptr) return 0;
  i32 written = 0;
  const i32 id = static_cast<i32>(image->itemId);
  // A stale count writes no members at all: with group 3 but two items found, this part is skipped
  // and the chain is still written.
  if (group > 0 && group == CountSpecInGroup(id)) {
    for (const ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next)
      if (im->groupId == id && WriteSpectrumBody(f, im) == 0) ++written;
  }
  // Both the counter and the end of the chain stop the walk, so a chain shorter than `chain` is
  // harmless.
  i32 left = chain;
  for (const ImageHeaderType* sp = image->spsRefData; sp != nullptr && left > 0;
       sp = sp->spsRefData, --left) {
    if (WriteSpectrumBody(f, sp) == 0) ++written;
  }
  return written;
}

i32 LoadSPSRefSpec(std::FILE* f, ImageHeaderType* image) {
  if (image == nullptr) return 0;
  const i32 count = image->nSPSRefData;
  SetSPSRefData(image, nullptr);  // the stored word is no link
  if (count <= 0) {
    image->nSPSRefData = 0;
    return 0;
  }
  ImageHeaderType* last = nullptr;
  i32 read = 0;
  bool stoppedEarly = false;
  for (i32 i = 0; i < count; ++i) {
    // Checked before each record, so a truncated file ends the loop with the spectra chained so
    // far.
    if (Remaining(f) < RecordMinimum(image)) {
      stoppedEarly = true;
      break;
    }
    ImageHeaderType* spectrum = loadSpec(f);
    // A record that fails to load is passed over and not counted; the loop goes on with the next
    // one.
    if (spectrum == nullptr) continue;
    // The count and link read with the record are cleared, so the new tail ends the chain.
    spectrum->nSPSRefData = 0;
    SetSPSRefData(spectrum, nullptr);
    if (last == nullptr)
      SetSPSRefData(image, spectrum);
    else
      SetSPSRefData(last, spectrum);
    last = spectrum;
    ++read;
  }
  image->nSPSRefData = static_cast<i16>(read);
  // The marker switch is left alone only when the file ran short before anything was chained.
  if (!stoppedEarly || read > 0) SetMarkerSwitch(1);
  return read;
}

void EraseSPSRefSpec(ImageHeaderType* item) {
  if (item == nullptr || item->spsRefData == nullptr) return;
  // Kept for the pointer comparison at the end; by then the spectrum is freed and must not be
  // read.
  ImageHeaderType* head = item->spsRefData;
  TracePrintf("Erase SPS reference data.\n");
  // Each pass walks to the last spectrum, frees it and cuts it from its predecessor, so the chain
  // stays valid between passes. Three spectra take three passes.
  while (item->spsRefData != nullptr) {
    ImageHeaderType* before = item;
    ImageHeaderType* end = item->spsRefData;
    while (end->spsRefData != nullptr) {
      before = end;
      end = end->spsRefData;
    }
    FreeChained(end);
    SetSPSRefData(before, nullptr);
  }
  item->nSPSRefData = 0;
  ClearSPSRefReferences(head);
}

void ClearSPSRefReferences(const ImageHeaderType* head) {
  for (ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next)
    if (im->spsRefData == head) SetSPSRefData(im, nullptr);
}

ImageHeaderType* CopySpecToNewData(const ImageHeaderType* spectrum) {
  if (spectrum == nullptr || spectrum->specData == nullptr) {
    ReportError(kInternalError, "%s", "CopySpecToNewData");
    return nullptr;
  }
  ImageHeaderType* copy = NewDataItem(GetCurrentData());
  if (copy == nullptr) return nullptr;
  if (CopyImageHeader(copy, spectrum, false) != 0) {
    FreeDataItem(copy);
    return nullptr;
  }
  // The copy must not share the source's chain, or erasing one would free spectra the other still
  // points to.
  copy->nSPSRefData = 0;
  SetSPSRefData(copy, nullptr);
  copy->groupId = -1;
  f32* values = AllocateSpecMem(spectrum->nx);
  if (values == nullptr) {
    FreeDataItem(copy);
    return nullptr;
  }
  // Eight bytes a point: nx Y values followed by nx X values, four bytes each.
  std::memcpy(values, spectrum->specData, static_cast<std::size_t>(spectrum->nx) * 8);
  copy->specData = values;
  return copy;
}

i32 GetGroupImageWidth(u32 id) {
  const ImageHeaderType* im = GetDataItemFromId(id);
  return im != nullptr ? im->nx : 0;
}

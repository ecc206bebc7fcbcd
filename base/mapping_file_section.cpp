/*
 * Moves an image's mapping set and its threshold-hit block between memory and an image file. A
 * static initialiser hands two hook tables to the image file code, and the hooks translate the
 * return codes of the save and load functions into the hooks' own convention. Loading a set goes
 * header, check, allocation, records, planes; a failure after the allocation drops the set again.
 * The hit block is sized from the attached set and checked against it, so the set has to be loaded
 * before the block. Both halves share the image's two links, which are changed through
 * SetMappingSet and SetLMCThresholdHitData.
 */
#include "base/mapping_file_section.h"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/cits_data_set.h"
#include "base/errors.h"
#include "base/file_sections.h"
#include "base/flavour.h"
#include "base/image_file_io.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/wait_cursor.h"

namespace {

static_assert(kMappingHeaderBytes == 390);
static_assert(kMappingImageRecordBytes == kCITSStoredRecordBytes);
static_assert(kLmcRecordBytes == kLMCHitRecordBytes);

// The wait cursor for the span of one section.
class WaitCursor {
 public:
  WaitCursor() {
    if (vorlan::flavour::kWaitCursorOnMappingSections) ap_SetHourGlass(1);
  }
  // The destructor takes the cursor back on every return path, including the early failures in the
  // save and load functions. Copying is deleted because a copy would switch the cursor off a
  // second time.
  ~WaitCursor() {
    if (vorlan::flavour::kWaitCursorOnMappingSections) ap_SetHourGlass(0);
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Any short write is reported here as a full disk, so callers just return their own failure value.
bool Write(std::FILE* f, const void* data, std::size_t n) {
  if (WriteFileChecked(f, data, n) == n) return true;
  ReportError(err::kNotEnoughDiskSpace);
  return false;
}

// Unlike Write, a short read is not reported here: the callers choose the error code themselves.
bool Read(std::FILE* f, void* data, std::size_t n) { return ReadFileChecked(f, data, n) == n; }

// The image's LMC points per side (header offset 3326).
i16 LmcPointsPerSide(const ImageHeaderType* im) {
  // The value is copied out bytewise because it is addressed by a raw byte offset. That offset
  // lies behind the bytes 3246 to 3307 which UpdateCITSImageHeader clears, so an upgrade leaves
  // the value alone.
  i16 np = 0;
  std::memcpy(&np, reinterpret_cast<const u8*>(im) + 3326, sizeof np);
  return np;
}

// Accepts 0 or a single bit up to 0x400000, with 0x80000 excluded. For code 8, 8 & 7 is 0 and it
// passes; for code 6, 6 & 5 is 4 and it is refused.
bool IsThresholdSourceCode(u32 code) {
  if (code == 0) return true;
  if ((code & (code - 1)) != 0) return false;  // a single bit
  return code <= 0x400000 && code != 0x80000;
}

// Counts values, not bytes: a 16-bit plane takes twice as many bytes, a packed plane exactly this
// many.
std::size_t PlaneValues(const CITSHeaderType* set) {
  return static_cast<std::size_t>(set->SizeX) * static_cast<std::size_t>(set->SizeY);
}

// The link is cleared after the set is freed, so the image never keeps a pointer to released
// memory and a second call does no harm.
void DropSet(ImageHeaderType* image) {
  if (image->mappingSetData != nullptr) DeallocateCITSDataSet(image->mappingSetData);
  SetMappingSet(image, nullptr);
}

// Needs no null test, since free ignores null.
void DropBlock(ImageHeaderType* image) {
  std::free(image->lmcThresholdHitData);
  SetLMCThresholdHitData(image, nullptr);
}

// Section hooks of the image file.
i32 SaveMappingHook(std::FILE* f, ImageHeaderType* image, i32, i32) {
  // The save function's 1 or 0 becomes 1 or -1 for the hook; SaveLmcHook below starts from 0 or -1
  // instead.
  return SaveCITSDataSet(f, image) ? 1 : -1;
}
bool LoadMappingHook(std::FILE* f, ImageHeaderType* image) {
  return LoadCITSDataSet(f, image) != 0;
}
void ReleaseMappingHook(ImageHeaderType* image) { DropSet(image); }
void ConvertMappingSources(ImageHeaderType* image, u32 (*convert)(u32 code)) {
  CITSHeaderType* set = image->mappingSetData;
  // The null test stands in the loop condition, before ImageCount is read, so an image without set
  // is left after no pass.
  for (i32 i = 0; set != nullptr && i < set->ImageCount; ++i)
    CITSRecord(set, i)->DataSource = convert(CITSRecord(set, i)->DataSource);
}

i32 SaveLmcHook(std::FILE* f, ImageHeaderType* image, i32, i32) {
  return SaveLMCThresholdHitData(f, image) == 0 ? 1 : -1;
}
// A refused block is dropped on its own: the mapping set read before it
// stays with the image.
bool LoadLmcHook(std::FILE* f, ImageHeaderType* image) {
  LoadLMCThresholdHitData(f, image);
  return true;
}
void ReleaseLmcHook(ImageHeaderType* image) { DropBlock(image); }

// The tables are constant-initialised, so they are complete before the initialiser of g_registered
// passes out their addresses.
constexpr ImageFileSectionIo kMappingIo{SaveMappingHook, LoadMappingHook, ReleaseMappingHook,
                                        ConvertMappingSources};
constexpr ImageFileSectionIo kLmcIo{SaveLmcHook, LoadLmcHook, ReleaseLmcHook, nullptr};

// Both libraries' image files carry both sections from the start.
const bool g_registered = [] {
  RegisterMappingFileSections();
  return true;
}();

}  // namespace

void RegisterMappingFileSections() {
  RegisterImageFileSection(ImageFileSection::kMappingSet, &kMappingIo);
  RegisterImageFileSection(ImageFileSection::kLmcBlock, &kLmcIo);
}

i32 SaveCITSDataSet(std::FILE* f, ImageHeaderType* image) {
  WaitCursor cursor;
  const CITSHeaderType* set = image != nullptr ? image->mappingSetData : nullptr;
  if (set == nullptr) return 1;
  const std::size_t values = PlaneValues(set);
  std::vector<u8> bytes;
  // The packing buffer is obtained before the first write, so a memory shortage is reported
  // without a partly written section in the file.
  if (image->packing != 0) {
    try {
      bytes.resize(values);
    } catch (const std::bad_alloc&) {
      ReportError(err::kNotEnoughMemory);
      return 0;
    }
  }
  if (!Write(f, set, static_cast<std::size_t>(kMappingHeaderBytes))) return 0;
  // The records all come before the first plane, and LoadCITSDataSet relies on this order.
  for (i32 i = 0; i < set->ImageCount; ++i) {
    if (!Write(f, CITSRecord(set, i), kCITSStoredRecordBytes)) return 0;
  }
  for (i32 i = 0; i < set->ImageCount; ++i) {
    const u16* plane = static_cast<const u16*>(CITSRecord(set, i)->Plane.block);
    if (plane == nullptr) {
      ReportError(kInternalError, "%s", "SaveCITSDataSet");
      return 0;
    }
    if (image->packing != 0) {
      // Packing keeps the high byte only: 0xABCD is stored as 0xAB and comes back as 0xAB00.
      for (std::size_t k = 0; k < values; ++k) bytes[k] = static_cast<u8>(plane[k] >> 8);
      if (!Write(f, bytes.data(), values)) return 0;
    } else if (!Write(f, plane, values * 2)) {
      return 0;
    }
  }
  return 1;
}

i32 LoadCITSDataSet(std::FILE* f, ImageHeaderType* image) {
  WaitCursor cursor;
  if (image == nullptr || image->mappingSet == 0) return 1;
  SetMappingSet(image, nullptr);  // the stored word only announced the section
  u8 head[kMappingHeaderBytes];
  if (!Read(f, head, sizeof head)) {
    ReportError(err::kDataFileTooShort);
    return 0;
  }
  // Only the first 390 bytes are filled from the file; the zero initialisation gives the rest of
  // the structure a defined value. The check runs on this local copy, because the allocation below
  // takes its count and sizes from it.
  CITSHeaderType stored{};
  std::memcpy(&stored, head, sizeof head);
  if (!CheckValidCITSHeader(&stored)) {
    ReportError(err::kInvalidHeader);
    return 0;
  }
  CITSHeaderType* set = AllocateCITSDataSet(stored.ImageCount, stored.SizeX, stored.SizeY);
  if (set == nullptr) return 0;
  // The set is attached before its contents are read, so from here on a failure has to go through
  // DropSet, which both frees and detaches it.
  SetMappingSet(image, set);
  // The display parameters, current image and the stored low half of Serial
  // come from the file.
  std::memcpy(set, head, sizeof head);

  for (i32 i = 0; i < set->ImageCount; ++i) {
    CITSImageRecordType* record = CITSRecord(set, i);
    const bool whole = Read(f, record, kCITSStoredRecordBytes);
    UpdateCITSImageHeader(image, set, record);
    // One short or invalid record refuses the whole set, not just that image.
    if (!whole || !IsValidCITSImageRecord(record)) {
      ReportError(whole ? err::kInvalidHeader : err::kDataFileTooShort);
      DropSet(image);
      return 0;
    }
  }
  const std::size_t values = PlaneValues(set);
  const bool packed = image->packing != 0;
  for (i32 i = 0; i < set->ImageCount; ++i) {
    u16* plane = static_cast<u16*>(CITSRecord(set, i)->Plane.block);
    // A packed plane fills just the first half of the memory of its 16-bit plane, which spares a
    // second buffer.
    if (!Read(f, plane, packed ? values : values * 2)) {
      ReportError(err::kDataFileTooShort);
      DropSet(image);
      return 0;
    }
    if (packed) {
      const u8* high = reinterpret_cast<const u8*>(plane);
      // Widening in place must run from the last value down. Value k is written to bytes 2k and
      // 2k+1 but read from byte k, so a forward run would overwrite bytes still to be read:
      // writing value 1 fills bytes 2 and 3, the sources of values 2 and 3.
      for (std::size_t k = values; k-- > 0;) plane[k] = static_cast<u16>(high[k] << 8);
    }
  }
  return 1;
}

i32 CheckValidCITSHeader(const CITSHeaderType* h) {
  if (h == nullptr) return 0;
  const bool sizeOk = h->SizeX == 16 || h->SizeX == 32 || h->SizeX == 64 || h->SizeX == 128 ||
                      h->SizeX == 256 || h->SizeX == 512;
  // Sets are square, hold at least one image and name a current image within the count. With
  // ImageCount 4, CurrentImage may be 0 to 3.
  if (h->Revision > kCITSRevision || h->ImageCount < 1 || h->ImageCount > kCITSMaxImages ||
      !sizeOk || h->SizeY != h->SizeX || h->Display.Count < 1 || h->Display.Count > 1024 ||
      h->CurrentImage < 0 || h->CurrentImage >= h->ImageCount) {
    TracePrintf("SPS Mapping Header: rev=%d ni=%d cx=%d cy=%d disp.n=%d ci=%d\n", h->Revision,
                h->ImageCount, h->SizeX, h->SizeY, h->Display.Count, h->CurrentImage);
    return 0;
  }
  // A non-zero byte in the reserved area refuses the header. The trace shows that byte and the
  // next two, with 0 standing in past the end of the array.
  const auto* reserved = reinterpret_cast<const signed char*>(h->Reserved);
  for (int i = 0; i < 128; ++i) {
    if (reserved[i] != 0) {
      TracePrintf("CheckValidCITSHeader i=%d IHspace=%d %d %d\n", i, reserved[i],
                  i + 1 < 128 ? reserved[i + 1] : 0, i + 2 < 128 ? reserved[i + 2] : 0);
      return 0;
    }
  }
  const i16* list = h->Display.ImageList;
  for (int i = 0; i < 64; ++i) {
    if (list[i] >= kCITSMaxImages) {
      TracePrintf("CheckValidCITSHeader i=%d disp.im_no=%d %d %d\n", i, list[i],
                  i + 1 < 64 ? list[i + 1] : 0, i + 2 < 64 ? list[i + 2] : 0);
      return 0;
    }
  }
  return 1;
}

void UpdateCITSImageHeader(ImageHeaderType* image, const CITSHeaderType* set,
                           CITSImageRecordType* record) {
  const i32 rev = set->Revision;
  // The revisions form nested groups: a legacy revision also counts as subRevision. Revision 205
  // gets the source conversion, the threshold reset and the mode change, 305 the last two, and 605
  // the mode change alone. A revision in no group, such as 602, is reported and nothing is
  // changed.
  const bool legacy =
      rev == 0 || (rev >= 100 && rev <= 105) || (rev >= 200 && rev <= 206) || rev == 300;
  const bool subRevision = legacy || (rev >= 301 && rev <= 310) || (rev >= 400 && rev <= 407) ||
                           rev == 500 || rev == 501 || rev == 510 || rev == 520 || rev == 600 ||
                           rev == 603;
  const bool modeOnly = (rev >= 604 && rev <= 607) || rev == 700;
  if (!subRevision && !modeOnly) {
    ReportError(kInternalError, "UpdateCITSImageHeader %d", static_cast<int>(image->RevNo));
    return;
  }
  if (legacy) {
    // Legacy records give their source as a small number, which is turned into a single-bit code:
    // 0 becomes 1, 1 becomes 8, 2 becomes 4, and other values become 2048.
    switch (record->LegacyKind) {
      case 0: record->DataSource = 1; break;
      case 1: record->DataSource = 8; break;
      case 2: record->DataSource = 4; break;
      default: record->DataSource = 2048; break;
    }
  }
  // This part changes the image, not the record. It runs again for each record of the set with the
  // same outcome, so the repetition does no harm. The two kinds are set after the clearing.
  if (subRevision && image->SubRevNo < 18) {
    std::memset(reinterpret_cast<u8*>(image) + 3246, 0, 62);
    image->lmcThreshold1Kind = 3;
    image->lmcThreshold2Kind = 3;
  }
  // The first record's call changes 4 to 2; later calls for the same set then find nothing to do.
  if (set->Display.DifferenceMode == 4) {
    // The display parameters belong to the set: every record sees them.
    const_cast<CITSHeaderType*>(set)->Display.DifferenceMode = 2;
  }
}

i32 IsValidCITSImageRecord(const CITSImageRecordType* r) {
  if (r == nullptr) return 0;
  // A voltage that is not a number fails both comparisons and is refused. The title must have its
  // terminating zero inside the array, since strnlen returns the full size when there is none.
  return r->Voltage >= -10000.0f && r->Voltage <= 10000.0f && r->AdcGain >= 1 &&
         r->AdcGain <= 999 && r->AmpGain >= 1 && r->AmpGain <= 100 && r->AdcOffset >= -10000 &&
         r->AdcOffset <= 10000 && strnlen(r->Title, sizeof r->Title) < sizeof r->Title;
}

i32 SaveLMCThresholdHitData(std::FILE* f, ImageHeaderType* image) {
  if (image == nullptr || image->lmcThresholdHitData == nullptr) return 0;
  const i16 np = LmcPointsPerSide(image);
  int cx = 0, cy = 0;
  MappingSetSize(image, &cx, &cy);
  // The block has one record per point of the set: np points a side may
  // not reach past it.
  if (!IsSpectraMapItem(image) || np < 1 || np > cx || np > cy) {
    ReportError(kInternalError, "SaveLMCThresholdHitData np=%d", static_cast<int>(np));
    return -1;
  }
  const std::size_t bytes = static_cast<std::size_t>(np) * np * kLMCHitRecordBytes;
  return Write(f, image->lmcThresholdHitData, bytes) ? 0 : -1;
}

i32 LoadLMCThresholdHitData(std::FILE* f, ImageHeaderType* image) {
  if (image == nullptr || image->LMCThresholdHitDataPtr == 0) return 0;
  // The link must be null before the allocation, which refuses an image that already has a block.
  SetLMCThresholdHitData(image, nullptr);  // the stored word only announced the block
  int cx = 0, cy = 0;
  MappingSetSize(image, &cx, &cy);
  if (AllocateHeaderMemory_LMCThresholdHitDataPtr(image, cx, cy) != 0) return 0;
  const std::size_t bytes = static_cast<std::size_t>(cx) * cy * kLMCHitRecordBytes;
  if (!Read(f, image->lmcThresholdHitData, bytes)) {
    ReportError(err::kDataFileTooShort);
    DropBlock(image);
    return 1;
  }
  // The check returns a count of faults or -1, so a single bad value anywhere is enough to drop
  // the block.
  if (CheckLMCThresholdHitData(image) != 0) {
    ReportError(err::kInvalidHeader);
    DropBlock(image);
    return 1;
  }
  return 0;
}

i32 CheckLMCThresholdHitData(const ImageHeaderType* image) {
  int cx = 0, cy = 0;
  MappingSetSize(image, &cx, &cy);
  if (image == nullptr || image->mappingSetData == nullptr ||
      image->lmcThresholdHitData == nullptr || !IsSpectraMapItem(image)) {
    ReportError(kInternalError, "CheckLMCThresholdHitData %ld %d %d",
                static_cast<long>(reinterpret_cast<std::uintptr_t>(image)), cx, cy);
    return -1;
  }
  // Faults are counted per test, not per record: state 3 with code 6 and value 2e9 adds three.
  i32 faults = 0;
  const u8* block = image->lmcThresholdHitData;
  for (long p = 0; p < static_cast<long>(cx) * cy; ++p) {
    const u8* r = block + p * static_cast<long>(kLMCHitRecordBytes);
    i16 state;
    u32 code;
    f32 value;
    // The fields are copied out because the 4-byte ones sit at offsets 2 and 6 of 74-byte records
    // and are not aligned.
    std::memcpy(&state, r, 2);
    std::memcpy(&code, r + 2, 4);
    std::memcpy(&value, r + 6, 4);
    if (!IsThresholdSourceCode(code)) ++faults;
    if (state < 0 || state > 2) ++faults;
    // The value counts only when the state is not 0. A freshly allocated block holds state 0 with
    // the largest float, far above 1e9, and must pass.
    if (state != 0 && !(value >= -1e9f && value <= 1e9f)) ++faults;
  }
  return faults;
}

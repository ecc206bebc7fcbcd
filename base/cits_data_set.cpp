/*
 * Builds, frees, sorts and reads mapping sets. A set is one block with a header and its image
 * records, and each record holds the handle of a separately allocated plane of 16-bit values.
 * GetCITSHeader makes the block, AllocateCITSDataSet adds the planes, and DeallocateCITSDataSet
 * releases both. Several items of the data list can point to the same set, so freeing it through
 * one item also clears the pointers of the others. Readers find a stored row with GetCITSImagePtr
 * and turn its values into physical ones with CITSData2Current.
 */
#include "base/cits_data_set.h"
#include "base/data_sources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/data_dump.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/value_conversions.h"

namespace {

std::size_t BlockBytes(i32 images) {
  return kCITSHeaderBytes + static_cast<std::size_t>(images) * kCITSRecordBytes;
}

// Sources whose stored values run in a straight line from DataMin to DataMax. CITSData2Current
// converts one further code by a power of ten and reports the rest.
bool IsLinearSource(u32 code) {
  switch (code) {
    case src::kTopography:
    case src::kLinearCurrent:
    case src::kForce:
    case src::kFriction:
    case src::kAmplitude:
    case src::kFrequency:
    case src::kPhase:
    case src::kAux1:
    case src::kAux2:
    case src::kAux3:
    case src::kForce2: return true;
    default: return false;
  }
}

}  // namespace

CITSDisplayParamType DefaultCITSDisplayParamRecord() {
  CITSDisplayParamType r{};
  r.Flags = 3;
  r.Count = 16;
  r.DifferenceMode = 0;
  r.MontageMode = 1;
  for (i16& entry : r.ImageList) entry = -1;
  // A 64-bit float the setting carries from older versions.
  const f64 ten = 10.0;
  // Offset 13 is not a multiple of 8, so the value is copied as bytes and not assigned through an
  // f64 pointer.
  std::memcpy(reinterpret_cast<u8*>(&r) + 13, &ten, sizeof ten);
  return r;
}

CITSHeaderType* GetCITSHeader(i32 images, i32 nx, i32 ny) {
  if (images < 1 || images > kCITSMaxImages) {
    ReportError(kInternalError, "%s", "GetCITSHeader");
    return nullptr;
  }
  void* block = emalloc(BlockBytes(images));
  if (block == nullptr) {
    ReportError(err::kNotEnoughMemory);
    return nullptr;
  }
  // Zeroing leaves every record with a null plane, for which GetCITSImagePtr answers null until
  // memory is attached.
  std::memset(block, 0, BlockBytes(images));
  auto* set = static_cast<CITSHeaderType*>(block);
  set->Revision = static_cast<i16>(kCITSRevision);
  set->ImageCount = static_cast<i16>(images);
  set->SizeX = static_cast<i16>(nx);
  set->SizeY = static_cast<i16>(ny);
  set->CurrentImage = 0;
  set->Display.Flags = 7;
  set->Display.Count = 2;
  set->Display.DifferenceMode = 0;
  set->Display.MontageMode = 2;
  for (i16& entry : set->Display.ImageList) entry = -1;
  // scanlib numbers a set like the acquisition it belongs to; proclib gives
  // it an identifier of its own.
  set->Serial = vorlan::flavour::kAllocationTakesItemId ? TakeItemId() : ItemCounter();
  return set;
}

CITSHeaderType* AllocateCITSDataSet(i32 images, i32 nx, i32 ny) {
  CITSHeaderType* set = GetCITSHeader(images, nx, ny);
  if (set == nullptr) return nullptr;
  // A side of zero or less counts as 0 values. The first factor is widened before the product, so
  // large sides do not multiply as 32-bit integers.
  const std::size_t values = static_cast<std::size_t>(nx > 0 ? nx : 0) * (ny > 0 ? ny : 0);
  for (i32 i = 0; i < images; ++i) {
    MemHandleType plane{};
    if (!AllocateImageMem(values, 2, &plane)) {
      // Planes 0 to i - 1 exist at this point: when plane 2 fails, planes 0 and 1 are freed and
      // then the block. The caller gets a whole set or null.
      for (i32 k = 0; k < i; ++k) {
        const MemHandleType made = CITSRecord(set, k)->Plane;
        FreeImageMem(made.allocated, made.block);
      }
      efree(set);
      return nullptr;
    }
    CITSRecord(set, i)->Plane = plane;
  }
  return set;
}

void DeallocateCITSDataSet(CITSHeaderType* set) {
  if (set == nullptr) {
    ReportError(kInternalError, "%s", "DeallocateCITSDataSet");
    return;
  }
  for (i32 i = 0; i < set->ImageCount; ++i) {
    // The handles live inside the block, so the planes go first and the block last. A record
    // without a valid handle is skipped.
    const MemHandleType plane = CITSRecord(set, i)->Plane;
    if (IsMemHandleValid(plane.allocated, plane.block)) FreeImageMem(plane.allocated, plane.block);
  }
  efree(set);
}

// Releases the block alone. The plane handles in its records are lost with it, so the planes must
// already be freed or held elsewhere.
void FreeCITSHeader(CITSHeaderType* block) {
  if (block == nullptr) {
    ReportError(kInternalError, "%s", "FreeCITSHeader");
    return;
  }
  efree(block);
}

void FreeImageCITSDataSet(ImageHeaderType* item) {
  if (item == nullptr || item->mappingSetData == nullptr) return;
  CITSHeaderType* set = item->mappingSetData;
  DeallocateCITSDataSet(set);
  // The item is cleared directly because it need not be in the data list; the next call covers the
  // listed items that share the set. From here on the old address serves only for comparison.
  SetMappingSet(item, nullptr);
  ReplaceCITSReferences(set, nullptr);
}

void ReplaceCITSReferences(CITSHeaderType* from, CITSHeaderType* to) {
  for (ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next) {
    if (CheckHeaderIsImageType(im) && im->mappingSetData == from) SetMappingSet(im, to);
  }
}

u16* GetCITSImagePtr(CITSHeaderType* set, i32 image, i32 row) {
  if (set == nullptr || image < 0 || image >= kCITSMaxImages) {
    ReportError(kInternalError, "%s", "GetCITSImagePtr");
    return nullptr;
  }
  auto* plane = static_cast<u16*>(CITSRecord(set, image)->Plane.block);
  if (plane == nullptr) return nullptr;
  // Rows lie SizeX values apart: with SizeX 128, row 3 starts at value 384. The row is not checked
  // here; MappingRowValues checks it before calling.
  return plane + static_cast<std::ptrdiff_t>(row) * set->SizeX;
}

void GetCITSDataRange(const CITSHeaderType* set, f32* low, f32* high) {
  f32 lo = 0.0f, hi = 0.0f;
  // The first record seeds both limits, so a range wholly above or below 0 is not stretched to
  // include 0. A null or empty set gives 0 and 0.
  for (i32 i = 0; set != nullptr && i < set->ImageCount; ++i) {
    const CITSImageRecordType* r = CITSRecord(set, i);
    if (i == 0 || r->DataMin < lo) lo = r->DataMin;
    if (i == 0 || r->DataMax > hi) hi = r->DataMax;
  }
  if (low) *low = lo;
  if (high) *high = hi;
}

void GetCITSVoltageRange(const CITSHeaderType* set, f32* low, f32* high) {
  f32 lo = 0.0f, hi = 0.0f;
  for (i32 i = 0; set != nullptr && i < set->ImageCount; ++i) {
    const f32 v = CITSRecord(set, i)->Voltage;
    if (i == 0 || v < lo) lo = v;
    if (i == 0 || v > hi) hi = v;
  }
  if (low) *low = lo;
  if (high) *high = hi;
}

i32 GetNearestCITSVoltage(f32 voltage, const CITSHeaderType* set) {
  if (set == nullptr) {
    ReportError(kInternalError, "%s", "GetNearestCITSVoltage");
    return 0;
  }
  f64 best = 1e30;
  i32 index = 0;
  for (i32 i = 0; i < set->ImageCount; ++i) {
    const f64 distance = std::fabs(static_cast<f64>(CITSRecord(set, i)->Voltage) - voltage);
    // The strict comparison keeps the lower index on a tie: 1.5 asked of voltages 1 and 2 gives
    // index 0. An empty set gives 0 as well.
    if (distance < best) {
      best = distance;
      index = i;
    }
  }
  return index;
}

// An insertion sort that moves whole records, so each plane handle stays with its voltage and no
// pixel data is copied. For ascending 1, 3, 2 the record of 2 is held, 3 moves up one place, and 2
// lands at index 1.
i32 SortCITSDataSet(CITSHeaderType* set, bool ascending) {
  if (set == nullptr) return 0;
  CITSImageRecordType held;
  for (i32 i = 1; i < set->ImageCount; ++i) {
    std::memcpy(&held, CITSRecord(set, i), kCITSRecordBytes);
    i32 k = i;
    for (; k > 0; --k) {
      const f32 before = CITSRecord(set, k - 1)->Voltage;
      // Stops at an equal voltage too, so records of the same voltage keep their order.
      if (ascending ? !(before > held.Voltage) : !(before < held.Voltage)) break;
      std::memcpy(CITSRecord(set, k), CITSRecord(set, k - 1), kCITSRecordBytes);
    }
    std::memcpy(CITSRecord(set, k), &held, kCITSRecordBytes);
  }
  return 1;
}

// Gives the record index for one slot of the montage, -1 for the topography, or kCITSEmptySlot
// when nothing belongs there.
i32 GetCITSDisplayImageIndex(i32 slot, i32 images, const CITSDisplayParamType& display) {
  const bool topography_first = (display.Flags & 1) != 0;
  const i32 c = display.Count, n = images, difference = display.DifferenceMode;
  if (slot == 0 && topography_first) return -1;
  if (slot >= n) return kCITSEmptySlot;
  // Small counts must not divide.
  const i32 c1 = c > 2 ? c : 99999, c2 = c != 0 ? c : 99999;
  const i32 shown = topography_first ? slot - 1 : slot;
  i32 index = 0;
  switch (display.MontageMode) {
    case 0: return kCITSEmptySlot;
    case 1:
    case 2:
    case 3:
      if (difference > 4) {
        ReportError(kInternalError, "%s", "Invalid CITS display mode");
        return kCITSEmptySlot;
      }
      if (display.MontageMode == 1) {
        if (difference == 0) {
          // With fewer slots than images the slots are spread over the set. For 16 slots, 64
          // images and topography first, slot 5 gives 4 * 64 / 15 = 17; the topography takes one
          // slot, hence the count less one.
          if (topography_first)
            index = c > n ? slot - 1 : (slot - 1) * n / (c1 - 1);
          else
            index = c >= n ? slot : slot * n / c2;
        } else if (topography_first) {
          // Difference modes leave out index 0 and spread over the other n - 1 images: the same
          // slot 5 gives 4 * 63 / 15 + 1 = 17.
          index = c >= n ? slot : (slot - 1) * (n - 1) / (c1 - 1) + 1;
        } else {
          index = c >= n ? slot : slot * (n - 1) / c2 + 1;
        }
      } else if (display.MontageMode == 2) {
        index = difference == 0 ? shown : shown + 1;
      } else {
        // Runs backwards from the last image: with 10 images, shown 0 gives 9 and shown 1 gives 8.
        index = n - shown - 1;
      }
      break;
    case 4:
      if (shown < 0 || shown >= static_cast<i32>(std::size(display.ImageList)))
        return kCITSEmptySlot;
      // Entries left at -1 fall below the lowest index and end as empty slots.
      index = display.ImageList[shown];
      break;
    default: ReportError(kInternalError, "%s", "Invlid CITS display mode"); return kCITSEmptySlot;
  }
  const i32 lowest = difference == 0 ? 0 : 1;
  return index >= lowest && index <= n - 1 ? index : kCITSEmptySlot;
}

f32 CITSData2Current(const CITSImageRecordType* record, u16 stored) {
  if (record == nullptr) return 0.0f;
  const u32 code = record->DataSource;
  if (IsLinearSource(code)) {
    // Stored 0 gives DataMin and 65535 gives DataMax: for a range of -10 to 10, 13107 is a fifth
    // of the way and gives -6.
    return static_cast<f32>(stored) * (record->DataMax - record->DataMin) / 65535.0f +
           record->DataMin;
  }
  if (code == 8) {
    // The arithmetic is unsigned because 65535 times a span of 65535 is 4294836225, which fits u32
    // but not i32.
    const u32 span = static_cast<u32>(static_cast<i32>(record->AdcHigh) - record->AdcLow);
    const i32 counts = static_cast<i32>(static_cast<u32>(stored) * span / 65535u) + record->AdcLow;
    const f32 volts = DacCountsToValue(counts, static_cast<f32>(record->AdcGain),
                                       static_cast<f32>(record->AdcOffset));
    if (record->AmpGain == 0) return 0.0f;
    // Four volts make one decade: 0 volts gives 10 / AmpGain and 4 volts gives 100 / AmpGain.
    return static_cast<f32>(std::pow(10.0, volts / 4.0 + 1.0) / record->AmpGain);
  }
  ReportError(kInternalError, "CITSData2Current %d", static_cast<int>(code));
  return 0.0f;
}

bool IsVoltageAxisData(const ImageHeaderType* image) {
  if (image == nullptr) return false;
  const u32 mode = image->mappingMode;
  if (mode == acq::kIVCurve || mode == acq::kSVCurve || mode == acq::kFVCurve) return true;
  if (!vorlan::flavour::kLmcBiasSweepsAreVoltageData || mode != acq::kLmc) return false;
  u32 sweep = 0;
  // The sweep kind is copied from byte 3328 of the header; only the value 2 counts as a voltage
  // axis.
  std::memcpy(&sweep, reinterpret_cast<const u8*>(image) + 3328, sizeof sweep);
  return sweep == 2;
}

const char* GetCITSAxisUnitStr(const ImageHeaderType* image) {
  return IsVoltageAxisData(image) ? "V" : "nm";
}

// The caller provides room for SizeX values. A false result leaves them untouched.
bool MappingRowValues(const ImageHeaderType* item, i32 plane, i32 row, f32* values) {
  CITSHeaderType* set = item != nullptr ? item->mappingSetData : nullptr;
  if (set == nullptr || plane < 0 || plane >= set->ImageCount || row < 0 || row >= set->SizeY)
    return false;
  const u16* stored = GetCITSImagePtr(set, plane, row);
  if (stored == nullptr) return false;
  const CITSImageRecordType* record = CITSRecord(set, plane);
  if (record->DataSource != src::kLogCurrent && !IsLinearSource(record->DataSource)) {
    // One report per plane, not one per value.
    if (row == 0) CITSData2Current(record, 0);
    // A source without a conversion yields a row of zeros and still counts as success.
    std::fill(values, values + set->SizeX, 0.0f);
    return true;
  }
  for (i32 x = 0; x < set->SizeX; ++x) values[x] = CITSData2Current(record, stored[x]);
  return true;
}

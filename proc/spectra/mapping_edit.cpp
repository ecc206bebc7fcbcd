/*
 * Edits the spectroscopy-mapping set of the current item: images are copied out of it, placed into
 * it, averaged, erased or stepped through. A set is one block holding a header and its records in
 * sequence, while each record refers to a separately allocated pixel plane. Growing or shrinking a
 * set goes through ResizeBlock and can move the block, so set and record pointers taken earlier
 * must be fetched again from the item. Making an image changes which item is current, so callers
 * that go on with the set make its owner current again.
 */
#include "proc/spectra/mapping_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/value_conversions.h"
#include "display/image_layout.h"
#include "display/mapping_montage.h"
#include "display/mode_texts.h"
#include "proc/spectra/mapping_display.h"

namespace {

// The length is bounded by the field, which need not end in a zero when the title fills it.
std::string Title(const ImageHeaderType* im) {
  return std::string(im->title, strnlen(im->title, sizeof im->title));
}

// Gives the set room for `images` records, redirecting every reference when
// the block moves; null (0x8001) when it cannot grow, the set unchanged.
CITSHeaderType* ResizeBlock(CITSHeaderType* set, i32 images) {
  // The count is widened before multiplying, so the size is not worked out in 32 bits.
  const std::size_t bytes = kCITSHeaderBytes + static_cast<std::size_t>(images) * kCITSRecordBytes;
  void* moved = erealloc(set, bytes);
  if (moved == nullptr) {
    ReportError(err::kNotEnoughMemory);
    return nullptr;
  }
  auto* grown = static_cast<CITSHeaderType*>(moved);
  if (grown != set) ReplaceCITSReferences(set, grown);
  return grown;
}

// The axis letter of an image of the set, by the owning image's mapping mode.
const char* AxisLetter(u32 mode) {
  switch (mode) {
    case acq::kIVCurve:
    case acq::kSVCurve:
    case acq::kFVCurve: return "V";
    case acq::kISCurve:
    case acq::kForceCurve: return "Z";
    case acq::kFrictionForceCurve: return "Y";
    // An empty string and not null, because the result is printed with %s.
    default: return "";
  }
}

// Rows lie one after another without gaps, so a plane is copied in one piece; the two planes must
// not overlap.
void CopyPlane(u16* to, const u16* from, i32 nx, i32 ny) {
  std::memcpy(to, from, static_cast<std::size_t>(nx) * ny * sizeof(u16));
}

// Limits where a plain cast would wrap: 40000 becomes 32767 and not -25536.
i16 Clamp16(i32 v) { return static_cast<i16>(std::clamp(v, -32768, 32767)); }

// The physical value of an ADC count by a record's calibration: its ADC
// range and values for a linear source, the log-current law for code 8.
f32 CountsToPhysical(const CITSImageRecordType& r, i64 counts) {
  if (r.DataSource == src::kLogCurrent) {
    // Avoids the division by the gain below.
    if (r.AmpGain == 0) return 0.0f;
    const f32 volts = DacCountsToValue(static_cast<i32>(counts), static_cast<f32>(r.AdcGain),
                                       static_cast<f32>(r.AdcOffset));
    // Each 4 volts stand for a factor of ten in current: 0 V gives 10 / AmpGain and 4 V gives 100
    // / AmpGain.
    return static_cast<f32>(std::pow(10.0, volts / 4.0 + 1.0) / r.AmpGain);
  }
  const f64 span = static_cast<f64>(r.AdcHigh) - r.AdcLow;
  // An empty ADC range has no slope to interpolate along, so the lower data value stands for every
  // count.
  if (span == 0) return r.DataMin;
  // With ADC range -1000 to 1000 and data range 0 to 10, a count of 500 gives 1500 / 2000 * 10 =
  // 7.5.
  return static_cast<f32>(r.DataMin + (static_cast<f64>(counts) - r.AdcLow) / span *
                                          (static_cast<f64>(r.DataMax) - r.DataMin));
}

}  // namespace

bool EraseCITSImage(ImageHeaderType* image, i32 index) {
  CITSHeaderType* set = image ? image->mappingSetData : nullptr;
  // The only image left is refused: a set is emptied by freeing it whole, as SplitCITSImages does.
  if (set == nullptr || index < 0 || index >= set->ImageCount || set->ImageCount < 2) {
    ReportError(kInternalError, "%s", "EraseCITSImage");
    return false;
  }
  // The handle is copied and the plane freed before the records close up, because the move
  // overwrites this record.
  const MemHandleType plane = CITSRecord(set, index)->Plane;
  if (IsMemHandleValid(plane.allocated, plane.block)) FreeImageMem(plane.allocated, plane.block);
  // With 5 images and index 1, three records move down. For the last image this is 0 and nothing
  // moves.
  const i32 after = set->ImageCount - index - 1;
  std::memmove(CITSRecord(set, index), CITSRecord(set, index + 1),
               static_cast<std::size_t>(after) * kCITSRecordBytes);
  set->ImageCount = static_cast<i16>(set->ImageCount - 1);
  // The same image stays current when an earlier one goes (current 3, erase 1 gives 2). Erasing
  // the current image selects the one before it, and 0 stays 0.
  if (set->CurrentImage != 0 && index <= set->CurrentImage) --set->CurrentImage;
  // Keeps the display list on the same images: after erasing index 2, entries 1, 2, 4 become 1, 1,
  // 3.
  for (i16& entry : set->Display.ImageList)
    if (entry >= index) entry = static_cast<i16>(entry - 1);
  // A smaller block that cannot be had leaves the larger one in use.
  if (CITSHeaderType* smaller = ResizeBlock(set, set->ImageCount)) set = smaller;
  return true;
}

// Makes a stand-alone image item from one plane of the current item's set and returns `index`, or
// -1 on failure. On success the new item is current, so a caller that continues with the set must
// make the owner current again.
i32 MakeImageFromCITSImage(i32 index) {
  ImageHeaderType* src = GetCurrentData();
  CITSHeaderType* set = src ? src->mappingSetData : nullptr;
  if (index < 0 || set == nullptr) return -1;
  if (index >= set->ImageCount) {
    ReportError(kInternalError, "%s", "MakeImageFromCITSImage");
    return -1;
  }
  const CITSImageRecordType* r = CITSRecord(set, index);
  ImageHeaderType* im = NewDataItem(src);
  if (im == nullptr) return -1;
  if (CopyImageHeader(im, src, true) != 0) {
    FreeDataItem(im);
    return -1;
  }
  // The result is a plain image and must not share the source's set.
  SetMappingSet(im, nullptr);
  // Only in these two modes is the record's Voltage taken as a bias; otherwise the bias copied
  // from the source stays.
  if (src->mappingMode == acq::kIVCurve || src->mappingMode == acq::kSVCurve)
    im->biasVoltage = r->Voltage;
  im->dataAtRaw0 = r->DataMin;
  im->dataAtRaw65535 = r->DataMax;
  im->source = AdcSource2Channel(r->DataSource);
  im->kind = kKindImage;
  im->adcSourceBit = r->DataSource;
  im->planeSourceBit = r->DataSource;
  im->adcOffsetCode = r->AdcOffset;
  im->adcGainCode = r->AdcGain;
  im->ampGain = static_cast<u16>(r->AmpGain);
  // The signed count keeps its bit pattern in the unsigned field: -100 is stored as 65436, and
  // PlaceImageInCITSDataSet casts it back to -100.
  im->adcRawAtData0 = static_cast<u16>(r->AdcLow);
  im->adcRawAtData65535 = static_cast<u16>(r->AdcHigh);
  // A record without a title leaves the title copied from the source.
  if (r->Title[0] != '\0') std::memcpy(im->title, r->Title, sizeof im->title);
  // The size has to be set before AllocImageData, which gets nothing but the item; the copy at the
  // end fills SizeX x SizeY pixels.
  im->nx = set->SizeX;
  im->ny = set->SizeY;
  im->pixelData = nullptr;
  im->pixelAllocated = 0;
  if (!AllocImageData(im)) {
    FreeDataItem(im);
    return -1;
  }
  StampNow(im, false);
  const char* unit = "";
  const char* letter = AxisLetter(src->mappingMode);
  // The ramp position is written in the unit that goes with the scale: with a scale of 0.001, a
  // Voltage of 0.25 is shown as 250.
  const f64 v = r->Voltage / CITSVoltageScale(src, &unit);
  const i32 decimals = GetDecimalPlaces(v);
  char text[300];
  std::snprintf(text, sizeof text, "SPS Mapping Data at %s %.*f%s", letter, decimals, v, unit);
  std::memset(im->comment[0], 0, sizeof im->comment[0]);
  std::memcpy(im->comment[0], text, std::min(std::strlen(text), sizeof im->comment[0]));
  // The path's own ending gives way to the voltage: a name that does not fit
  // the field is not cut, it keeps the source's path.
  const std::size_t path_length = strnlen(src->path, sizeof src->path);
  // Drops the last four characters, taken as a dot and three letters: "scan.tif" becomes "scan",
  // and then "scan(V=0.5V).tif" for 0.5 V. A path under four characters gives an empty stem.
  const std::string stem(src->path, path_length >= 4 ? path_length - 4 : 0);
  std::snprintf(text, sizeof text, "(%s=%.*f%s).tif", letter, decimals, v, unit);
  const std::string path = stem + text;
  if (path.size() < sizeof im->path) {
    std::memset(im->path, 0, sizeof im->path);
    std::memcpy(im->path, path.c_str(), path.size());
  }
  for (i32 y = 0; y < set->SizeY; ++y)
    std::memcpy(im->pixelData + static_cast<std::size_t>(y) * set->SizeX,
                GetCITSImagePtr(set, index, y), static_cast<std::size_t>(set->SizeX) * 2);
  SetCurrentData(im);
  return index;
}

void CopyCITSImage(i32 index) {
  ImageHeaderType* im = CurrentMappingImage(false);
  if (im == nullptr) return;
  // The redisplay comes while the new image is current; the mapping item is made current again
  // afterwards.
  if (MakeImageFromCITSImage(index) >= 0) RedisplayCurrentImage();
  SetCurrentData(im);
  TracePrintf("Copy SPS Mapping image from '%s'.\n", Title(im).c_str());
}

// Overwrites the set's record nearest in voltage with the image. Gives 1 when placed and 0,
// without a report, when the sizes differ, there are no pixels or the user declines.
i32 PlaceImageInCITSDataSet(const ImageHeaderType* source) {
  ImageHeaderType* im = GetCurrentData();
  CITSHeaderType* set = im ? im->mappingSetData : nullptr;
  if (set == nullptr || source == nullptr || source->pixelData == nullptr ||
      source->nx != set->SizeX || source->ny != set->SizeY)
    return 0;
  const i32 k = GetNearestCITSVoltage(source->biasVoltage, set);
  CITSImageRecordType* r = CITSRecord(set, k);
  // Voltages within 1e-5 count as equal, so rounding in the stored values raises no question; 1.0
  // against 1.1 does.
  if (std::fabs(static_cast<f64>(r->Voltage) - source->biasVoltage) > 1e-5 &&
      !AskOkCancel("Exact voltage not found in data set\nPlace over image with nearest voltage ?  ",
                   true, false))
    return 0;
  r->Voltage = source->biasVoltage;
  r->DataMin = source->dataAtRaw0;
  r->DataMax = source->dataAtRaw65535;
  r->AdcLow = static_cast<i16>(source->adcRawAtData0);
  r->AdcHigh = static_cast<i16>(source->adcRawAtData65535);
  r->DataSource = source->planeSourceBit;
  r->AdcOffset = Clamp16(source->adcOffsetCode);
  r->AdcGain = source->adcGainCode;
  r->AmpGain = source->ampGain;
  // The old title described the plane that is being replaced.
  std::memset(r->Title, 0, sizeof r->Title);
  // The pixels go into the record's existing plane, so its handle stays valid and nothing is
  // allocated.
  CopyPlane(GetCITSImagePtr(set, k, 0), source->pixelData, set->SizeX, set->SizeY);
  RedisplayCurrentImage();
  return 1;
}

i32 ReplaceCITSImage() {
  if (CurrentMappingImage(false) == nullptr) return 0;
  // The host's choice comes after the check, so the user is not asked when there is no set to
  // place into.
  const ImageHeaderType* source = SelectDataItemFromHost(true, kItemsMappingTopography);
  if (source == nullptr) return 0;
  const i32 done = PlaceImageInCITSDataSet(source);
  TracePrintf("%s", "Replace SPS Mapping image.\n");
  return done;
}

i32 InsertCITSImage() {
  ImageHeaderType* im = CurrentMappingImage(false);
  if (im == nullptr) return 0;
  CITSHeaderType* set = im->mappingSetData;
  if (set->ImageCount >= kCITSMaxImages) {
    ReportError(err::kMappingSetFull);
    return 0;
  }
  const ImageHeaderType* source = SelectDataItemFromHost(true, kItemsMappingTopography);
  if (source == nullptr) return 0;
  if (source->nx != set->SizeX || source->ny != set->SizeY || source->pixelData == nullptr) {
    ReportError(err::kPixelCountsDiffer);
    return 0;
  }
  // Kept as an index because the resize below may move the records.
  const i32 k = GetNearestCITSVoltage(source->biasVoltage, set);
  const i32 count = set->ImageCount;
  // The block grows before the plane is allocated. If the plane then fails, ImageCount is still
  // the old one and the extra room is simply not used.
  set = ResizeBlock(set, count + 1);
  if (set == nullptr) return 0;
  MemHandleType plane{};
  if (!AllocateImageMem(static_cast<std::size_t>(set->SizeX) * set->SizeY, 2, &plane)) {
    ReportError(err::kNotEnoughMemory);
    return 0;
  }
  // The new record goes beside its nearest neighbour, which keeps rising voltages rising: in 1, 2,
  // 3 V an image at 2.4 V goes to index 2, one at 1.8 V to index 1.
  const i32 at = source->biasVoltage > CITSRecord(set, k)->Voltage ? k + 1 : k;
  // Both branches mean CurrentImage >= at, so the image that was current stays current after the
  // shift.
  if (at == k + 1 ? set->CurrentImage > k : set->CurrentImage >= k) ++set->CurrentImage;
  if (at < count) {
    std::memmove(CITSRecord(set, at + 1), CITSRecord(set, at),
                 static_cast<std::size_t>(count - at) * kCITSRecordBytes);
  } else {
    // At the end there is nothing to shift, so the new record starts as a copy of the last one. In
    // the middle it starts as a copy of the record it displaces.
    std::memcpy(CITSRecord(set, at), CITSRecord(set, count - 1), kCITSRecordBytes);
  }
  // Count and voltage are set before PlaceImageInCITSDataSet runs, because it looks the record up
  // by voltage. The plane handle is replaced as well, or two records would share one plane.
  set->ImageCount = static_cast<i16>(count + 1);
  CITSRecord(set, at)->Voltage = source->biasVoltage;
  CITSRecord(set, at)->Plane = plane;
  const i32 done = PlaceImageInCITSDataSet(source);
  TracePrintf("%s", "Insert SPS Mapping image.\n");
  return done;
}

void SplitCITSImages() {
  ImageHeaderType* im = CurrentMappingImage(false);
  if (im == nullptr) return;
  const i32 answer = AskYesNoCancel("Keep original SPS Mapping data set ?  ", true, false);
  if (answer == 0) return;
  // An answer of 2 keeps the set, 0 has cancelled above, and any other answer erases each image
  // once it is copied.
  const bool keep = answer == 2;
  StatusPrintf("%s", "Processing - Please wait");
  // Runs from the last image to the first, so erasing one does not shift the indices still to
  // come.
  for (i32 i = im->mappingSetData->ImageCount - 1; i >= 0; --i) {
    // Stops before the erase, so an image leaves the set only after its copy exists.
    if (MakeImageFromCITSImage(i) < 0) break;
    SetCurrentData(im);
    if (keep) continue;
    if (i > 0) {
      (void)EraseCITSImage(im, i);
      continue;
    }
    // The last image goes with the set itself.
    FreeImageCITSDataSet(im);
    // The item left behind is renamed: "map.tif" becomes "map(TOPO).tif". A name too long for the
    // field leaves the path unchanged.
    const std::size_t length = strnlen(im->path, sizeof im->path);
    const std::string path = std::string(im->path, length >= 4 ? length - 4 : 0) + "(TOPO).tif";
    if (path.size() < sizeof im->path) {
      std::memset(im->path, 0, sizeof im->path);
      std::memcpy(im->path, path.c_str(), path.size());
    }
  }
  SetCurrentData(im);
  RedisplayCurrentImage();
  TracePrintf("%s", "Split SPS Mapping images.\n");
  StatusClear();
}

i32 CITSImageOverTopog() {
  ImageHeaderType* im = CurrentMappingImage(true);
  if (im == nullptr) return 0;
  CITSHeaderType* set = im->mappingSetData;
  // The plane is written over the item's own pixels, so both must have the same size.
  if (im->nx != set->SizeX || im->ny != set->SizeY || im->pixelData == nullptr) {
    ReportError(err::kPixelCountsDiffer);
    return 0;
  }
  if (set->CurrentImage < 0 || set->CurrentImage >= set->ImageCount) set->CurrentImage = 0;
  const CITSImageRecordType* r = CITSRecord(set, set->CurrentImage);
  im->biasVoltage = r->Voltage;
  im->dataAtRaw0 = r->DataMin;
  im->dataAtRaw65535 = r->DataMax;
  // The channel is 2 for linear current and 3 for every other source.
  im->source = r->DataSource == src::kLinearCurrent ? 2 : 3;
  im->adcSourceBit = r->DataSource;
  im->adcRawAtData0 = static_cast<u16>(r->AdcLow);
  im->adcRawAtData65535 = static_cast<u16>(r->AdcHigh);
  CopyPlane(im->pixelData, GetCITSImagePtr(set, set->CurrentImage, 0), set->SizeX, set->SizeY);
  TracePrintf("%s", "Insert SPS Mapping image.\n");
  RedisplayCurrentImage();
  return 1;
}

void ExtractCITSTopoImage() {
  ImageHeaderType* src = CurrentMappingImage(false);
  if (src == nullptr) return;
  ImageHeaderType* im = NewDataItem(src);
  if (im == nullptr) return;
  if (CopyImageHeader(im, src, false) != 0) {
    FreeDataItem(im);
    return;
  }
  // The copy is a plain topography image without the set. Unlike in CopyCITSImage, it stays the
  // current item.
  SetMappingSet(im, nullptr);
  im->kind = kKindImage;
  im->pixelData = nullptr;
  im->pixelAllocated = 0;
  if (!AllocImageData(im)) {
    FreeDataItem(im);
    return;
  }
  CopyImageData(im, src);
  SetCurrentData(im);
  RedisplayCurrentImage();
}

void EraseAllCITSImages() {
  ImageHeaderType* im = CurrentMappingImage(false);
  if (im == nullptr || !AskOkCancel("Erase all SPS Mapping images ?  ", false, false)) return;
  FreeImageCITSDataSet(im);
  RedisplayCurrentImage();
  TracePrintf("%s", "Erase all SPS Mapping images.\n");
}

void DuplicateCITSDataSet() {
  ImageHeaderType* src = CurrentMappingImage(false);
  if (src == nullptr) return;
  const CITSHeaderType* set = src->mappingSetData;
  StatusPrintf("%s", "Please wait");
  ImageHeaderType* im = CopyNewHEader(src);
  if (im != nullptr) {
    CopyImageData(im, src);
    // An empty set takes the same way out as a failed allocation: the new item is erased and the
    // source is current again.
    CITSHeaderType* copy = set->ImageCount > 0
                               ? AllocateCITSDataSet(set->ImageCount, set->SizeX, set->SizeY)
                               : nullptr;
    if (copy == nullptr) {
      SetMappingSet(im, nullptr);
      EraseCurrentData(im);
      SetCurrentData(src);
    } else {
      for (i32 i = 0; i < set->ImageCount; ++i) {
        // The copy's records must keep the planes AllocateCITSDataSet gave them, so the stored
        // part of each record is copied and the pixels follow separately.
        std::memcpy(CITSRecord(copy, i), CITSRecord(set, i), kCITSStoredRecordBytes);
        CopyPlane(GetCITSImagePtr(copy, i, 0),
                  GetCITSImagePtr(const_cast<CITSHeaderType*>(set), i, 0), set->SizeX, set->SizeY);
      }
      SetMappingSet(im, copy);
      SetCurrentData(im);
    }
  }
  StatusClear();
}

i32 AverageCITSImagesLimit() {
  ImageHeaderType* im = GetCurrentData();
  if (im == nullptr) {
    ReportError(err::kNoImages);
    return -1;
  }
  if (im->mappingSetData == nullptr) {
    ReportError(err::kNotMappingImage);
    return -1;
  }
  // This is the full image count; AverageCITSImages accepts a group size of at most half of it.
  return im->mappingSetData->ImageCount;
}

// Replaces each group of n neighbouring images by its average. The result goes into the group's
// first image and the others are erased at the end: 7 images with n = 3 leave averages of 0-2 and
// 3-5 and the untouched image 6.
void AverageCITSImages(i32 n) {
  ImageHeaderType* im = GetCurrentData();
  if (AverageCITSImagesLimit() < 0) return;
  CITSHeaderType* set = im->mappingSetData;
  const i32 count = set->ImageCount;
  // A group needs two images and the set must hold two full groups: 7 images allow n = 2 or 3.
  if (n < 2 || n > count / 2) {
    ReportError(err::kInvalidDataEntry);
    return;
  }
  const std::size_t pixels = static_cast<std::size_t>(set->SizeX) * set->SizeY;
  for (i32 k = 0; k + 1 < count; k += n) {
    HostShowProgress("Processing - Please wait", k * 100 / count);
    // The last group may be shorter: 8 images with n = 3 end with a group of 2. A single leftover
    // image ends the loop.
    const i32 g = std::min(n, count - k);
    // The weights and offsets are the group's signed ADC counts, so a
    // calibration below zero counts as it is stored (no wrap).
    i64 offset = 0;
    std::vector<i64> weight(static_cast<std::size_t>(g));
    for (i32 j = 0; j < g; ++j) {
      const CITSImageRecordType* r = CITSRecord(set, k + j);
      weight[j] = static_cast<i64>(r->AdcHigh) - r->AdcLow;
      offset += r->AdcLow;
    }
    offset /= g;
    std::vector<i64> sums(pixels);
    i64 lo = INT64_MAX, hi = INT64_MIN;
    for (std::size_t p = 0; p < pixels; ++p) {
      i64 sum = 0;
      // Turns each pixel into counts above its own AdcLow, so images with different ranges can be
      // added. For ranges -100 to 900 and 0 to 2000, full-scale pixels give 1000 + 2000, half of
      // that is 1500, and the offset -50 makes 1450.
      for (i32 j = 0; j < g; ++j) sum += GetCITSImagePtr(set, k + j, 0)[p] * weight[j] / 65535;
      sums[p] = sum / g + offset;
      lo = std::min(lo, sums[p]);
      hi = std::max(hi, sums[p]);
    }
    // The first plane is also an input of the group, so it is written only after all sums are
    // known. They are stretched over 0 to 65535: with lo 100 and hi 300, 150 becomes 16383. A flat
    // group becomes 0.
    u16* first = GetCITSImagePtr(set, k, 0);
    for (std::size_t p = 0; p < pixels; ++p)
      first[p] = hi > lo ? static_cast<u16>((sums[p] - lo) * 65535 / (hi - lo)) : 0;
    CITSImageRecordType* r = CITSRecord(set, k);
    // A copy, because CountsToPhysical needs the old ADC and data ranges while the record is being
    // overwritten.
    const CITSImageRecordType calibration = *r;
    f64 voltage = 0;
    for (i32 j = 0; j < g; ++j) voltage += CITSRecord(set, k + j)->Voltage;
    // The group's record takes the mean ramp position: 1.0 and 1.5 give 1.25.
    r->Voltage = static_cast<f32>(voltage / g);
    r->AdcLow = Clamp16(static_cast<i32>(lo));
    r->AdcHigh = Clamp16(static_cast<i32>(hi));
    r->DataMin = CountsToPhysical(calibration, lo);
    r->DataMax = CountsToPhysical(calibration, hi);
  }
  // Each erase moves the set's block: its count is read from the item anew.
  for (i32 k = 0; k < im->mappingSetData->ImageCount; ++k)
    for (i32 e = 0; e < n - 1 && k + 1 < im->mappingSetData->ImageCount; ++e)
      (void)EraseCITSImage(im, k + 1);
  TracePrintf("Average over %d SPS Mapping images.\n", static_cast<int>(n));
  // Group sizes 2, 4, 8, 16 and 32 have history codes of their own; other sizes share 116.
  const u8 code = n == 2 ? 104 : n == 4 ? 105 : n == 8 ? 106 : n == 16 ? 107 : n == 32 ? 108 : 116;
  AddImProc2List(im, code);
  HostCloseProgress();
  RedisplayCurrentImage();
}

void CITSTitle() {
  ImageHeaderType* im = CurrentMappingImage(false);
  if (im == nullptr) return;
  CITSHeaderType* set = im->mappingSetData;
  if (set->CurrentImage < 0 || set->CurrentImage >= set->ImageCount) {
    ReportError(kInternalError, "%s", "CITSTitle");
    return;
  }
  CITSImageRecordType* r = CITSRecord(set, set->CurrentImage);
  char text[41] = {};
  std::memcpy(text, r->Title, sizeof r->Title - 1);
  // A cancelled prompt leaves the title as it was.
  if (HostPromptText("Enter title :", "", text, sizeof r->Title - 1, nullptr) == 0) return;
  std::size_t n = strnlen(text, sizeof r->Title - 1);
  while (n > 0 && text[n - 1] == ' ') --n;
  // Clearing the whole field removes the tail of a longer old title; an empty or blank entry
  // therefore deletes the title.
  std::memset(r->Title, 0, sizeof r->Title);
  std::memcpy(r->Title, text, n);
}

void SelectPreviousCITSImage() {
  ImageHeaderType* im = CurrentMappingImage(true);
  if (im == nullptr) return;
  CITSHeaderType* set = im->mappingSetData;
  set->CurrentImage = static_cast<i16>(set->CurrentImage - 1);
  // Stepping back from image 0 wraps to the last one, and so does an index that was out of range.
  // The set has at least one image here.
  if (set->CurrentImage < 0 || set->CurrentImage >= set->ImageCount)
    set->CurrentImage = static_cast<i16>(set->ImageCount - 1);
  TracePrintf("%s", "Previous SPS Mapping Image.\n");
}

void SelectNextCITSImage() {
  ImageHeaderType* im = CurrentMappingImage(true);
  if (im == nullptr) return;
  CITSHeaderType* set = im->mappingSetData;
  set->CurrentImage = static_cast<i16>(set->CurrentImage + 1);
  // With 5 images, stepping on from index 4 gives 5 and wraps to 0.
  if (set->CurrentImage < 0 || set->CurrentImage >= set->ImageCount) set->CurrentImage = 0;
  TracePrintf("%s", "Next SPS Mapping Image.\n");
}

// The index is stepped first, since the display draws whatever CurrentImage names.
void PreviousCITSImage() {
  SelectPreviousCITSImage();
  DisplayCurrentCITSImage();
}

void NextCITSImage() {
  SelectNextCITSImage();
  DisplayCurrentCITSImage();
}

// The host's entry points to the spectroscopy-mapping sets: thin exports
// that trace and run one mapping operation on the current item, and those
// that convert the montage parameters, describe the set's images or hold
// the extraction parameters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "display/image_layout.h"
#include "display/mapping_montage.h"
#include "display/mode_texts.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/prompts.h"
#include "proc/interface/settings_blocks.h"
#include "proc/spectra/cross_section.h"
#include "proc/spectra/mapping_display.h"
#include "proc/spectra/mapping_edit.h"
#include "proc/spectra/mapping_extraction.h"
#include "proc/spectra/mapping_replay.h"
#include "proc/spectra/mapping_skpm.h"
#include "vorlan/proclib_mapping.h"
#include "vorlan/proclib_scroll_bars.h"

using vorlan::proc::TraceExport;

namespace {

// Modes for ap_SetCITSMode: dl_CITSEdit passes 1, while dl_CITSSelect and dl_pb_CITSDispParamSetV
// pass 3.
constexpr i32 kCITSModeEdit = 1, kCITSModeSelect = 3;

// The current item's set, or null (nothing reported).
CITSHeaderType* CurrentSet() {
  // The item's type is not checked here, unlike in CurrentImageSetOrReport. Null covers both no
  // current item and an item without a set.
  const ImageHeaderType* im = GetCurrentData();
  return im != nullptr ? im->mappingSetData : nullptr;
}

// The current image's set, or null after the internal error naming `who`.
CITSHeaderType* CurrentImageSetOrReport(const char* who) {
  const ImageHeaderType* im = GetCurrentData();
  // No item, an item that is not an image and an image without a set all end in the same report,
  // so callers only have to test for null.
  if (im != nullptr && CheckHeaderIsImageType(im) && im->mappingSetData != nullptr)
    return im->mappingSetData;
  ReportError(kInternalError, "%s", who);
  return nullptr;
}

// Gives 0 without a current item, which cannot be told from an item whose mode is 0. The two
// callers therefore test GetCurrentData() as well.
u32 MappingMode() {
  const ImageHeaderType* im = GetCurrentData();
  return im != nullptr ? im->mappingMode : 0;
}

}  // namespace

void dl_pb_CITSNext() {
  // While the library is not ready the call returns before it traces or touches an item. The other
  // exports here open the same way, and those with a return value then give 0 or 4.
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_CITSNext            ");
  NextCITSImage();
}

void dl_pb_CITSPrevious() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_CITSPrevious        ");
  PreviousCITSImage();
}

void dl_pb_CITSSetCurrent(std::int16_t n) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_CITSSetCurrent      ");
  // The host counts images from 1 and the set from 0, so n = 3 makes CurrentImage 2. Without a set
  // nothing is stored, but the display call still follows.
  if (CITSHeaderType* set = CurrentSet()) set->CurrentImage = static_cast<i16>(n - 1);
  DisplayCurrentCITSImage();
}

void dl_pb_CITSCloseCurrent(std::int16_t n) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_CITSCloseCurrent    ");
  CITSHeaderType* set = CurrentSet();
  const i32 index = n - 1;
  // With 5 images, n = 5 is index 4 and the last one accepted; n = 0 or n = 6 returns without a
  // report.
  if (set == nullptr || index < 0 || index >= set->ImageCount) return;
  // Read before the erase, because afterwards the index can no longer be relied on to name this
  // image's record.
  const f64 voltage = CITSRecord(set, index)->Voltage;
  (void)EraseCITSImage(GetCurrentData(), index);
  TracePrintf("Erase CITS image at %.3f.\n", voltage);
}

void dl_pb_CITSEditTitle(std::int16_t n) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_CITSEditTitle       ");
  CITSHeaderType* set = CurrentSet();
  if (set == nullptr) return;
  // CITSTitle takes no index, so the wanted image is made current for the length of the call and
  // the former one is put back afterwards.
  const i16 saved = set->CurrentImage;
  set->CurrentImage = static_cast<i16>(n - 1);
  CITSTitle();
  set->CurrentImage = saved;
}

void dl_pb_CITSCopyImage(std::int16_t n) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_CITSCopyImage       ");
  if (CurrentSet() != nullptr) CopyCITSImage(n - 1);
}

void dl_CITSReplaceImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSReplaceImage       ");
  (void)ReplaceCITSImage();
}

void dl_CITSInsertImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSInsertImage        ");
  (void)InsertCITSImage();
}

void dl_CITSSplitImages() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSSplitImages        ");
  SplitCITSImages();
}

void dl_CITSImageOverTopog() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSImageOverTopog     ");
  (void)CITSImageOverTopog();
}

void dl_CITSExtractTopoImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSExtractTopoImage        ");
  ExtractCITSTopoImage();
}

void dl_CITSDuplicateDataSet() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSDuplicateDataSet   ");
  DuplicateCITSDataSet();
}

void dl_CITSAverageImages() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSAverageImages      ");
  // A negative limit ends the operation before the user is asked anything.
  const i32 images = AverageCITSImagesLimit();
  if (images < 0) return;
  char prompt[40];
  // The upper bound is half the limit, rounded down: 9 images give "No to average (2-4) ". Even
  // the largest i32 fits in the 40 characters.
  std::snprintf(prompt, sizeof prompt, "No to average (2-%d) ", images / 2);
  i32 n = 0;
  // A zero return from the prompt leaves the set as it is.
  if (PromptNumber(2, prompt, "", &n, 4) == 0) return;
  AverageCITSImages(n);
}

void dl_CITSDisplayXxY(std::int16_t n) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSDisplayXxY       ");
  CITSDisplayXxY(n);
}

void dl_CITSRapidReplay() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSRapidReplay        ");
  // A null block means there is nothing to replay, and no slider is made. The block is read-only
  // here while ap_CreateSlider takes a writable one, so the host is handed a local copy and the
  // library's own block stays unchanged.
  if (const SliderBlock* block = CITSRapidReplay()) {
    SliderBlock copy = *block;
    ap_CreateSlider(&copy, kReplaySliderId);
  }
}

void dl_CITSSelect() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSSelect             ");
  ap_SetCITSMode(kCITSModeSelect);
}

void dl_CITSEdit() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSEdit               ");
  ap_SetCITSMode(kCITSModeEdit);
}

void dl_pb_CITSDisplay() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_CITSDisplay       ");
  // The clear has to come before the redraw, or it would wipe what was just drawn.
  ClearDisplayWindow();
  DisplayCurrentData();
}

// Puts an image picked in the host into montage tile n. The select mode leaves the pick in
// CurrentImage, that index is copied into the tile, and the image that was current before is
// restored.
void dl_pb_CITSDispParamSetV(std::int16_t n) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_CITSDispParamSetV ");
  i32 slot = n - 1;
  // Only the first 16 of the 64 list entries can be set this way. A number outside 1 to 16 is
  // reported and the pick then goes to the first tile: n = 17 gives slot 16, which becomes 0.
  if (slot < 0 || slot > 15) {
    ReportError(kInternalError, "%s", "dl_pb_CITSDispParamSetV");
    slot = 0;
  }
  // This test also guarantees that CurrentSet() on the next line is not null.
  if (CurrentImageSetOrReport("dl_pb_CITSDispParamSetV") == nullptr) return;
  const i16 saved = CurrentSet()->CurrentImage;
  ap_SetCITSMode(kCITSModeSelect);
  // The host's pick may have changed the item: the set is looked up again.
  CITSHeaderType* set = CurrentSet();
  if (set == nullptr) return;
  set->Display.ImageList[slot] = set->CurrentImage;
  set->CurrentImage = saved;
}

void dl_GetCITSDispParam(wint_CITSDispParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_GetCITSDispParam     ");
  if (record == nullptr) return;
  record->source = 1;
  const CITSHeaderType* set = CurrentImageSetOrReport("dl_GetCITSDispParam");
  // Without a set the failure has been reported, but the record is still filled, from the default
  // parameters.
  const CITSDisplayParamType& d = set != nullptr ? set->Display : DefaultCITSDisplayParam;
  record->differenceMode = d.DifferenceMode;
  record->topographyFirst = d.Flags & 1;
  // Bit 1 switches the labels on and bit 2 chooses their kind: Flags 6 gives 1, Flags 2 gives 2,
  // and without bit 1 the result is 0 whatever bit 2 says.
  record->labels = !(d.Flags & 2) ? 0 : (d.Flags & 4) ? 1 : 2;
  // The record's count is unsigned, so a negative Count is raised to 0 first; -1 would otherwise
  // turn into 4294967295.
  record->count = static_cast<std::uint32_t>(std::max<i16>(d.Count, 0));
  record->montageMode = d.MontageMode;
  for (int i = 0; i < 64; ++i) {
    // The record carries voltages, not indices. An entry outside the set's images gives 0.0, as do
    // all 64 when there is no set.
    const i16 entry = d.ImageList[i];
    record->voltages[i] = set != nullptr && entry >= 0 && entry < set->ImageCount
                              ? CITSRecord(set, entry)->Voltage
                              : 0.0f;
  }
}

void dl_SetCITSDispParam(wint_CITSDispParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SetCITSDispParam     ");
  if (record == nullptr) return;
  const CITSHeaderType* set = CurrentImageSetOrReport("dl_SetCITSDispParam");
  // The reference binds to the set's own parameters or to the shared default, so the assignments
  // below change that one in place.
  CITSDisplayParamType& d = set != nullptr ? CurrentSet()->Display : DefaultCITSDisplayParam;
  // Limited before the narrowing, since 256 cast to u8 would become 0.
  d.DifferenceMode = static_cast<u8>(std::min<std::uint32_t>(record->differenceMode, 255));
  // Only the three low bits are rebuilt, as the reverse of dl_GetCITSDispParam, and the others are
  // kept. Flags 0x0F with topographyFirst 0 and labels 2 becomes 0x08, then 0x0A.
  u16 flags = static_cast<u16>(d.Flags & ~7u);
  if (record->topographyFirst & 1) flags |= 1;
  if (record->labels != 0) flags |= 2;
  if (record->labels == 1) flags |= 4;
  d.Flags = flags;
  // Without a set the default keeps at most the 64 tiles of a list.
  const i32 limit = set != nullptr ? set->ImageCount : 64;
  // Compared as unsigned, so that a huge count also ends at the limit: 100 tiles for a set of 20
  // images are stored as 20.
  d.Count = static_cast<i16>(std::min<std::uint32_t>(record->count, static_cast<u32>(limit)));
  d.MontageMode = static_cast<u8>(record->montageMode & 0xFF);
  // Each voltage is turned back into an image index. An entry that the getter gave as 0.0
  // therefore comes back as the image that GetNearestCITSVoltage picks for 0.0. Without a set
  // every entry becomes 0.
  for (int i = 0; i < 64; ++i)
    d.ImageList[i] =
        static_cast<i16>(set != nullptr ? GetNearestCITSVoltage(record->voltages[i], set) : 0);
}

std::int16_t dl_GetCITSCurrentImageVoltages(double* out) {
  if (!vorlan::proc::LibraryReady()) return 0;
  TraceExport("dl_GetCITSCurrentImageVoltages");
  const CITSHeaderType* set = CurrentSet();
  if (set == nullptr || out == nullptr) return 0;
  // No size comes with the array, so the caller must provide room for ImageCount doubles.
  for (i32 i = 0; i < set->ImageCount; ++i) out[i] = CITSRecord(set, i)->Voltage;
  return set->ImageCount;
}

// Returns 1 when image n is the set's current one, 2 when it is another image of the set, and 4
// when there is no description. Of the refusals only a missing item is reported.
std::int16_t dl_CITSGetDesc(std::int16_t n, HostString* text) {
  if (!vorlan::proc::LibraryReady()) return 4;
  TraceExport("dl_CITSGetDesc", 0);
  const ImageHeaderType* im = GetCurrentData();
  if (im == nullptr) {
    ReportError(err::kNoImages);
    return 4;
  }
  const CITSHeaderType* set = im->mappingSetData;
  const i32 index = n - 1;
  if (!CheckHeaderIsImageType(im) || set == nullptr || index < 0 || index >= set->ImageCount)
    return 4;
  const char* unit = "";
  // The scale call also sets the unit, so value and unit belong together; with a scale of 0.001 a
  // Voltage of 0.25 is shown as 250.
  const f64 v = CITSRecord(set, index)->Voltage / CITSVoltageScale(im, &unit);
  char desc[96];
  std::snprintf(desc, sizeof desc, "%d: %.*f %s", static_cast<int>(n), GetDecimalPlaces(v), v,
                unit);
  // The text may be null; the caller then gets only the return code.
  if (text != nullptr) text->Assign(desc);
  return index == set->CurrentImage ? 1 : 2;
}

std::int16_t dl_IsFCMappingData() {
  if (!vorlan::proc::LibraryReady()) return 0;
  const u32 mode = MappingMode();
  // Two acquisition modes count as force-curve mapping here, whereas dl_IsFVMappingData accepts a
  // single one.
  return GetCurrentData() != nullptr && (mode == acq::kForceCurve || mode == acq::kLmc) ? 1 : 0;
}

std::int16_t dl_IsFVMappingData() {
  if (!vorlan::proc::LibraryReady()) return 0;
  return GetCurrentData() != nullptr && MappingMode() == acq::kFVCurve ? 1 : 0;
}

void dl_pb_CITSExtractSelect(std::int16_t shape) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_CITSExtractSelect");
  CITSExtractSelect(shape);
}

void dl_GetCITSExtractSpecParam(wint_CITSExtractSpecParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_GetCITSExtractSpecParam");
  if (record == nullptr) return;
  *record = CITSExtractSpecParam();
  // These two fields are set afresh on each call, over whatever the stored record held.
  record->bilevel = ImageIsBilevel(GetCurrentData()) ? 1 : 2;
  record->enabled4 = 1;
}

void dl_SetCITSExtractSpecParam(wint_CITSExtractSpecParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SetCITSExtractSpecParam");
  // The accessor returns a reference, so this replaces the whole stored record. The getter
  // overwrites bilevel and enabled4 anyway.
  if (record != nullptr) CITSExtractSpecParam() = *record;
}

void dl_Display_CITSExtractSpectrum() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_Display_CITSExtractSpectrum");
  // A kept spectrum becomes the current item before drawing; without one the item that is already
  // current is drawn again.
  if (ImageHeaderType* kept = KeptCITSSpectrum()) SetCurrentData(kept);
  DisplayCurrentData();
}

void dl_Clear_CITSExtractSpectrum() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_Clear_CITSExtractSpectrum");
  ForgetKeptCITSSpectrum();
}

void dl_GetExtractSpectraToFilesParam(wint_ExtractSpectraToFilesType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_GetExtractSpectraToFilesParam");
  if (record != nullptr) *record = ExtractSpectraToFilesParam();
}

void dl_SetExtractSpectraToFilesParam(wint_ExtractSpectraToFilesType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SetExtractSpectraToFilesParam");
  if (record != nullptr) ExtractSpectraToFilesParam() = *record;
}

void dl_pb_ExtractSpectraToFiles() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_ExtractSpectraToFiles");
  ExtractSpectraToFiles();
}

void dl_CITSExtractSKPM() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSExtractSKPM");
  CITSExtractSKPM();
}

void dl_CITSExtractVFM() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CITSExtractVFM");
  CITSExtractVFM();
}

void dl_CrossSectionDisplay_X() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CrossSectionDisplay_X");
  // The flag selects the direction, true here and false in dl_CrossSectionDisplay_Y, and each
  // direction has its own slider id. The host gets a copy of the block, as in dl_CITSRapidReplay.
  if (const SliderBlock* block = CrossSectionSlider(true)) {
    SliderBlock copy = *block;
    ap_CreateSlider(&copy, kCrossSectionSliderX);
  }
}

void dl_CrossSectionDisplay_Y() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CrossSectionDisplay_Y");
  if (const SliderBlock* block = CrossSectionSlider(false)) {
    SliderBlock copy = *block;
    ap_CreateSlider(&copy, kCrossSectionSliderY);
  }
}

void dl_CrossSectionDisplay_AB() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CrossSectionDisplay_AB");
  // Unlike the X and Y sections this hands back no slider block, so no slider is requested here.
  CrossSectionDisplayAB();
}

/*
 * Gives a group of selected images one common Z scale, or shows the dialog's current row
 * full-window. The first selected image decides the path for the whole group: topography asks for
 * one height and keeps each image's own range at hand, while other sources ask for a maximum and a
 * minimum. Both paths work out the proposed values before any image is changed, then rescale, log
 * and redraw the images one by one. Leaving the prompt changes nothing.
 */
#include "proc/interface/z_scale_dialog.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/messages.h"
#include "base/physical_values.h"
#include "display/full_view.h"
#include "display/image_layout.h"
#include "proc/imaging/operation_frame.h"
#include "proc/imaging/z_scale.h"
#include "proc/interface/ap_wrappers.h"

namespace {

constexpr u8 kCodeZScale = 102;
constexpr u16 kPromptWidth = 40;
constexpr const char* kTitle = "Max Z value";

// Caps the host's count at the size of the row arrays, so the loops over rows cannot run past
// them.
u32 Rows(const wint_SelectItemCol& list) { return std::min<u32>(list.count, u32(kSelectItemRows)); }

// The selected rows' images, in row order.
std::vector<ImageHeaderType*> SelectedImages(const wint_SelectItemCol& list) {
  std::vector<ImageHeaderType*> images;
  for (u32 row = 0; row < Rows(list); ++row) {
    // Rows that are not selected, whose item no longer exists, or that hold no image with pixels
    // are skipped without a message, so the result can be shorter than the selection or empty.
    if (list.selected[row] == 0) continue;
    ImageHeaderType* item = GetDataItemFromId(list.item[row]);
    if (item != nullptr && CheckHeaderIsImageType(item) && item->pixelData != nullptr)
      images.push_back(item);
  }
  return images;
}

// Runs after the pixels or scale have changed, so that the processing list names the step and the
// window shows the new state.
void Finish(ImageHeaderType* item) {
  AddImProc2List(item, kCodeZScale);
  (void)DisplayImageInWindow(item, 0, 1);
}

// The captions of the two-value prompt by the data source, a calibrated
// quantity in its calibrated unit.
struct Captions {
  const char* max;
  const char* min;
};
// Force, friction and amplitude get a physical unit only while their calibration switch is on.
// With it off they leave the switch statement and share the volt captions with unknown sources.
Captions CaptionsFor(const ImageHeaderType* item) {
  const wint_SPMCalType& c = ConversionCalibration();
  switch (i32(item->source)) {
    case srcid::kLinearCurrent:
    case srcid::kLogCurrent: return {"Fixed max value [nA]:", "Fixed min value [nA]:"};
    case srcid::kForce:
    case srcid::kCalcAdhesiveForce:
      if (c.forceSwitch != 0) return {"Fixed max value [nN]:", "Fixed min value [nN]:"};
      break;
    case srcid::kFrictionForce:
    case srcid::kFfmFriction:
      if (c.frictionSwitch != 0) return {"Fixed max value [uN]:", "Fixed min value [uN]:"};
      break;
    case srcid::kPhase: return {"Fixed max value [deg]:", "Fixed min value [deg]:"};
    case srcid::kAmplitude:
      if (c.amplitudeSwitch != 0) return {"Fixed max value [nN]:", "Fixed min value [nN]:"};
      break;
    case srcid::kThreshold: return {"Fixed max value [nm]:", "Fixed min value [nm]:"};
    case srcid::kElasticModulus: return {"Fixed max value [Pa]:", "Fixed min value [Pa]:"};
    default: break;
  }
  return {"Fixed max value [V]:", "Fixed min value [V]:"};
}

void FixHeights(const std::vector<ImageHeaderType*>& images) {
  std::vector<f64> ranges;
  f64 rMax = 0, vLow = 0, vHigh = 0;
  for (ImageHeaderType* item : images) {
    const f32 lo = ValueOfRaw0(item), hi = ValueOfRaw65535(item);
    const f64 r = std::fabs(lo - hi);
    ranges.push_back(r);
    // The limits are taken from the image with the widest range, and the first one wins a tie.
    // Ranges of 5, 12 and 8 propose 12 together with the second image's low and high.
    if (r > rMax) rMax = r, vLow = lo, vHigh = hi;
  }
  // Written as a negated test so that a group of flat images stops here, before a range of zero
  // can be offered or used.
  if (!(rMax > 0)) return;
  f64 z = rMax;
  if (ap_InputDouble(rMax, "Fixed value [nm]:", kTitle, &z, kPromptWidth) == 0) return;
  // A height of 0 or less (or no number) has no scale to show.
  if (!(z > 0) || !std::isfinite(z)) {
    ReportError(err::kInvalidDataEntry);
    return;
  }
  // An entry with the same whole part as the proposal counts as the proposal: with 12.7 offered,
  // 12 or 12.3 becomes 12.7 again.
  if (std::trunc(z) == std::trunc(rMax)) z = rMax;
  for (std::size_t i = 0; i < images.size(); ++i) {
    // ranges runs parallel to images and was filled before the first rescale, so each call gets
    // the range its image had at the start.
    RescaleHeights(images[i], ranges[i], z, vLow, vHigh, rMax);
    Finish(images[i]);
    TracePrintf("Set Z Scale of '%s' to %.2f\n", ItemTitle(images[i]).c_str(), z);
  }
}

void FixValues(const std::vector<ImageHeaderType*>& images) {
  // The infinities give way to the first image's values. The proposal then spans all images: 1 to
  // 4 and 2 to 7 offer a maximum of 7 and a minimum of 1.
  f64 max = -HUGE_VAL, min = HUGE_VAL;
  for (const ImageHeaderType* item : images) {
    max = std::max<f64>(max, ValueOfRaw65535(item));
    min = std::min<f64>(min, ValueOfRaw0(item));
  }
  const ImageHeaderType* last = images.back();
  if (ValueOfRaw65535(last) == ValueOfRaw0(last)) return;
  const Captions captions = CaptionsFor(images.front());
  if (ap_InputTwoDoubles(max, min, captions.max, captions.min, kTitle, &max, &min, kPromptWidth) ==
      0)
    return;
  // Equal or non-finite limits leave no range to scale to, so the images stay untouched and no
  // error is reported.
  if (!std::isfinite(max) || !std::isfinite(min) || !(std::fabs(max - min) > 0)) return;
  // Limits entered the wrong way round still mean the range between them.
  if (max < min) std::swap(max, min);
  for (ImageHeaderType* item : images) {
    RescaleValues(item, max, min);
    Finish(item);
    TracePrintf("Set Z Scale of '%s' to Zhi %.2f, Zlo %2f\n", ItemTitle(item).c_str(), max, min);
  }
}

void ShowCurrentRow(const wint_SelectItemCol& list) {
  const u32 rows = Rows(list);
  if (rows == 0) return;
  // The host's index may be negative or beyond the list; -1 becomes row 0. The test for zero rows
  // has to come first, since clamp needs an upper bound that is not below the lower one.
  const i32 row = std::clamp(list.selectionIndex, 0, i32(rows) - 1);
  ImageHeaderType* item = GetDataItemFromId(list.item[row]);
  if (item == nullptr) return;
  SetCurrentData(item);
  (void)FullDisplay(1);
}

}  // namespace

void FixImageZScale(const wint_SelectItemCol* list, i16 mode, i16 apply) {
  if (mode != 0 || list == nullptr) return;
  if (GetCurrentData() == nullptr) {
    ReportError(err::kNoImages);
    return;
  }
  if (apply == 0) {
    ShowCurrentRow(*list);
    return;
  }
  const std::vector<ImageHeaderType*> images = SelectedImages(*list);
  // Both paths read the first image and FixValues also the last, so an empty selection must end
  // here.
  if (images.empty()) return;
  if (i32(images.front()->source) == srcid::kTopography)
    FixHeights(images);
  else
    FixValues(images);
}

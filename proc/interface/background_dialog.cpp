/*
 * Runs the background subtraction dialog: it previews the source image in one window and the
 * corrected result in another, then makes a new image item on request. Initialise sets up scratch
 * images and saves the display state, SetParam stores settings, UpdateDisplay and Compute redraw
 * the two windows, and Apply restores everything and optionally creates the item. Preview and
 * final item share Run, which picks the subtractor by method. The windows, saved colour table and
 * scratch images are session state, so each successful Initialise needs an Apply before the next
 * one.
 */
#include "proc/interface/background_dialog.h"

#include <algorithm>
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_header.h"
#include "base/image_levelling.h"
#include "base/item_services.h"
#include "base/item_view.h"
#include "base/memory.h"
#include "base/messages.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "proc/imaging/fits.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/mesh_overlay.h"
#include "proc/levelling/background_kernels.h"

// The single dialog instance; its session fields allow one open dialog at a time.
CSubtBack SubtBack;

namespace {

constexpr i32 kMaxDegreeXY = kMaxSurfaceDegree;
constexpr i32 kMaxLineDegree = 29;
constexpr i32 kMaxTilt = 65535;
// Both ends of the grey ramp in the colour table; UpdateDisplay overwrites these two entries with
// marker colours.
constexpr int kGreyFirst = 35;
constexpr int kGreyLast = 162;

// Each side is widened before multiplying, so the product is not formed in a narrower type.
std::size_t Pixels(const ImageHeaderType* im) { return std::size_t(im->nx) * std::size_t(im->ny); }

void Clamp16(i16* v, i32 low, i32 high) { *v = static_cast<i16>(std::clamp<i32>(*v, low, high)); }

}  // namespace

CSubtBack::CSubtBack() : param_(DefaultSubtBckgrndParam()) {}

// The region counts only for a surface of degree 1 or 2 in at least one direction and at most 2 in
// both: 2 by 1 uses it, while 0 by 0 and 3 by 0 ignore it.
bool CSubtBack::RegionWanted() const {
  return param_.UseRegion && (param_.DegreeX != 0 || param_.DegreeY != 0) && param_.DegreeX <= 2 &&
         param_.DegreeY <= 2;
}

void CSubtBack::SelectWindow(i32 window) { SelectHostWindow(window); }

// Also cleans up after a partly failed Initialise. The pointers are cleared because Initialise
// refuses to start while one of them is still set.
void CSubtBack::FreeAll() {
  FreeTempHeader(preview_);
  FreeTempHeader(result_);
  FreeTempHeader(background_);
  efree(work_);
  preview_ = result_ = background_ = nullptr;
  work_ = nullptr;
}

// Returns 0 when the dialog is open and 1 when it could not start.
i32 CSubtBack::Initialise(ImageHeaderType* item) {
  // An idle dialog has null pointers, window numbers of -1 and a saved display size of 0xFFFF.
  // Anything else means that a session is still open, and starting over would lose its buffers and
  // saved display state.
  if (!item || overlay_ || source_ || preview_ || result_ || background_ || work_ ||
      resultWindow_ != -1 || sourceWindow_ != -1 || savedDisplaySize_ != 0xFFFF) {
    ReportError(kInternalError, "CSubtBack Initialise %d %d %d %d. Ptrs %p %p %p %p %p %p",
                overlay_, resultWindow_, sourceWindow_, savedDisplaySize_, static_cast<void*>(item),
                static_cast<void*>(source_), static_cast<void*>(preview_),
                static_cast<void*>(result_), static_cast<void*>(background_), work_);
    return 1;
  }
  if (item->kind != kKindImage || !item->pixelData || item->nx <= 0 || item->ny <= 0) {
    ReportError(err::kWrongImageType);
    return 1;
  }
  // Eight bytes for each pixel, room for one double: a 512 by 512 image needs 2097152 bytes.
  work_ = emalloc(Pixels(item) * 8);
  // Each allocation is tried only if the one before succeeded, so testing background_ alone covers
  // all four.
  preview_ = work_ ? NewTempHeader(item) : nullptr;
  result_ = preview_ ? NewTempHeader(item) : nullptr;
  background_ = result_ ? NewTempHeader(item) : nullptr;
  if (background_) {
    // The fits write 32-bit or double values into the background's memory
    // before packing them into pixels from the front.
    MemHandleType wide{};
    FreeItemData(background_);
    // Cleared before the new allocation, so that if it fails FreeTempHeader does not meet the
    // block just released.
    background_->pixelAllocated = 0;
    background_->pixelData = nullptr;
    if (AllocateImageMem(Pixels(item), 8, &wide)) {
      background_->pixelAllocated = wide.allocated;
      background_->pixelData = static_cast<u16*>(wide.block);
    } else {
      FreeTempHeader(background_);
      background_ = nullptr;
    }
  }
  if (!background_) {
    FreeAll();
    return 1;
  }
  source_ = item;
  // The id is kept beside the pointer so that SourceListed can tell later whether the item still
  // exists.
  sourceId_ = item->itemId;
  // An identity table, so the preview's marker values are not remapped by the source's own table.
  for (int n = 0; n < 256; ++n) preview_->lut[n] = static_cast<u8>(n);
  std::memcpy(preview_->pixelData, item->pixelData, Pixels(item) * sizeof(u16));

  std::memset(savedLut_, 0, sizeof savedLut_);
  std::memset(previewLut_, 0, sizeof previewLut_);
  // Saved before UpdateDisplay changes the table; Compute and Apply put this copy back.
  CheckBoardStatus(
      GetOutputLUT(static_cast<i16>(ColourTableNo), savedLut_[0], savedLut_[1], savedLut_[2]));

  sourceWindow_ = CurrentVFS() ? CurrentVFS()->number : -1;
  ap_SetVFSMode(1);
  ap_OpenVFS("Subtract Background (normalised)");
  ap_SetVFSMode(1);
  resultWindow_ = CurrentVFS() ? CurrentVFS()->number : -1;
  // If opening the window did not change the current frame store, both numbers are equal and the
  // source window is not cleared.
  if (resultWindow_ != sourceWindow_) ClearDisplayWindow();

  SelectWindow(sourceWindow_);
  // Mode and options are read with the source window selected and before they are changed, because
  // Apply restores them there.
  savedDisplaySize_ = static_cast<u16>(GetDisplayMode());
  savedDisplayOptions_ = static_cast<u16>(GetDisplayOptions());
  SetDisplayMode(512);
  SetDisplayOptions(0);
  DisplayImageInWindow(preview_, 0, 0);
  RemoveFSContents(preview_);
  resultAloneShown_ = false;

  UpdateDisplay();
  Compute();
  return 0;
}

// Returns 0 for an unchanged record, 2 for a change and 3 when the change touches the method, the
// range or its switch. The comparison uses the record as given, before limiting: a Degree of 40 is
// stored as 29, so sending 40 again reports a change again.
i32 CSubtBack::SetParam(const wint_SubtBckgrndParamType& record) {
  i32 bits = std::memcmp(&record, &param_, sizeof record) != 0 ? 2 : 0;
  const bool rangeChanged = record.RangeLow != param_.RangeLow ||
                            record.RangeHigh != param_.RangeHigh ||
                            record.Method != param_.Method || record.UseRange != param_.UseRange;
  param_.Method = record.Method;
  param_.RightAngle = record.RightAngle;
  param_.UseRegion = record.UseRegion;
  param_.UseRange = record.UseRange;
  param_.ShowBackground = record.ShowBackground;
  std::memcpy(param_.PlanePoints, record.PlanePoints, sizeof param_.PlanePoints);
  std::memcpy(param_.RegionPoints, record.RegionPoints, sizeof param_.RegionPoints);
  param_.DegreeX = record.DegreeX;
  param_.DegreeY = record.DegreeY;
  param_.Degree = record.Degree;
  Clamp16(&param_.DegreeX, 0, kMaxDegreeXY);
  Clamp16(&param_.DegreeY, 0, kMaxDegreeXY);
  Clamp16(&param_.Degree, 0, kMaxLineDegree);
  param_.TiltX = std::clamp(record.TiltX, -kMaxTilt, kMaxTilt);
  param_.TiltY = std::clamp(record.TiltY, -kMaxTilt, kMaxTilt);
  if (rangeChanged) {
    // Stored in ascending order whichever way round the limits arrive: 500 and 100 become 100 and
    // 500.
    param_.RangeLow = std::min(record.RangeLow, record.RangeHigh);
    param_.RangeHigh = std::max(record.RangeLow, record.RangeHigh);
    bits += 1;
  }
  return bits;
}

void CSubtBack::SetStoredParam(const wint_SubtBckgrndParamType& record) {
  // Remembered before SetParam overwrites it, as the fallback for a stored record with an unknown
  // method. If this one is out of range too, the polynomial surface is used.
  const i32 method = param_.Method;
  SetParam(record);
  if (param_.Method < kSubtOffsets || param_.Method > kSubtManualPlane)
    param_.Method =
        method >= kSubtOffsets && method <= kSubtManualPlane ? method : kSubtPolySurface;
  // Repeated here because SetParam orders the limits only when it sees a change in the range,
  // method or switch.
  param_.RangeLow = std::min(record.RangeLow, record.RangeHigh);
  param_.RangeHigh = std::max(record.RangeLow, record.RangeHigh);
}

// Besides copying the settings out, this shows or hides the region mesh, so calling it can change
// the current window.
void CSubtBack::GetParam(wint_SubtBckgrndParamType* record) {
  if (!record) return;
  *record = param_;
  record->TiltX = std::clamp(record->TiltX, -kMaxTilt, kMaxTilt);
  record->TiltY = std::clamp(record->TiltY, -kMaxTilt, kMaxTilt);
  // The fit region is shown as a mesh over the source while the surface fit
  // uses it.
  const u16 wanted = param_.Method == kSubtPolySurface && RegionWanted() ? 1 : 0;
  // The host is called only when the mesh has to appear or disappear; corners moved while it is
  // shown do not redraw it here.
  if (wanted != overlay_) {
    SelectWindow(sourceWindow_);
    overlay_ = wanted;
    i16 corners[6];
    std::memcpy(corners, param_.RegionPoints, sizeof corners);
    ShowMeshOverlay(1, wanted, 0, param_.RightAngle != 0, 0, 1, 1, corners);
  }
}

// The pointer is compared but not followed, so this works even after the item has been erased.
// Methods that read the source's pixels test this first.
bool CSubtBack::SourceListed() const {
  return source_ != nullptr && GetDataItemFromId(sourceId_) == source_;
}

void CSubtBack::UpdateDisplay() {
  if (!SourceListed()) return;
  // The saved table's grey ramp with the reserved overlay colours; its two
  // end entries mark what lies outside the range: below blue (reserved
  // colour 1), above red (reserved colour 4).
  std::memcpy(previewLut_, savedLut_, sizeof previewLut_);
  SelectWindow(sourceWindow_);
  SetReservedColours(previewLut_[0], previewLut_[1], previewLut_[2]);
  for (auto& plane : previewLut_) {
    // Copied after SetReservedColours, so that entries 1 and 4 already hold the reserved colours.
    plane[kGreyFirst] = plane[1];
    plane[kGreyLast] = plane[4];
  }
  CheckBoardStatus(SetOutputLUT(static_cast<i16>(ColourTableNo), previewLut_[0], previewLut_[1],
                                previewLut_[2]));

  // The two plane methods take no range, so for them the limits become 0 and 65535 and no pixel is
  // marked as outside.
  const bool ranged =
      param_.UseRange && param_.Method != kSubt3PointPlane && param_.Method != kSubtManualPlane;
  const u16 low = ranged ? param_.RangeLow : 0, high = ranged ? param_.RangeHigh : 65535;
  const std::size_t n = Pixels(source_);
  for (std::size_t k = 0; k < n; ++k) {
    const u16 v = source_->pixelData[k];
    // With limits 10000 and 50000, 9000 becomes 0, 60000 becomes 65535 and 20000 stays. Values
    // inside the range are kept between 1024 and 64256, so a valid pixel of 0 does not get the
    // marker colour.
    preview_->pixelData[k] = v < low ? 0 : v > high ? 65535 : std::clamp<u16>(v, 1024, 64256);
  }
  // The colour source is a shared display setting, so it is changed for this one drawing and then
  // put back.
  const i32 colourSource = DisplaySettings().colourSource;
  SetColourSource(1);
  DisplayImageInWindow(preview_, 0, 0);
  SetColourSource(colourSource);
  RemoveFSContents(preview_);
}

// Returns a negative value on failure, including -1 for an unknown method. The work buffer needs 8
// bytes for each pixel, and background may be null when only the result is wanted.
i32 CSubtBack::Run(ImageHeaderType* result, const ImageHeaderType* source,
                   ImageHeaderType* background, void* work, bool previewRange) {
  const wint_SubtBckgrndParamType& p = param_;
  switch (p.Method) {
    case kSubtOffsets: return SubtOffsets(result, source, background, work);
    case kSubtPolyX: return NonLinearBackgroundX(result, source, background, work, p.Degree);
    case kSubtPolyY: return NonLinearBackgroundY(result, source, background, work, p.Degree);
    case kSubtLineAveraging:
      return SubtLineAveraging(result, source, background, work, p.UseRange, p.RangeLow,
                               p.RangeHigh);
    case kSubt3PointPlane: return Fit3PointPlane(result, source, background, work, p.PlanePoints);
    case kSubtPolySurface: {
      const bool degrees = p.DegreeX != 0 || p.DegreeY != 0;
      // The preview applies the limits only when UseRange is set; the final run passes them
      // whatever UseRange holds. A surface of degree 0 by 0 takes the full range 0 to 65535 in
      // both cases.
      const bool ranged = degrees && (previewRange ? p.UseRange != 0 : true);
      // The settings hold the corners as x, y pairs, while the fit wants one array for each
      // coordinate.
      const i16 cornerX[3] = {p.RegionPoints[0][0], p.RegionPoints[1][0], p.RegionPoints[2][0]};
      const i16 cornerY[3] = {p.RegionPoints[0][1], p.RegionPoints[1][1], p.RegionPoints[2][1]};
      return FitPoly2D(result, source, background, ranged ? p.RangeLow : 0,
                       ranged ? p.RangeHigh : 65535, RegionWanted() ? 1 : 0, cornerX, cornerY,
                       p.DegreeX, p.DegreeY, nullptr, static_cast<f64*>(work));
    }
    case kSubtManualPlane:
      return FitManualPlane(result, source, background, work, p.TiltX, p.TiltY);
    default: return -1;
  }
}

void CSubtBack::Compute() {
  if (!SourceListed()) return;
  SelectWindow(resultWindow_);
  // UpdateDisplay leaves the preview table with its marker colours active, so the saved one is put
  // back before the result is drawn.
  CheckBoardStatus(
      SetOutputLUT(static_cast<i16>(ColourTableNo), savedLut_[0], savedLut_[1], savedLut_[2]));
  if (Run(result_, source_, background_, work_, true) < 0) {
    ClearDisplayWindow();
    return;
  }
  const i16 sizeBefore = GetDisplayMode();
  if (param_.ShowBackground && background_) {
    // A result drawn alone at size 512 would otherwise stay visible around the smaller pair of
    // pictures.
    if (resultAloneShown_) ClearDisplayWindow();
    SetDisplayMode(256);
    SetDisplayOffset(0, 0);
    DisplayImageInWindow(result_, 0, 0);
    DisplayImageInWindow(background_, 0, 0);
    resultAloneShown_ = false;
  } else {
    SetDisplayMode(512);
    DisplayImageInWindow(result_, 0, 0);
    resultAloneShown_ = true;
  }
  RemoveFSContents(result_);
  RemoveFSContents(background_);
  SetDisplayMode(sizeBefore);
}

// Closes the session in every case; action 3 also makes the corrected image as a new item. The
// display is restored before any new item is shown.
void CSubtBack::Apply(i32 action) {
  if (overlay_) {
    SelectWindow(sourceWindow_);
    overlay_ = 0;
    ShowMeshOverlay(1, 0, 0, 0, 0, 0, 0, nullptr);
  }
  // Taken before source_ is cleared, since SourceListed gives false from then on.
  const bool listed = SourceListed();
  if (listed) SetCurrentData(source_);
  FreeAll();
  source_ = nullptr;

  SelectWindow(sourceWindow_);
  ap_SetVFSMode(0);
  CheckBoardStatus(
      SetOutputLUT(static_cast<i16>(ColourTableNo), savedLut_[0], savedLut_[1], savedLut_[2]));
  SelectWindow(resultWindow_);
  ap_SetVFSMode(0);
  ap_EndVFSSession();
  SelectWindow(sourceWindow_);
  // 0xFFFF means that no display state was saved, so there is nothing to restore.
  if (savedDisplaySize_ != 0xFFFF) {
    SetDisplayMode(static_cast<i16>(savedDisplaySize_));
    SetDisplayOptions(static_cast<i16>(savedDisplayOptions_));
  }
  // Back to the idle values that the next Initialise checks for.
  resultWindow_ = sourceWindow_ = -1;
  savedDisplaySize_ = 0xFFFF;
  std::memset(savedLut_, 0, sizeof savedLut_);
  std::memset(previewLut_, 0, sizeof previewLut_);

  ImageHeaderType* current = GetCurrentData();
  // Other actions end here, as does a source that was erased while the dialog was open.
  if (action != 3 || !listed || current == nullptr || current->kind != kKindImage) return;
  static const struct {
    i32 method;
    u8 code;
  } kCodes[] = {{kSubtOffsets, 117},       {kSubtPolyX, 114},       {kSubtPolyY, 115},
                {kSubtLineAveraging, 118}, {kSubt3PointPlane, 120}, {kSubtPolySurface, 119},
                {kSubtManualPlane, 121}};
  const auto known = std::find_if(std::begin(kCodes), std::end(kCodes),
                                  [this](const auto& c) { return c.method == param_.Method; });
  if (known == std::end(kCodes)) {
    // No subtractor: no item is made, the source stays current.
    ReportError(kInternalError, "Suibtrack background e=%d", param_.Method);
    ClearDisplayWindow();
    return;
  }
  // FreeAll has already released the session's buffer, so the final run needs its own.
  void* work = emalloc(Pixels(current) * 8);
  ImageHeaderType* made = work ? CopyNewHEader(current) : nullptr;
  if (made == nullptr) {
    efree(work);
    return;
  }
  (void)Run(made, current, nullptr, work, false);
  // The code records which subtraction made the item, for example 119 for the polynomial surface.
  AddImProc2List(made, known->code);
  const wint_SubtBckgrndParamType& p = param_;
  switch (p.Method) {
    case kSubtOffsets: TracePrintf("Subtract offsets from '%s'\n", made->title); break;
    case kSubtPolyX:
      TracePrintf("Subtract polynomial X^%d background from '%s'\n", p.Degree, made->title);
      break;
    case kSubtPolyY:
      TracePrintf("Subtract polynomial Y^%d background from '%s'\n", p.Degree, made->title);
      break;
    case kSubtLineAveraging:
      TracePrintf("Subtract line averaging background from '%s'\n", made->title);
      break;
    case kSubt3PointPlane:
      TracePrintf("Subtract 3 point plane (%d,%d) (%d,%d) (%d,%d) from '%s'\n", p.PlanePoints[0][0],
                  p.PlanePoints[0][1], p.PlanePoints[1][0], p.PlanePoints[1][1],
                  p.PlanePoints[2][0], p.PlanePoints[2][1], made->title);
      break;
    case kSubtPolySurface:
      TracePrintf("Subtract polynomial surface X^%d Y^%d background from '%s'\n", p.DegreeX,
                  p.DegreeY, made->title);
      break;
    // Only the manual plane gets here, since methods missing from kCodes have already returned.
    default:
      TracePrintf("Subtract manual plane (%d,%d) from '%s'\n", p.TiltX, p.TiltY, made->title);
      break;
  }
  SetCurrentData(made);
  DisplayCurrentData();
  efree(work);
}

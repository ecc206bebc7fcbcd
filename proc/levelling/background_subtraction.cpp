#include "proc/levelling/background_subtraction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_header.h"
#include "base/image_levelling.h"
#include "base/item_services.h"
#include "base/linear_solve.h"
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

CSubtBack SubtBack;

namespace {

constexpr i32 kMaxDegreeXY = kMaxSurfaceDegree;
constexpr i32 kMaxLineDegree = 29;
constexpr i32 kMaxTilt = 65535;
constexpr int kGreyFirst = 35;
constexpr int kGreyLast = 162;

std::size_t Pixels(const ImageHeaderType* im) { return std::size_t(im->nx) * std::size_t(im->ny); }

// The argument check every subtractor starts with.
bool CheckItems(const char* name, ImageHeaderType* result, const ImageHeaderType* source,
                const void* work) {
  if (result && source && work && result->nx == source->nx && result->ny == source->ny &&
      source->pixelData && result->pixelData && source->nx > 0 && source->ny > 0)
    return true;
  ReportError(kInternalError, "%s %p %p %p %d %d %d %d", name, static_cast<void*>(result),
              static_cast<const void*>(source), work, result ? result->nx : 0,
              source ? source->nx : 0, result ? result->ny : 0, source ? source->ny : 0);
  return false;
}

// Collects the differences and the background values, then packs both into
// their items. `background(i, j, v, &bg, &d)` gives pixel (i, j) of value v
// its background and difference.
template <typename Background>
void Subtract(ImageHeaderType* result, const ImageHeaderType* source,
              ImageHeaderType* backgroundItem, void* work, Background background) {
  const i32 nx = source->nx, ny = source->ny;
  i32* diff = static_cast<i32*>(work);
  i32* bgValues = backgroundItem && backgroundItem->pixelData
                      ? reinterpret_cast<i32*>(backgroundItem->pixelData)
                      : nullptr;
  i32 dMin = std::numeric_limits<i32>::max(), dMax = std::numeric_limits<i32>::min();
  i32 bMin = dMin, bMax = dMax;
  for (i32 j = 0; j < ny; ++j) {
    const u16* row = source->pixelData + std::size_t(j) * nx;
    for (i32 i = 0; i < nx; ++i) {
      i32 bg = 0, d = 0;
      background(i, j, row[i], &bg, &d);
      const std::size_t k = std::size_t(j) * nx + i;
      diff[k] = d;
      dMin = std::min(dMin, d);
      dMax = std::max(dMax, d);
      if (bgValues) {
        bgValues[k] = bg;
        bMin = std::min(bMin, bg);
        bMax = std::max(bMax, bg);
      }
    }
  }
  RescaleRows(diff, result, dMin, dMax, nx, ny, static_cast<i16>(nx));
  if (bgValues) RescaleRows(bgValues, backgroundItem, bMin, bMax, nx, ny, static_cast<i16>(nx));
  SetZRangeFromData(result, source, dMin, dMax);
}

i32 Truncate(f64 v) {
  return static_cast<i32>(std::clamp(std::trunc(v), f64(std::numeric_limits<i32>::min()),
                                     f64(std::numeric_limits<i32>::max())));
}

f64 Polynomial(const std::vector<f64>& c, f64 x) {
  f64 sum = 0.0;
  for (std::size_t n = c.size(); n-- > 0;) sum = sum * x + c[n];
  return sum;
}

// The line polynomial of a background along one axis: the means (one per
// row or column) fitted by their index. False when out of memory (reported).
bool FitMeans(const std::vector<f64>& means, i16 degree, std::vector<f64>* coefficients) {
  std::vector<f64> index;
  try {
    index.resize(means.size());
    coefficients->assign(std::size_t(degree) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    ReportError(0x8001);
    return false;
  }
  for (std::size_t n = 0; n < index.size(); ++n) index[n] = f64(n);
  FitPoly(index.data(), means.data(), static_cast<i32>(means.size()), degree,
          coefficients->data());
  return true;
}

void Clamp16(i16* v, i32 low, i32 high) { *v = static_cast<i16>(std::clamp<i32>(*v, low, high)); }

}  // namespace

wint_SubtBckgrndParamType DefaultSubtBckgrndParam() {
  wint_SubtBckgrndParamType p{};
  p.Method = kSubtPolySurface;
  p.DegreeX = 1;
  p.DegreeY = 1;
  p.Degree = 1;
  const i16 plane[3][2] = {{170, 341}, {341, 341}, {256, 170}};
  const i16 region[3][2] = {{64, 448}, {448, 448}, {64, 64}};
  std::memcpy(p.PlanePoints, plane, sizeof plane);
  std::memcpy(p.RegionPoints, region, sizeof region);
  p.RangeLow = 0;
  p.RangeHigh = 65535;
  return p;
}

// Subtractors ----------------------------------------------------------------

i32 SubtOffsets(ImageHeaderType* result, const ImageHeaderType* source,
                ImageHeaderType* background, void* work) {
  if (!CheckItems("SubtOffsets", result, source, work)) return 1;
  const i32 nx = source->nx;
  std::vector<u16> rowMin(static_cast<std::size_t>(source->ny));
  for (i32 j = 0; j < source->ny; ++j)
    RowMinMax(source->pixelData + std::size_t(j) * nx, nx, &rowMin[j], nullptr);
  Subtract(result, source, background, work, [&](i32, i32 j, u16 v, i32* bg, i32* d) {
    *bg = rowMin[j];
    *d = i32(v) - *bg;
  });
  return 0;
}

i32 SubtLineAveraging(ImageHeaderType* result, const ImageHeaderType* source,
                      ImageHeaderType* background, void* work, i16 useRange, u16 low, u16 high) {
  if (!CheckItems("SubtLineAveraging", result, source, work)) return 1;
  const i32 nx = source->nx;
  std::vector<i32> mean(static_cast<std::size_t>(source->ny));
  for (i32 j = 0; j < source->ny; ++j) {
    const u16* row = source->pixelData + std::size_t(j) * nx;
    i64 all = 0, inside = 0, count = 0;
    for (i32 i = 0; i < nx; ++i) {
      all += row[i];
      if (row[i] >= low && row[i] <= high) {
        inside += row[i];
        ++count;
      }
    }
    mean[j] = static_cast<i32>(useRange && count > 0 ? inside / count : all / nx);
  }
  Subtract(result, source, background, work, [&](i32, i32 j, u16 v, i32* bg, i32* d) {
    *bg = mean[j];
    *d = i32(v) - *bg;
  });
  return 0;
}

i32 NonLinearBackgroundY(ImageHeaderType* result, const ImageHeaderType* source,
                         ImageHeaderType* background, void* work, i16 degree) {
  if (!CheckItems("NonLinearBackgroundY", result, source, work)) return 1;
  const i32 nx = source->nx, ny = source->ny;
  std::vector<f64> means, c;
  try {
    means.resize(std::size_t(ny));
  } catch (const std::bad_alloc&) {
    ReportError(0x8001);
    return 1;
  }
  for (i32 j = 0; j < ny; ++j) {
    f64 sum = 0.0;
    for (i32 i = 0; i < nx; ++i) sum += source->pixelData[std::size_t(j) * nx + i];
    means[j] = sum / nx;
  }
  if (!FitMeans(means, degree, &c)) return 1;
  std::vector<i32> rowBackground(static_cast<std::size_t>(ny));
  for (i32 j = 0; j < ny; ++j) rowBackground[j] = Truncate(Polynomial(c, j));
  Subtract(result, source, background, work, [&](i32, i32 j, u16 v, i32* bg, i32* d) {
    *bg = rowBackground[j];
    *d = i32(v) - *bg;
  });
  return 0;
}

i32 NonLinearBackgroundX(ImageHeaderType* result, const ImageHeaderType* source,
                         ImageHeaderType* background, void* work, i16 degree) {
  if (!CheckItems("NonLinearBackgroundX", result, source, work)) return 1;
  const i32 nx = source->nx, ny = source->ny;
  std::vector<f64> means, c, fitted;
  try {
    means.assign(std::size_t(nx), 0.0);
    fitted.resize(std::size_t(nx));
  } catch (const std::bad_alloc&) {
    ReportError(0x8001);
    return 1;
  }
  for (i32 j = 0; j < ny; ++j)
    for (i32 i = 0; i < nx; ++i) means[i] += source->pixelData[std::size_t(j) * nx + i];
  for (f64& m : means) m /= ny;
  if (!FitMeans(means, degree, &c)) return 1;
  for (i32 i = 0; i < nx; ++i) fitted[i] = Polynomial(c, i);
  Subtract(result, source, background, work, [&](i32 i, i32, u16 v, i32* bg, i32* d) {
    *bg = Truncate(fitted[i]);
    *d = Truncate(f64(v) - fitted[i]);
  });
  return 0;
}

i32 Fit3PointPlane(ImageHeaderType* result, const ImageHeaderType* source,
                   ImageHeaderType* background, void* work, const i16 points[3][2]) {
  if (!CheckItems("Fit3PointPlane", result, source, work)) return 1;
  const i32 nx = source->nx, ny = source->ny;
  f64 a[9], b[3], plane[3] = {0, 0, 0};
  for (int p = 0; p < 3; ++p) {
    // Display points outside 0..511 are taken to the image's edge.
    const i32 x = std::clamp<i32>(points[p][0], 0, 511) * (nx - 1) / 511;
    const i32 y = std::clamp<i32>(points[p][1], 0, 511) * (ny - 1) / 511;
    a[3 * p] = x;
    a[3 * p + 1] = y;
    a[3 * p + 2] = 1.0;
    b[p] = source->pixelData[std::size_t(y) * nx + x];
  }
  i32 status = kSolveOk;
  LeastSquaresSolve(a, plane, b, 3, 3, &status);
  const bool solved = status == kSolveOk;
  Subtract(result, source, background, work, [&](i32 i, i32 j, u16 v, i32* bg, i32* d) {
    if (!solved) {
      *bg = *d = 0;
      return;
    }
    *bg = Truncate(i * plane[0] + (j * plane[1] + plane[2]));
    *d = i32(v) - *bg;
  });
  return 0;
}

i32 FitManualPlane(ImageHeaderType* result, const ImageHeaderType* source,
                   ImageHeaderType* background, void* work, i32 tiltX, i32 tiltY) {
  if (!CheckItems("FitManualPlane", result, source, work)) return 1;
  const i32 nx = source->nx, ny = source->ny;
  const f32 slopeY = static_cast<f32>(tiltY) / static_cast<f32>(ny);
  Subtract(result, source, background, work, [&](i32 i, i32 j, u16 v, i32* bg, i32* d) {
    const f64 plane = -(f64(j) * slopeY + f64(i) * tiltX / nx);
    *bg = Truncate(plane);
    *d = Truncate(f64(v) - plane);
  });
  return 0;
}

// CSubtBack -------------------------------------------------------------------

CSubtBack::CSubtBack() : param_(DefaultSubtBckgrndParam()) {}

bool CSubtBack::RegionWanted() const {
  return param_.UseRegion && (param_.DegreeX != 0 || param_.DegreeY != 0) &&
         param_.DegreeX <= 2 && param_.DegreeY <= 2;
}

void CSubtBack::SelectWindow(i32 window) {
  if (window < 0) return;
  ap_SelectVFS(static_cast<u32>(window), 0);
  // The host makes the window current by selecting its frame store; a host
  // that did not gets it made current here, so the drawing lands there.
  VFSType* vfs = FindVFS(static_cast<i16>(window));
  if (vfs && CurrentVFS() != vfs) VFS_set_current_vfs(static_cast<i16>(window));
}

void CSubtBack::FreeAll() {
  FreeTempHeader(preview_);
  FreeTempHeader(result_);
  FreeTempHeader(background_);
  efree(work_);
  preview_ = result_ = background_ = nullptr;
  work_ = nullptr;
}

i32 CSubtBack::Initialise(ImageHeaderType* item) {
  if (!item || overlay_ || source_ || preview_ || result_ || background_ || work_ ||
      resultWindow_ != -1 || sourceWindow_ != -1 || savedDisplaySize_ != 0xFFFF) {
    ReportError(kInternalError, "CSubtBack Initialise %d %d %d %d. Ptrs %p %p %p %p %p %p",
                overlay_, resultWindow_, sourceWindow_, savedDisplaySize_,
                static_cast<void*>(item), static_cast<void*>(source_),
                static_cast<void*>(preview_), static_cast<void*>(result_),
                static_cast<void*>(background_), work_);
    return 1;
  }
  if (item->kind != kKindImage || !item->pixelData || item->nx <= 0 || item->ny <= 0) {
    ReportError(0x831A);
    return 1;
  }
  work_ = emalloc(Pixels(item) * 8);
  preview_ = work_ ? NewTempHeader(item) : nullptr;
  result_ = preview_ ? NewTempHeader(item) : nullptr;
  background_ = result_ ? NewTempHeader(item) : nullptr;
  if (background_) {
    // The fits write 32-bit or double values into the background's memory
    // before packing them into pixels from the front.
    MemHandleType wide{};
    FreeItemData(background_);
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
  for (int n = 0; n < 256; ++n) preview_->lut[n] = static_cast<u8>(n);
  std::memcpy(preview_->pixelData, item->pixelData, Pixels(item) * sizeof(u16));

  std::memset(savedLut_, 0, sizeof savedLut_);
  std::memset(previewLut_, 0, sizeof previewLut_);
  CheckBoardStatus(GetOutputLUT(static_cast<i16>(ColourTableNo), savedLut_[0], savedLut_[1],
                                savedLut_[2]));

  sourceWindow_ = CurrentVFS() ? CurrentVFS()->number : -1;
  ap_SetVFSMode(1);
  ap_OpenVFS("Subtract Background (normalised)");
  ap_SetVFSMode(1);
  resultWindow_ = CurrentVFS() ? CurrentVFS()->number : -1;
  if (resultWindow_ != sourceWindow_) ClearDisplayWindow();

  SelectWindow(sourceWindow_);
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
    param_.RangeLow = std::min(record.RangeLow, record.RangeHigh);
    param_.RangeHigh = std::max(record.RangeLow, record.RangeHigh);
    bits += 1;
  }
  return bits;
}

void CSubtBack::SetStoredParam(const wint_SubtBckgrndParamType& record) {
  const i32 method = param_.Method;
  SetParam(record);
  if (param_.Method < kSubtOffsets || param_.Method > kSubtManualPlane)
    param_.Method = method >= kSubtOffsets && method <= kSubtManualPlane ? method
                                                                          : kSubtPolySurface;
  param_.RangeLow = std::min(record.RangeLow, record.RangeHigh);
  param_.RangeHigh = std::max(record.RangeLow, record.RangeHigh);
}

void CSubtBack::GetParam(wint_SubtBckgrndParamType* record) {
  if (!record) return;
  *record = param_;
  record->TiltX = std::clamp(record->TiltX, -kMaxTilt, kMaxTilt);
  record->TiltY = std::clamp(record->TiltY, -kMaxTilt, kMaxTilt);
  // The fit region is shown as a mesh over the source while the surface fit
  // uses it.
  const u16 wanted = param_.Method == kSubtPolySurface && RegionWanted() ? 1 : 0;
  if (wanted != overlay_) {
    SelectWindow(sourceWindow_);
    overlay_ = wanted;
    i16 corners[6];
    std::memcpy(corners, param_.RegionPoints, sizeof corners);
    ShowMeshOverlay(1, wanted, 0, param_.RightAngle != 0, 0, 1, 1, corners);
  }
}

void CSubtBack::UpdateDisplay() {
  if (!IsActive()) return;
  // The saved table's grey ramp with the reserved overlay colours; its two
  // end entries mark what lies outside the range: below blue (reserved
  // colour 1), above red (reserved colour 4).
  std::memcpy(previewLut_, savedLut_, sizeof previewLut_);
  SelectWindow(sourceWindow_);
  SetReservedColours(previewLut_[0], previewLut_[1], previewLut_[2]);
  for (auto& plane : previewLut_) {
    plane[kGreyFirst] = plane[1];
    plane[kGreyLast] = plane[4];
  }
  CheckBoardStatus(SetOutputLUT(static_cast<i16>(ColourTableNo), previewLut_[0], previewLut_[1],
                                previewLut_[2]));

  const bool ranged = param_.UseRange && param_.Method != kSubt3PointPlane &&
                      param_.Method != kSubtManualPlane;
  const u16 low = ranged ? param_.RangeLow : 0, high = ranged ? param_.RangeHigh : 65535;
  const std::size_t n = Pixels(source_);
  for (std::size_t k = 0; k < n; ++k) {
    const u16 v = source_->pixelData[k];
    preview_->pixelData[k] = v < low ? 0 : v > high ? 65535 : std::clamp<u16>(v, 1024, 64256);
  }
  const i32 colourSource = DisplaySettings().colourSource;
  SetColourSource(1);
  DisplayImageInWindow(preview_, 0, 0);
  SetColourSource(colourSource);
  RemoveFSContents(preview_);
}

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
      const bool ranged = degrees && (previewRange ? p.UseRange != 0 : true);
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
  if (!IsActive()) return;
  SelectWindow(resultWindow_);
  CheckBoardStatus(SetOutputLUT(static_cast<i16>(ColourTableNo), savedLut_[0], savedLut_[1],
                                savedLut_[2]));
  if (Run(result_, source_, background_, work_, true) < 0) {
    ClearDisplayWindow();
    return;
  }
  const i16 sizeBefore = GetDisplayMode();
  if (param_.ShowBackground && background_) {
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

void CSubtBack::Apply(i32 action) {
  if (overlay_) {
    SelectWindow(sourceWindow_);
    overlay_ = 0;
    ShowMeshOverlay(1, 0, 0, 0, 0, 0, 0, nullptr);
  }
  if (source_) SetCurrentData(source_);
  FreeAll();
  source_ = nullptr;

  SelectWindow(sourceWindow_);
  ap_SetVFSMode(0);
  CheckBoardStatus(SetOutputLUT(static_cast<i16>(ColourTableNo), savedLut_[0], savedLut_[1],
                                savedLut_[2]));
  SelectWindow(resultWindow_);
  ap_SetVFSMode(0);
  ap_EndVFSSession();
  SelectWindow(sourceWindow_);
  if (savedDisplaySize_ != 0xFFFF) {
    SetDisplayMode(static_cast<i16>(savedDisplaySize_));
    SetDisplayOptions(static_cast<i16>(savedDisplayOptions_));
  }
  resultWindow_ = sourceWindow_ = -1;
  savedDisplaySize_ = 0xFFFF;
  std::memset(savedLut_, 0, sizeof savedLut_);
  std::memset(previewLut_, 0, sizeof previewLut_);

  ImageHeaderType* current = GetCurrentData();
  if (action != 3 || current == nullptr || current->kind != kKindImage) return;
  void* work = emalloc(Pixels(current) * 8);
  ImageHeaderType* made = work ? CopyNewHEader(current) : nullptr;
  if (made == nullptr) {
    efree(work);
    return;
  }
  static const struct {
    i32 method;
    u8 code;
  } kCodes[] = {{kSubtOffsets, 117}, {kSubtPolyX, 114},         {kSubtPolyY, 115},
                {kSubtLineAveraging, 118}, {kSubt3PointPlane, 120}, {kSubtPolySurface, 119},
                {kSubtManualPlane, 121}};
  if (Run(made, current, nullptr, work, false) < 0) {
    // The new item keeps the source's pixels.
    std::memcpy(made->pixelData, current->pixelData, Pixels(current) * sizeof(u16));
    ReportError(kInternalError, "Suibtrack background e=%d", param_.Method);
    ClearDisplayWindow();
  } else {
    for (const auto& c : kCodes)
      if (c.method == param_.Method) AddImProc2List(made, c.code);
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
        TracePrintf("Subtract 3 point plane (%d,%d) (%d,%d) (%d,%d) from '%s'\n",
                    p.PlanePoints[0][0], p.PlanePoints[0][1], p.PlanePoints[1][0],
                    p.PlanePoints[1][1], p.PlanePoints[2][0], p.PlanePoints[2][1], made->title);
        break;
      case kSubtPolySurface:
        TracePrintf("Subtract polynomial surface X^%d Y^%d background from '%s'\n", p.DegreeX,
                    p.DegreeY, made->title);
        break;
      default:
        TracePrintf("Subtract manual plane (%d,%d) from '%s'\n", p.TiltX, p.TiltY, made->title);
        break;
    }
  }
  SetCurrentData(made);
  DisplayCurrentData();
  efree(work);
}

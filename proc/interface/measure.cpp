// The measurement class: its single instance, the start and end of a
// measurement, the exchange of the parameter record with the host's
// dialog, new markers, and the unit conversions of the measured image.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/physical_values.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/spectrum_plot.h"
#include "platform/clock.h"
#include "platform/daq_board.h"
#include "platform/ui.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/code_conversions.h"
#include "proc/interface/measure_internal.h"
#include "proc/interface/proc_frame.h"

namespace {

constexpr i16 kMeasureDisplayMode = 512;
// How long after its start a run still counts as early; see MeasureInterruption::Check.
constexpr u64 kInterruptWindowMs = 750;
constexpr u32 kMouseFirst = 512, kMouseLast = 514;

i32 CurrentFrameNumber() { return CurrentVFS() != nullptr ? CurrentVFS()->number : -1; }

// Nulling the pointers makes a second call harmless, as when the destructor follows MeasureFinish.
void FreeBuffers(CMeasure& m) {
  std::free(m.singleMask);
  std::free(m.markerMap);
  m.singleMask = m.markerMap = nullptr;
}

// averageValid describes the freed average, so it must be cleared with it.
void FreeSpectroscopyBuffers(CMeasure& m) {
  std::free(m.voltages);
  std::free(m.param.average);
  m.voltages = nullptr;
  m.param.average = nullptr;
  m.param.averageValid = 0;
}

void ClearStatistics(wint_MeasureParamType& p) {
  std::fill(std::begin(p.count), std::end(p.count), 0u);
  for (float* column : {p.minimum, p.maximum, p.mean, p.rms, p.ra, p.length, p.surface, p.volume})
    std::fill(column, column + 4, 0.0f);
}

// Zeroes the whole object, pointers included, without freeing anything: buffers still held must be
// released first or they leak. The fields set afterwards are those whose start value is not zero.
void Construct(CMeasure& m) {
  std::memset(static_cast<void*>(&m), 0, sizeof m);
  m.param.dialogSetting4 = 1;
  m.param.editedMarker = -1;
  m.param.dialogSetting20 = 1;
  m.param.volumeMode = 2;
  m.param.autoY = 1;
  m.param.yMin = -3.0f;
  m.param.yMax = 3.0f;
  m.param.yStep = 0.1f;
  m.param.diffPoints = 5;
  m.param.averageMode = 8;
  m.param.averageColour = 255;
  m.nextId = 1;
  m.extractFrame = -1;
  m.lowestVoltage = m.highestVoltage = kNotApplicable;
  std::fill(std::begin(m.yRangeLow), std::end(m.yRangeLow), kNotApplicable);
  std::fill(std::begin(m.yRangeHigh), std::end(m.yRangeHigh), kNotApplicable);
  m.imageFrame = -1;
  m.spectroFrame = -1;
}

// Each marker owns its points and perVoltage arrays, so they go before the array that holds the
// pointers to them.
void FreeMarkers(CMeasure& m) {
  MeasureMarkerType* markers = m.param.markers;
  if (markers != nullptr)
    for (i32 i = 0; i < m.param.markerCount; ++i) {
      std::free(markers[i].points);
      std::free(markers[i].perVoltage);
    }
  std::free(markers);
  m.param.markers = nullptr;
  m.param.markerCount = 0;
}

CMeasure g_measure;

}  // namespace

CMeasure::CMeasure() { Construct(*this); }

CMeasure::~CMeasure() {
  FreeMarkers(*this);
  FreeBuffers(*this);
  FreeSpectroscopyBuffers(*this);
}

// The frees must come before Construct, which overwrites the pointers. Marker numbering starts
// again at 1.
void ResetMeasure() {
  FreeMarkers(g_measure);
  FreeBuffers(g_measure);
  FreeSpectroscopyBuffers(g_measure);
  Construct(g_measure);
}

CMeasure* dl_GetMeasureClass() {
  if (!vorlan::proc::LibraryReady()) return nullptr;
  return &g_measure;
}

// Null unless spectroscopy was asked for and the image carries a set, so callers can use the
// result as the test for both.
CITSHeaderType* MeasureSet(const CMeasure& m) {
  return m.spectroscopy != 0 && m.image != nullptr ? m.image->mappingSetData : nullptr;
}

// A missing row reads as 0. The column x is not checked here, so the caller must keep it inside
// the row.
f32 MeasureSetValue(CITSHeaderType* set, i32 k, i32 x, i32 y) {
  const u16* row = GetCITSImagePtr(set, k, y);
  return row != nullptr ? CITSData2Current(CITSRecord(set, k), row[x]) : 0.0f;
}

f32 MeasureRawValue(const ImageHeaderType* im, i32 raw) { return GetImageDataValue(1, raw, im); }

// Empties the queue of the messages in the mouse range and reports whether there were any. Only
// the last one is kept, to be posted back.
bool MeasureUserActivity(CMeasure& m) {
  u32 message = 0, wparam = 0, lparam = 0;
  bool any = false;
  u32 last[3] = {};
  while (vorlan::platform::PeekHostMessage(m.param.window, kMouseFirst, kMouseLast, &message,
                                           &wparam, &lparam)) {
    any = true;
    last[0] = message;
    last[1] = wparam;
    last[2] = lparam;
  }
  // The host handles the last of them as if it had never been taken.
  if (any) vorlan::platform::PostHostMessage(m.param.window, last[0], last[1], last[2]);
  return any;
}

bool CMeasure::PeekUserActivity() { return MeasureUserActivity(*this); }

// Without a state the run starts in state 2, in which Check lets it go on to the end and takes no
// messages.
MeasureInterruption::MeasureInterruption(CMeasure& measure, MeasureRunState* state)
    : measure_(measure),
      state_(state != nullptr ? *state : 2),
      start_(vorlan::platform::GetClock().Milliseconds()) {}

// Returns false when the work must stop. State 0 watches the mouse, 1 is stopped and stays so, 2
// runs on without looking. Activity turns 0 into 1; 750 ms without any turns 0 into 2 and shows
// the wait cursor.
bool MeasureInterruption::Check() {
  if (state_ == 1) return false;
  if (state_ != 0) return true;
  const bool early = vorlan::platform::GetClock().Milliseconds() - start_ < kInterruptWindowMs;
  if (MeasureUserActivity(measure_)) {
    state_ = 1;
    // Work stopped early is asked for again by a redraw message; a stop noticed after the window
    // posts none.
    if (early)
      vorlan::platform::PostHostMessage(measure_.param.window, kMeasureRedrawMessage, 0, 0);
    return false;
  }
  if (!early) {
    state_ = 2;
    (void)vorlan::platform::GetUi().SetCursor(vorlan::platform::kCursorWait);
  }
  return true;
}

// Returns 0 on success and 1 on failure, restoring the display mode on each path. MeasureFinish
// must have ended an earlier measurement, because the buffer pointers are replaced here without
// being freed.
int CMeasure::MeasureInitialise(bool spectroscopyAsked, std::uint32_t window) {
  const i16 mode = GetDisplayMode();
  ImageHeaderType* current = GetCurrentData();
  if (current == nullptr || current->kind != kKindImage || current->pixelData == nullptr ||
      (spectroscopyAsked && current->mappingSetData == nullptr)) {
    (void)SetDisplayMode(mode);
    return 1;
  }
  spectroscopy = spectroscopyAsked ? 1 : 0;
  image = current;
  nx = current->nx;
  ny = current->ny;
  imageId = current->itemId;
  param.editedMarker = -1;
  param.window = window;
  overlap = 0;
  // Widened before multiplying, so the product is not formed in the narrower type of nx and ny.
  const std::size_t cells = std::size_t(nx) * std::size_t(ny);
  singleMask = static_cast<u16*>(std::calloc(cells, sizeof(u16)));
  markerMap = static_cast<u16*>(std::calloc(cells, sizeof(u16)));
  if (singleMask == nullptr || markerMap == nullptr) {
    ReportError(err::kNotEnoughMemory);
    FreeBuffers(*this);
    (void)SetDisplayMode(mode);
    return 1;
  }
  // Noted before the spectroscopy frame is opened, since CurrentFrameNumber is read again after
  // that for spectroFrame.
  imageFrame = CurrentFrameNumber();
  extractFrame = -1;
  ap_SetVFSMode(1);
  if (spectroscopy != 0) {
    CITSHeaderType* set = current->mappingSetData;
    param.averageValid = 0;
    ap_OpenVFS("Spectroscopy");
    spectroFrame = CurrentFrameNumber();
    ap_SetVFSMode(1);
    // At least one element, because calloc of none may return null and would be taken for a lack
    // of memory.
    const std::size_t images = std::size_t(std::max<i16>(set->ImageCount, 1));
    param.average = static_cast<float*>(std::calloc(images, sizeof(float)));
    voltages = static_cast<float*>(std::calloc(images, sizeof(float)));
    if (param.average == nullptr || voltages == nullptr) {
      ReportError(err::kNotEnoughMemory);
      FreeBuffers(*this);
      FreeSpectroscopyBuffers(*this);
      (void)SetDisplayMode(mode);
      return 1;
    }
    for (i32 k = 0; k < set->ImageCount; ++k) voltages[k] = CITSRecord(set, k)->Voltage;
    GetCITSVoltageRange(set, &lowestVoltage, &highestVoltage);
    for (u32 d = 0; d < 5; ++d) ResetYScale(d);
  }
  (void)SetDisplayMode(kMeasureDisplayMode);
  ClearStatistics(param);
  // Markers outlive a measurement, so results they kept from before must be worked out again.
  for (i32 i = 0; param.markers != nullptr && i < param.markerCount; ++i)
    param.markers[i].statsValid = 0;
  param.averageValid = 0;
  wint_MeasureParamType& p = param;
  MarkerAreaCalcs(nullptr, true, image, nullptr, nullptr, &p.length[kCategoryImage],
                  &p.surface[kCategoryImage], &p.volume[kCategoryImage], &p.mean[kCategoryImage],
                  &p.minimum[kCategoryImage], &p.maximum[kCategoryImage], &p.ra[kCategoryImage],
                  &p.rms[kCategoryImage], nullptr, nullptr);
  SelectHostWindow(imageFrame);
  (void)DisplayImageInWindow(image, 0, 1);
  (void)SetDisplayMode(mode);
  return 0;
}

// Leaves the extract frame first, then the spectroscopy frame, and the image frame last. The
// markers are not freed: they stay in param until ResetMeasure or the destructor.
void CMeasure::MeasureFinish() {
  if (extractFrame >= 0) {
    ap_SelectVFS(u32(extractFrame), 0);
    ap_SetVFSMode(0);
    extractFrame = -1;
    (void)SetDisplayMode(kMeasureDisplayMode);
  }
  if (spectroFrame >= 0) {
    ap_SelectVFS(u32(spectroFrame), 0);
    ap_SetVFSMode(0);
    spectroFrame = -1;
  }
  if (spectroscopy != 0) FreeSpectroscopyBuffers(*this);
  if (imageFrame >= 0) SelectHostWindow(imageFrame);
  ap_SetVFSMode(0);
  nx = ny = 0;
  FreeBuffers(*this);
  // A null image makes the redraw, GetZdata and the unit conversions return at once.
  image = nullptr;
  DisplayState.imageShown = 0;
}

void CMeasure::CopyMeasureParamFromDlg(wint_MeasureParamType* record) {
  if (record == nullptr) return;
  // Must be compared before param is overwritten. Both values affect the volumes, so a change of
  // either invalidates every marker's statistics.
  const bool volumeChanged =
      record->volumeMode != param.volumeMode || record->referenceHeight != param.referenceHeight;
  if (volumeChanged && record->markers != nullptr)
    for (i32 i = 0; i < record->markerCount; ++i) record->markers[i].statsValid = 0;
  // The average buffer is the instance's own: a record never replaces it.
  float* const average = param.average;
  param = *record;
  param.average = average;
  // Only the volume of the whole image is asked for; the other results are passed as null and not
  // computed into param.
  if (volumeChanged && image != nullptr)
    MarkerAreaCalcs(nullptr, true, image, nullptr, nullptr, nullptr, nullptr,
                    &param.volume[kCategoryImage], nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
  if (param.yMin > param.yMax) std::swap(param.yMin, param.yMax);
  // A logarithmic axis needs a positive lower end: -3 to 3 becomes 0.01 to 1. Tested after the
  // swap, so yMin is the smaller value.
  if (SpecPlot.logY != 0 && param.yMin <= 0) {
    param.yMin = 0.01f;
    param.yMax = 100 * param.yMin;
  }
  // The point count is made odd and held to 5 to 25: 8 becomes 9, 3 becomes 5 and 40 becomes 25.
  param.diffPoints = static_cast<i16>(param.diffPoints | 1);
  if (param.diffPoints <= 5) param.diffPoints = 5;
  if (param.diffPoints >= 25) param.diffPoints = 25;
  // The step is at least a thousandth of the range: for -3 to 3 no less than 0.006.
  param.yStep = std::max(param.yStep, (param.yMax - param.yMin) / 1000);
}

void CMeasure::CopyMeasureParamToDlg(wint_MeasureParamType* record) {
  // Redrawn first, so that the statistics copied below are those the redraw has just brought up to
  // date. This happens even for a null record.
  DisplayImageWithMarkers();
  if (record == nullptr) return;
  // The dialog's own choice of edited marker survives the copy.
  const i32 edited = record->editedMarker;
  *record = param;
  record->editedMarker = edited;
}

// The marker is wiped, not freed, so it must be new or already hold no buffers.
void CMeasure::InitMeasureMarkerType(MeasureMarkerType* marker) {
  if (marker == nullptr) return;
  std::memset(static_cast<void*>(marker), 0, sizeof *marker);
  marker->imageId = imageId;
  // IDs only count up, so a deleted marker's number does not return before ResetMeasure.
  marker->id = u32(nextId++);
  marker->colour = spectroscopy != 0 ? GetPlotColour(i32(marker->id) - 1) : 255;
  std::snprintf(marker->name, sizeof marker->name, "%d", int(marker->id));
  // Depends on the image having a set, not on spectroscopy being asked for. If memory runs out
  // perVoltage stays null, which its users test for.
  if (image != nullptr && image->mappingSetData != nullptr) {
    const i32 images = std::max<i32>(image->mappingSetData->ImageCount, 1);
    marker->perVoltage = static_cast<float*>(std::calloc(std::size_t(images), sizeof(float)));
    if (marker->perVoltage == nullptr) ReportError(err::kNotEnoughMemory);
  }
  param.averageValid = 0;
}

// Sets both ends to 0, unlike Construct, which marks them not applicable.
void CMeasure::ResetYScale(std::uint32_t diffType) {
  const int d = DiffSpecType2Index(diffType);
  yRangeLow[d] = yRangeHigh[d] = 0;
}

// An unknown type is reported and mapped to 0, so the result can index the range arrays.
int CMeasure::DiffSpecType2Index(std::uint32_t diffType) {
  if (diffType <= 4) return int(diffType);
  ReportError(kInternalError, "DiffSpecType2Index(%d)", int(diffType));
  return 0;
}

int CMeasure::CountNoOfMarkers(const ImageHeaderType* im) {
  if (im == nullptr || param.markers == nullptr) return 0;
  int n = 0;
  for (i32 i = 0; i < param.markerCount; ++i) n += param.markers[i].imageId == im->itemId;
  return n;
}

// Outside the image the result is 0, which the caller cannot tell from a true 0.
float CMeasure::GetZdata(POINTs pixel, bool physical) {
  if (image == nullptr || image->pixelData == nullptr || pixel.x < 0 || pixel.x >= nx ||
      pixel.y < 0 || pixel.y >= ny)
    return 0.0f;
  const u16 raw = image->pixelData[std::size_t(pixel.y) * nx + pixel.x];
  return physical ? MeasureRawValue(image, raw) : float(raw);
}

// The first and last columns stand at the two ends of the scan: with 256 columns and a size of
// 100, column 255 gives 100 and column 0 gives 0. A single column gives 0.
float CMeasure::Convert2UnitsFromNx(int column) {
  if (image == nullptr) return 0;
  const f32 size = image->scanSizeX;
  const f32 v = nx > 1 ? f32(column) / f32(nx - 1) * size : 0.0f;
  return v <= 0 ? 0.0f : v >= size ? size : v;
}

float CMeasure::Convert2UnitsFromNy(int row) {
  if (image == nullptr) return 0;
  const f32 size = image->scanSizeY;
  const f32 v = ny > 1 ? f32(row) / f32(ny - 1) * size : 0.0f;
  return v <= 0 ? 0.0f : v >= size ? size : v;
}

// Scales by nx, not nx - 1, and cuts off the fraction: with 256 columns and a size of 100, 50
// gives 128, and 100 gives 256, held to 255. The negated tests also turn a NaN into 0.
int CMeasure::ConvertUnitsToNx(float length) {
  if (image == nullptr || !(image->scanSizeX > 0)) return 0;
  const f64 v = f64(length) / image->scanSizeX * nx;
  if (!(v > 0)) return 0;
  return v >= nx - 1 ? nx - 1 : int(v);
}

// Works as ConvertUnitsToNx does, over the rows.
int CMeasure::ConvertUnitsToNy(float length) {
  if (image == nullptr || !(image->scanSizeY > 0)) return 0;
  const f64 v = f64(length) / image->scanSizeY * ny;
  if (!(v > 0)) return 0;
  return v >= ny - 1 ? ny - 1 : int(v);
}

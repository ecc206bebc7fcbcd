// The host's entry points to particle analysis: which image each works on,
// how the dialog records are refreshed and taken back, and the statistics
// texts. The operations are proc/imaging/particles.* and
// particle_statistics.*.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "display/board.h"
#include "display/image_layout.h"
#include "display/mode_texts.h"
#include "proc/imaging/analysis_text.h"
#include "proc/imaging/particle_statistics.h"
#include "proc/imaging/particles.h"
#include "proc/imaging/profiles.h"
#include "proc/interface/analysis_state.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/library_records.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/prompts.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_particles.h"

using vorlan::proc::TraceExport;

namespace {

// These go into the control state words of ParticleParam; dl_GetParticleParam writes one of the
// two into every entry.
constexpr u32 kEnabled = 1, kDisabled = 2;
// Each mode number travels both ways: it is handed to ap_ParticleDisplay when picking starts, and
// dl_ParticlePointer_Callback tells the two kinds of answer apart by it.
constexpr i16 kShootMode = 18, kChooseMode = 26;
constexpr i32 kPointerMode = 2;
constexpr i16 kMinBins = 3, kMaxBins = 128;

// The images are kept by id: an image erased meanwhile reads as none.
struct ParticleDialogs {
  // Signed 64 bits leave room for -1 as "none" beside every unsigned 32-bit item id.
  i64 sourceId = -1;    // ParticleSourceImPtr
  i64 particleId = -1;  // ParticleImPtr
  // Thresholds the present particle image was made with. dl_GetParticleParam compares them with
  // the dialog's to find out whether that image is stale.
  i32 lastLow = -1, lastHigh = -1;
  bool ready = false;  // statistics compiled
  // Above zero while a pointer answer is being handled, which bars nested calls.
  i32 pointerDepth = 0;
  void Reset() { *this = {}; }
};
ParticleDialogs g_particles;

// The sign test must come before the cast: -1 turned into u32 would be looked up as id 4294967295.
ImageHeaderType* ItemOf(i64 id) {
  return id < 0 ? nullptr : GetDataItemFromId(static_cast<u32>(id));
}
ImageHeaderType* ParticleImage() { return ItemOf(g_particles.particleId); }
ImageHeaderType* SourceImage() { return ItemOf(g_particles.sourceId); }
i64 IdOf(const ImageHeaderType* item) { return item != nullptr ? i64(item->itemId) : -1; }

void ClearSelectionRect() {
  std::fill(std::begin(ParticleSttsParam.rect), std::end(ParticleSttsParam.rect), 0);
  ParticleSttsParam.rectColour = 0;
}

// Drops the reference only. A caller that also wants the image gone must erase it first, as
// dl_GetParticleParam does, because the id is lost here.
void ForgetParticleImage() {
  g_particles.particleId = -1;
  g_particles.lastLow = g_particles.lastHigh = -1;
  ClearSelectionRect();
}

// The statistics texts of the statistics record, lengths in units of
// 10^power (factor f); nothing without particles.
void StatisticsTexts(i32 power, f64 f) {
  // GetParticleValues is called with rising indexes until it answers non-zero, so n ends as the
  // number of particles. Areas are divided by f twice and perimeters once: areas of 2e-14, 4e-14
  // and 6e-14 with f = 1e-9 give a total of 120000 and a mean of 40000.
  f64 sum = 0, perimeter = 0, area = 0, p = 0;
  i32 n = 0;
  while (GetParticleValues(n, &area, nullptr, &p, nullptr) == 0) {
    sum += area;
    perimeter += p;
    ++n;
  }
  if (n == 0) return;
  const char* u = UnitsZ(power, 0);
  const f64 mean = sum / f / f / n, total = sum / f / f, meanP = perimeter / f / n;
  ParticleSttsParam.meanArea.Assign(
      FormatText("Mean area : %.*f%s", GetDecimalPlaces(mean), mean, u).c_str());
  ParticleSttsParam.totalArea.Assign(
      FormatText("Total area : %.*f%s", GetDecimalPlaces(total), total, u).c_str());
  ParticleSttsParam.meanPerimeter.Assign(
      FormatText("Mean perimeter : %.*f%s", GetDecimalPlaces(meanP), meanP, u).c_str());
  ParticleSttsParam.particleCount.Assign(FormatText("No of particles : %d", n).c_str());
  // The ratio is particle area over scan area, both unscaled, so f plays no part. The scan size
  // comes from the current item, so the caller must have made the right image current; a zero side
  // gives a dash instead of a division by zero.
  const ImageHeaderType* item = GetCurrentData();
  const f64 sx = item != nullptr ? item->scanSizeX : 0.0,
            sy = item != nullptr ? item->scanSizeY : 0.0;
  ParticleSttsParam.sRatio.Assign(
      sx != 0 && sy != 0 ? FormatText("S Ratio : %.3f", sum / sx / sy).c_str() : "S Ratio : -");
}

// Fills the 256 x 256 preview from the particle image, or from the source while there is none.
// Without a usable image the old preview stays.
void DrawParticleView() {
  const ImageHeaderType* particles = ParticleImage();
  const ImageHeaderType* item = particles != nullptr ? particles : SourceImage();
  if (item == nullptr || !CheckHeaderIsImageType(item)) return;
  const i32 low = ParticleParam.thresholdLow, high = ParticleParam.thresholdHigh;
  for (i32 r = 0; r < 256; ++r)
    for (i32 c = 0; c < 256; ++c) {
      // Nearest-pixel sampling that maps 0 to the first and 255 to the last row or column. With ny
      // = 512, r = 1 reads row 2 and r = 255 row 511; a smaller image repeats its pixels.
      const i32 row = (item->ny - 1) * r / 255, col = (item->nx - 1) * c / 255;
      // The high byte of the raw value indexes the colour table, and the thresholds below are
      // compared with the resulting level, not with the raw value. Both limits are inclusive.
      const u8 level = item->lut[item->pixelData[std::size_t(row) * item->nx + col] >> 8];
      ParticleParam.particleView[r * 256 + c] =
          particles != nullptr ? level : (level >= low && level <= high ? 255 : 0);
    }
}

// Describes a newly chosen source image in ParticleParam. The physical values at raw 0 and raw
// 65535 are divided by one factor taken from their span, so both fit the single unit text: with a
// factor of 1e-9, -2e-8 and 3e-8 become -20 and 30.
void SetUpParticleParam(ImageHeaderType* item) {
  const f64 zlow = GetImageDataValue(1, 0, item), zhigh = GetImageDataValue(1, 65535, item);
  f64 f = 1.0;
  const i32 p = GetUnitPrefixPower(std::fabs(zhigh - zlow), &f);
  GetImageData(item, ParticleParam.imageView, 256, 256, &ParticleParam.title, ParticleParam.info,
               dl_AreaUnits());
  ParticleParam.rawZeroValue = zlow / f;
  ParticleParam.rawFullValue = zhigh / f;
  ParticleParam.unit.Assign(GetImageUnitStr(item, p, 0));
  std::copy(std::begin(item->lut), std::end(item->lut), ParticleParam.lut);
  ParticleParam.histogramBins = kMaxBins;
}

}  // namespace

// Forgets the ids, thresholds and flags here together with the state of the detection and
// statistics modules. No image is erased.
void ResetParticleAnalysis() {
  g_particles.Reset();
  ResetParticleDetection();
  ResetParticleStatistics();
}

void dl_ErodeBilevelImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_ErodeBilevelImage      ");
  ErodeBilevelImage(ParticleImage());
}

void dl_DilateBilevelImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_DilateBilevelImage     ");
  DilateBilevelImage(ParticleImage());
}

void dl_IsolateBilevelImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_IsolateBilevelImage    ");
  ImageHeaderType* item = ParticleImage();
  // The callback supplies the smallest size in pixels; a zero answer from the prompt is passed on
  // as false.
  IsolateParticles(item, [](i32* pixels) {
    return PromptNumber(0, "Enter smallest particle size/pixels : ", "", pixels, 7) != 0;
  });
  // The statistics are compiled again because isolating can change the set of particles. The
  // summary texts are not rebuilt here; dl_GetParticleSttsParam does that.
  CompileParticleStats(item, &ParticleSttsParam);
}

void dl_ShootObjects() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_ShootObjects           ");
  if (CheckParticleImage(ParticleImage())) ap_ParticleDisplay(kShootMode, kPointerMode);
}

void dl_pb_ParticleSttsChoose() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_ParticleSttsChoose");
  ImageHeaderType* item = ParticleImage();
  if (!CheckParticleImage(item)) return;
  // The particle image is put on display first when the display flag is clear, so that picking
  // starts with it shown.
  if (GetDisplayFlag() == 0) DisplayImage(item, 0);
  ap_ParticleDisplay(kChooseMode, kPointerMode);
}

void dl_ToggleConnectivity() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_ToggleConnectivity     ");
  ToggleConnectivity();
}

std::int16_t dl_GetConnectivity() {
  if (!vorlan::proc::LibraryReady()) return 0;
  TraceExport("dl_GetConnectivity        ");
  return static_cast<std::int16_t>(GetConnectivity());
}

std::int32_t dl_WriteObjectStatistics(const char* path) {
  if (!vorlan::proc::LibraryReady()) return 0;
  TraceExport("dl_WriteObjectStatistics  ");
  // A path longer than the library keeps is refused, never cut.
  if (path == nullptr || !PathFits(path)) {
    // A null path is reported as an empty one.
    ReportFileError(vorlan::err::kDataFileOpen, path != nullptr ? path : "");
    return 0;
  }
  return WriteParticleStatistics(ParticleImage(), path, dl_AreaUnits());
}

void dl_pb_DisplayParticleHist() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_DisplayParticeHist");
  StatisticsHistogram(ParticleImage(), &ParticleParam);
}

void dl_GetObjectStatistics() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_GetObjectStatistics    ", 1);
}
void dl_CompileObjectStatistics() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_CompileObjectStatistics", 1);
}
void dl_StatisticsHistogram() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_StatisticsHistogram    ", 1);
}

// Answers 1 when the library is not ready or a call is nested, otherwise what the operation
// returned. The cast to u16 keeps that non-negative: -1 reaches the host as 65535. An unknown mode
// is reported and answers 0.
std::int32_t dl_ParticlePointer_Callback(std::int16_t mode, std::int16_t x, std::int16_t y,
                                         std::int16_t buttons) {
  if (!vorlan::proc::LibraryReady()) return 1;
  // An answer arriving while the last is still handled is dropped.
  if (g_particles.pointerDepth > 0) return 1;
  ++g_particles.pointerDepth;
  std::int32_t result = 0;
  if (mode == kShootMode)
    result = static_cast<u16>(ShootParticle(ParticleImage(), x, y, buttons));
  else if (mode == kChooseMode)
    result = static_cast<u16>(DoChooseObject(ParticleImage(), x, y, buttons));
  else
    ReportError(kInternalError, "dl_ParticlePointer_Callback_handle=%d", mode);
  // Every path after the increment must reach this line; a return in between would block all later
  // pointer answers.
  --g_particles.pointerDepth;
  return result;
}

void dl_GetParticleParam(wint_ParticleParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_GetParticleParam");
  if (record == nullptr) return;
  // Initialising binds the dialog to the current item. The id is kept even when the item is no
  // image, but then the description in ParticleParam is left as it was.
  if (record->initialise != 0) {
    ImageHeaderType* item = GetCurrentData();
    if (item != nullptr && CheckHeaderIsImageType(item)) SetUpParticleParam(item);
    g_particles.sourceId = IdOf(item);
    ForgetParticleImage();
  }
  ImageHeaderType* particles = ParticleImage();
  // A particle image belongs to one pair of thresholds. If it was made for 40 to 200 and the
  // dialog now says 50 to 200, it is erased and the preview falls back to the thresholded source.
  if (particles != nullptr && IsBilevelImage(particles, false) &&
      (g_particles.lastLow != ParticleParam.thresholdLow ||
       g_particles.lastHigh != ParticleParam.thresholdHigh)) {
    EraseCurrentData(particles);
    ForgetParticleImage();
    particles = nullptr;
  }
  // All controls are enabled first, so those disabled by an earlier call come back when the
  // particle image appears or goes.
  for (u32& s : ParticleParam.controlStates) s = kEnabled;
  for (u32& s : ParticleParam.controlStates2) s = kEnabled;
  if (particles != nullptr && IsBilevelImage(particles, false)) {
    ParticleParam.controlStates2[2] = kDisabled;
  } else {
    for (i32 k : {0, 2, 3, 4, 5, 6, 7, 8}) ParticleParam.controlStates[k] = kDisabled;
    ParticleParam.controlStates2[1] = kDisabled;
  }
  // The preview and histogram are written into ParticleParam, so both must precede the copy to the
  // host's record, and both must follow the erasing above.
  DrawParticleView();
  StatisticsHistogram(particles, &ParticleParam);
  *record = ParticleParam;
  // Set after the copy, which would overwrite it; the detection module holds the valid
  // connectivity.
  record->connectivity = static_cast<std::int16_t>(GetConnectivity());
}

void dl_SetParticleParam(wint_ParticleParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SetParticleParam");
  if (record == nullptr) return;
  // The limit is applied to the host's own record, so the caller sees it too: 2 becomes 3 and 500
  // becomes 128. New thresholds take effect at the next dl_GetParticleParam or initialising
  // dl_GetParticleSttsParam.
  record->histogramBins = std::clamp(record->histogramBins, kMinBins, kMaxBins);
  ParticleParam = *record;
  SetConnectivity(record->connectivity);
}

// With init alone it makes the particle image and its statistics, with fin alone it frees the
// statistics, and with neither it compiles them again for the existing image. Until an init has
// succeeded in setting ready, other calls return with the host's record untouched.
void dl_GetParticleSttsParam(wint_ParticleSttsParamType* record, std::int16_t init,
                             std::int16_t fin) {
  if (!vorlan::proc::LibraryReady()) return;
  char trace[80];
  std::snprintf(trace, sizeof trace, "dl_GetParticleSttsParam init=%d fin=%d", init, fin);
  TraceExport(trace);
  if (!g_particles.ready && !(init != 0 && fin == 0)) return;
  // Old statistics and the selection, which refers to them, go before anything new is compiled.
  if (g_particles.ready && (init != 0 || fin != 0)) {
    FreeParticleStats();
    SetSelectedParticle(-1);
    g_particles.ready = false;
  }
  if (!g_particles.ready && init != 0) {
    ImageHeaderType* source = SourceImage();
    const i32 low = ParticleParam.thresholdLow, high = ParticleParam.thresholdHigh;
    g_particles.particleId = IdOf(GenerateBilevelImage(source, low, high));
    g_particles.lastLow = low;
    g_particles.lastHigh = high;
    // The scale below and the S ratio in StatisticsTexts read the current item's scan size, so the
    // source must be current by then.
    if (source != nullptr) SetCurrentData(source);
    CompileParticleStats(ParticleImage(), &ParticleSttsParam);
    g_particles.ready = true;
    const ImageHeaderType* item = GetCurrentData();
    i32 power = 0;
    f64 f = 1.0;
    // The shorter side chooses the prefix: a scan of 2e-6 by 5e-7 is scaled for 5e-7.
    if (item != nullptr && item->scanSizeX > 0 && item->scanSizeY >= 0)
      power = GetUnitPrefixPower(std::min(item->scanSizeX, item->scanSizeY), &f);
    StatisticsTexts(power, f);
  } else if (init == 0 && fin == 0) {
    CompileParticleStats(ParticleImage(), &ParticleSttsParam);
    g_particles.ready = true;
    // Power 0 and factor 1.0 leave the lengths unscaled on this path.
    StatisticsTexts(0, 1.0);
  }
  if (record != nullptr) *record = ParticleSttsParam;
}

void dl_SetParticleSttsParam(wint_ParticleSttsParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_SetParticleSttsParam");
  if (record == nullptr) return;
  ImageHeaderType* particles = ParticleImage();
  if (particles != nullptr && IsBilevelImage(particles, false)) {
    // The row must be turned into a particle before SortParticles changes the order. If row 2
    // showed particle 7, particle 7 stays selected wherever the new order puts it.
    const i32 particle = GetSortedParticle(record->selectedRow);
    ParticleSttsParam = *record;
    SortParticles(record->sortOrder);
    SetSelectedParticle(particle);
    GetParticleRect(particles, record, particle);
  } else {
    SetSelectedParticle(-1);
    GetParticleRect(nullptr, record, -1);
  }
}

// Rows count from 1 here and from 0 in the statistics module. Answers 4 when there is no
// description, 1 for the selected row and 2 for another; with nothing selected, row 1 counts as
// selected.
std::int16_t dl_ParticleSttsGetDesc(std::int16_t row, HostString* columns) {
  if (!vorlan::proc::LibraryReady()) return 4;
  std::string texts[5];
  if (ParticleSttsDesc(row - 1, texts) == 4) return 4;
  if (columns != nullptr)
    for (i32 k = 0; k < 5; ++k) columns[k].Assign(texts[k].c_str());
  const i32 selected = GetSelectedParticle();
  if (selected >= 0 ? GetSortedParticle(row - 1) == selected : row == 1) return 1;
  return 2;
}

// Calling this is an error; the two-level image is made by dl_GetParticleSttsParam when it
// initialises.
void dl_GenerateBilevelImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_GenerateBilevelImage   ");
  ReportError(kInternalError, "Should not execute dl_GenerateBilevelImage()");
}

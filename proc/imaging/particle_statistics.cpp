/*
 * Scans a bilevel image for particles and serves the results as a sorted list, a highlight
 * rectangle, a text file and a histogram. CompileParticleStats fills the shared table and its sort
 * order, and the query functions read those until the next compile or free. Writing the file and
 * building the histogram scan the image again into tables of their own, so they leave the shared
 * results and the selection as they were. Particles are numbered in raster order; a list row
 * becomes a particle number only through the sort order.
 */
#include "proc/imaging/particle_statistics.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "base/cancel_dialog.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/item_view.h"
#include "base/messages.h"
#include "base/wait_cursor.h"
#include "display/board.h"
#include "display/image_layout.h"
#include "display/mode_texts.h"
#include "platform/safe_file.h"
#include "proc/imaging/analysis_text.h"
#include "proc/imaging/particles.h"
#include "vorlan/particle_records.h"

namespace {

// The state shared by the functions below. After a successful compile, order has one entry for
// each particle in the table. The u16 entries suffice because a scan holds at most 32767
// particles.
struct ParticleStatistics {
  ParticleTable table;
  std::vector<u16> order;  // sorted row -> particle
  u32 sortOrder = kSortNone;
  // A particle number, not a list row, so sorting does not move the selection; -1 means none.
  i32 selected = -1;
  i32 separator = kSeparatorTab;
  bool suppressHeader = false;
  void Reset() { *this = {}; }
};
ParticleStatistics g_stats;

// Area over perimeter squared; 0 for a perimeter of 0.
f64 Shape(f64 area, f64 perimeter) { return perimeter > 0 ? area / (perimeter * perimeter) : 0.0; }

f64 SortKey(const ParticleTable& t, u32 order, i32 k) {
  switch (order) {
    case kSortArea: return t.area[k];
    case kSortPerimeter: return t.perimeter[k];
    case kSortShape: return Shape(t.area[k], t.perimeter[k]);
    default: return 0;
  }
}

// The cancel dialog's progress for the scan: false once Cancel is pressed.
class ScanProgress {
 public:
  explicit ScanProgress(i32 rows)
      : rows_(rows), open_(OpenCancelDialog("Processing - Please wait") != 0) {}
  ~ScanProgress() {
    if (open_) CloseCancelDialog();
  }
  bool Row(i32 row) {
    // Without a dialog there is nothing to cancel, so the scan runs on.
    if (!open_) return true;
    char text[32];
    // Row 256 of 512 shows 50%; the last row shows 99%, since a row is announced before it is
    // scanned.
    std::snprintf(text, sizeof text, "%d%%", rows_ > 0 ? row * 100 / rows_ : 100);
    SetCancelDialogText2(text);
    PumpCancelDialog(1);
    return IsCancelPressed() != 0;
  }

 private:
  i32 rows_;
  bool open_;
};

}  // namespace

// Gives false for every outcome but a finished scan. Too many particles and lack of memory are
// reported here, so callers just return; a cancelled scan stays silent.
bool ScanParticles(ImageHeaderType* item, ParticleTable* table) {
  ap_SetHourGlass(1);
  ScanProgress progress(item->ny);
  // The physical size of one pixel, which carries the scan's units into area and perimeter.
  const f64 dx = item->nx > 0 ? item->scanSizeX / item->nx : 0.0;
  const f64 dy = item->ny > 0 ? item->scanSizeY / item->ny : 0.0;
  const ScanResult r = ScanParticlePixels(PlaneOfImage(item), GetConnectivity(), dx, dy, table,
                                          [&progress](i32 row) { return progress.Row(row); });
  ap_SetHourGlass(0);
  if (r == ScanResult::kTooManyParticles) ReportError(err::kTooManyParticles);
  if (r == ScanResult::kOutOfMemory) ReportError(err::kNotEnoughMemory);
  return r == ScanResult::kDone;
}

// A return of 0 stands for a refused item, a failed scan and an image without particles alike.
i32 CompileParticleStats(ImageHeaderType* item, wint_ParticleSttsParamType* record) {
  // Old results go before any check, so a refusal cannot leave the list describing another image.
  // The sort order and selection survive this.
  FreeParticleStats();
  if (!RequireImage(item) || !IsBilevelImage(item, true)) return 0;
  if (GetDisplayFlag() == 0) DisplayImage(item, 0);
  if (!ScanParticles(item, &g_stats.table)) return 0;
  const i32 count = g_stats.table.Count();
  if (count > 0) {
    // SortParticles fills the entries that exist and does not resize, so the size must be set
    // first.
    g_stats.order.resize(std::size_t(count));
    SortParticles(record != nullptr ? record->sortOrder : g_stats.sortOrder);
    if (record != nullptr) record->text[0] = '\0';
    // A selection kept from an earlier image may be past the end: number 5 is dropped when only 3
    // particles were found.
    if (g_stats.selected >= count) g_stats.selected = -1;
  }
  return count;
}

void FreeParticleStats() {
  g_stats.table.Clear();
  g_stats.order.clear();
}

i32 ParticleCount() { return g_stats.table.Count(); }

void SortParticles(u32 order) {
  g_stats.sortOrder = order;
  // Starting from raster order makes ties predictable and gives an unknown sort order a defined
  // result.
  std::iota(g_stats.order.begin(), g_stats.order.end(), u16{0});
  if (order != kSortArea && order != kSortPerimeter && order != kSortShape) return;
  const ParticleTable& t = g_stats.table;
  // Ascending, with equal keys in raster order: areas 5, 2, 5 give the order 1, 0, 2.
  std::stable_sort(g_stats.order.begin(), g_stats.order.end(),
                   [&](u16 a, u16 b) { return SortKey(t, order, a) < SortKey(t, order, b); });
}

// Takes a particle number, not a list row. Any output may be null; a number out of range sets the
// given outputs to 0 and returns 1.
i32 GetParticleValues(i32 n, f64* area, f64* pixels, f64* perimeter, f64* shape) {
  const ParticleTable& t = g_stats.table;
  const bool inside = n >= 0 && n < t.Count();
  const f64 a = inside ? t.area[n] : 0, p = inside ? t.perimeter[n] : 0;
  if (area != nullptr) *area = a;
  if (pixels != nullptr) *pixels = inside ? t.pixels[n] : 0;
  if (perimeter != nullptr) *perimeter = p;
  if (shape != nullptr) *shape = Shape(a, p);
  return inside ? 0 : 1;
}

// Returns -1 for a row outside the list, which is how ParticleSttsDesc detects its end.
i32 GetSortedParticle(i32 row) {
  if (row < 0 || row >= static_cast<i32>(g_stats.order.size())) return -1;
  return g_stats.order[std::size_t(row)];
}

void SetSelectedParticle(i32 particle) { g_stats.selected = particle; }
i32 GetSelectedParticle() { return g_stats.selected; }

// Tests bounding boxes and not pixels, so a point in the background near a particle can match.
// Where boxes overlap, the particle first in raster order wins.
i32 FindParticleAt(i32 x, i32 y) {
  const ParticleTable& t = g_stats.table;
  for (i32 k = 0; k < t.Count(); ++k)
    if (x >= t.x0[k] && x <= t.x1[k] && y >= t.y0[k] && y <= t.y1[k]) return k;
  return -1;
}

void GetParticleRect(const ImageHeaderType* item, wint_ParticleSttsParamType* record,
                     i32 particle) {
  // Cleared first, so a missing item or particle leaves an empty rectangle with colour 0.
  std::fill(std::begin(record->rect), std::end(record->rect), 0);
  record->rectColour = 0;
  const ParticleTable& t = g_stats.table;
  if (item == nullptr || particle < 0 || particle >= t.Count()) return;
  // A one-pixel side maps to 0.
  auto scale = [](i32 v, i32 n) { return n > 1 ? v * 255 / (n - 1) : 0; };
  // Image pixels are mapped to 0..255 whatever the image size: with 512 columns, column 256 gives
  // 127 and column 511 gives 255.
  const i32 x0 = scale(t.x0[particle], item->nx), x1 = scale(t.x1[particle], item->nx);
  const i32 y0 = scale(t.y0[particle], item->ny), y1 = scale(t.y1[particle], item->ny);
  record->rect[0] = std::min(x0, x1);
  record->rect[1] = std::min(y0, y1);
  record->rect[2] = std::max(x0, x1);
  record->rect[3] = std::max(y0, y1);
  record->rectColour = 0xFFFF00;
}

// The first column shows the list row counted from 1, so it changes meaning with the sort order.
// Past the end the columns are left as passed.
i32 ParticleSttsDesc(i32 row, std::string columns[5]) {
  const i32 k = GetSortedParticle(row);
  if (k < 0) return 4;
  const ParticleTable& t = g_stats.table;
  columns[0] = FormatText("%3d)", row + 1);
  columns[1] = FormatText("%10.2f", t.area[k]);
  columns[2] = FormatText("%8d", static_cast<int>(t.pixels[k]));
  columns[3] = FormatText("%10.3f", t.perimeter[k]);
  columns[4] = t.perimeter[k] > 0 ? FormatText("%10.3f", Shape(t.area[k], t.perimeter[k]))
                                  : FormatText("%10s", "-");
  return 2;
}

void SetParticleTextFormat(i32 separator, bool suppressHeader) {
  g_stats.separator = separator;
  g_stats.suppressHeader = suppressHeader;
}

// Lines come in raster order with numbers from 1, so they need not match the rows of a sorted
// list.
i32 WriteParticleStatistics(ImageHeaderType* item, const char* path, const char* areaUnits) {
  if (!RequireImage(item) || !IsBilevelImage(item, true)) return 0;
  ParticleTable t;
  if (!ScanParticles(item, &t)) return 0;
  // No particles counts as success, and the function returns before a file is opened.
  if (t.Count() == 0) {
    TracePrintf("Write statistics for %u particles to disk.\n", 0u);
    return 1;
  }
  vorlan::platform::SafeFile file(path != nullptr ? path : "", vorlan::platform::SafeFile::kText);
  if (!file) return 0;
  // A separator setting outside the three gives none.
  const char* s = g_stats.separator == kSeparatorBlank   ? " "
                  : g_stats.separator == kSeparatorComma ? ","
                  : g_stats.separator == kSeparatorTab   ? "\t"
                                                         : "";
  std::FILE* f = file.get();
  if (!g_stats.suppressHeader)
    std::fprintf(f, "Number%sX1%sY1%sX2%sY2%sArea/nm%s%sArea/pix%sPerimeter/nm%sArea/Perimeter%s\n",
                 s, s, s, s, s, areaUnits, s, s, s, areaUnits);
  for (i32 k = 0; k < t.Count(); ++k) {
    std::fprintf(f, "%d%s%d%s%d%s%d%s%d%s%E%s%d%s%E%s", k + 1, s, t.x0[k], s, t.y0[k], s, t.x1[k],
                 s, t.y1[k], s, t.area[k], s, static_cast<int>(t.pixels[k]), s, t.perimeter[k], s);
    if (t.perimeter[k] > 0)
      std::fprintf(f, "%E\n", Shape(t.area[k], t.perimeter[k]));
    else
      std::fprintf(f, "-\n");
  }
  // Success is reported only after Commit, so a write that fails at the end still returns 0.
  if (!file.Commit()) {
    ReportFileError(vorlan::ErrnoCode(file.error()), path);
    return 0;
  }
  TracePrintf("Write statistics for %u particles to disk.\n", static_cast<unsigned>(t.Count()));
  return 1;
}

void StatisticsHistogram(ImageHeaderType* item, wint_ParticleParamType* record) {
  // Old results are cleared before the checks, so each early return leaves an empty histogram.
  std::fill(std::begin(record->histogram), std::end(record->histogram), 0u);
  for (HostString& label : record->binLabels) label.Clear();
  record->histogramTitle.Clear();
  if (item == nullptr || !CheckHeaderIsImageType(item) || !IsBilevelImage(item, false)) return;
  ParticleTable t;
  if (!ScanParticles(item, &t) || t.Count() == 0) return;
  const i32 bins = std::min<i32>(record->histogramBins, 256);
  const u32 kind = record->histogramKind;
  std::vector<f64> values(std::size_t(t.Count()));
  for (i32 k = 0; k < t.Count(); ++k) {
    switch (kind) {
      case kHistogramShape: values[k] = Shape(t.area[k], t.perimeter[k]); break;
      case kHistogramPerimeter: values[k] = t.perimeter[k]; break;
      case kHistogramArea: values[k] = t.area[k]; break;
      default: ReportError(kInternalError, "StatisticsHistogram 1 %d", static_cast<int>(kind));
    }
  }
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  // Both ends exist because an empty table has already returned.
  const f64 min = *lo, range = *hi - *lo;
  switch (kind) {
    case kHistogramShape: record->histogramTitle.Assign("Shape"); break;
    case kHistogramPerimeter: record->histogramTitle.Assign("Perimeter"); break;
    case kHistogramArea: record->histogramTitle.Assign("Area"); break;
    default: ReportError(kInternalError, "StatisticsHistogram %d", static_cast<int>(kind));
  }
  if (bins < 1) return;
  for (i32 k = 0; k < bins; ++k) {
    // Labels are lower bin edges: values from 2 to 10 in 4 bins are labelled 2, 4, 6 and 8.
    const f64 v = k * range / bins + min;
    record->binLabels[k].Assign(FormatText("%.*f", GetDecimalPlaces(v), v).c_str());
  }
  // Bin k holds min + k range / bins up to the next; the largest value
  // falls in the last bin.
  for (const f64 v : values) {
    // In that example 5 gives 1.5 and falls in bin 1, while 10 gives 4 and is clamped to bin 3.
    // When all values are equal, the range is 0 and they share bin 0.
    const i32 bin = range > 0 ? static_cast<i32>((v - min) / range * bins) : 0;
    ++record->histogram[std::clamp(bin, 0, bins - 1)];
  }
}

// Unlike FreeParticleStats, this also restores the default sort order, selection and text format.
void ResetParticleStatistics() { g_stats.Reset(); }

// The multi-spectra display: the plot items built from the spectra in
// memory (two for a ramp that turns), the host's parameter exchange, the
// overlay plot with its legends and the line-marker readouts.
#include "proc/interface/multi_spec_disp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/number_text.h"
#include "base/physical_values.h"
#include "base/spectrum_turning_point.h"
#include "display/chart.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/graphics.h"
#include "display/image_layout.h"
#include "display/mode_texts.h"
#include "display/primitives.h"
#include "display/spec_axis_titles.h"
#include "display/spectrum_plot.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/code_conversions.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/settings_blocks.h"
#include "proc/spectra/spectrum_analysis.h"

namespace {

constexpr i32 kPlotSize = 512;
constexpr i32 kLegendWindow = 768;
constexpr int kLegendFont = 5;
constexpr i16 kItemColour = 35;
// The leading part of the host's parameter set that is copied byte for byte to and from
// MultiSpecPlotSettings, so both types must keep the same layout over it.
constexpr std::size_t kSettingsBytes = 126;
constexpr int kTitleBytes = 200;
constexpr f64 kAxisLimit = 1e30;  // beyond it an axis value is no float

CMultiSpecDisp g_display;

bool IsHistogram(const ImageHeaderType* h) { return h != nullptr && h->kind == kKindHistogram; }
f64 PhysicalX(const ImageHeaderType* h, f64 x) { return ConvertValueIfHistogram(h, x, 0); }
// Callers bypass this for a histogram and use its stored Y values unchanged. Limits, curves and
// readouts must all make that same choice, or they would disagree.
f64 PhysicalY(const ImageHeaderType* h, f64 y) { return ConvertValueUnlessHistogram(h, y, 0); }

// The gate through which items reach their data. A negative id is refused before the cast, which
// would turn -1 into 4294967295. A non-null result has data and at least one point, so callers
// read specData without further checks. The lookup is repeated on each use, so an item whose id no
// longer resolves to a spectrum yields null.
ImageHeaderType* SpectrumOf(i32 id) {
  if (id < 0) return nullptr;
  ImageHeaderType* h = GetDataItemFromId(u32(id));
  return h != nullptr && CheckHeaderIsSpecType(h) && h->specData != nullptr && h->nx > 0 ? h
                                                                                         : nullptr;
}

// Names the sweep from its X values: the start is compared with the turning point if there is one,
// else with the last point. In the default case X running from -1 to 1 without a turn gives
// "Down->Up". Equal ends count as rising.
const char* SweepName(const ImageHeaderType* h, int turn) {
  // specData holds nx Y values followed by the X values, so X begins at offset nx.
  const f32* x = h->specData + h->nx;
  const bool falls = turn > 0 ? x[0] > x[turn] : x[0] > x[h->nx - 1];
  switch (i32(h->mode)) {
    case acq::kISCurve:
    case acq::kForceCurve:
      if (turn > 0) return falls ? "Out->In->Out" : "In->Out->In";
      return falls ? "Out->In" : "In->Out";
    case acq::kFrictionForceCurve:
      if (turn > 0) return falls ? "Left->Right->Left" : "Right->Left->Right";
      return falls ? "Left->Right" : "Right->Left";
    default:
      if (turn > 0) return falls ? "Up->Down->Up" : "Down->Up->Down";
      return falls ? "Up->Down" : "Down->Up";
  }
}

// The header path split into folder (with its separator) and file name
// without extension; a dot next to a separator or in ".." is no extension.
// A slash separates too: the platform keeps POSIX paths as they are.
void SplitPath(const ImageHeaderType* h, std::string* directory, std::string* name) {
  // The length is bounded by the field because a path that fills it has no terminator.
  const std::string path(h->path, strnlen(h->path, sizeof h->path));
  // "D:\data\a.b.dat" splits into "D:\data\" and "a.b": only the last extension goes. A name whose
  // only dot comes first, such as ".dat", is kept whole.
  const std::size_t cut = path.find_last_of("\\/:");
  *directory = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  *name = cut == std::string::npos ? path : path.substr(cut + 1);
  const std::size_t dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0 || (*name)[dot - 1] == '.' ||
      (dot + 1 < name->size() && (*name)[dot + 1] == '.'))
    return;
  name->resize(dot);
}

// The current colour table's entry 35 takes the RGB colour (red in the low
// byte), the colour a curve or legend of its item is drawn in.
void SetItemColour(u32 rgb) {
  // One entry serves every item, so it has to be set again right before each curve is drawn.
  // Initialise saves the table beforehand and Finish puts it back. The mask keeps the index in
  // range as long as kColourTables is a power of two.
  ColourTableType& t = ColourTables[ColourTableNo & (kColourTables - 1)];
  t.red[kItemColour] = rgb & 0xFF;
  t.green[kItemColour] = (rgb >> 8) & 0xFF;
  t.blue[kItemColour] = (rgb >> 16) & 0xFF;
}

// An axis value the plot can take: a float, else the default.
f64 AxisValue(f64 v, f64 fallback) {
  return std::isfinite(v) && std::fabs(v) <= kAxisLimit ? v : fallback;
}
// Makes the limits finite and ascending and raises the step to at least a thousandth of the span.
// Limits 5 and -5 with step 0 become -5, 5 and 0.01, so an axis can't ask for more than about a
// thousand steps.
void OrderAxis(f64* lo, f64* hi, f64* step) {
  *lo = AxisValue(*lo, -3.0);
  *hi = AxisValue(*hi, 3.0);
  if (*lo > *hi) std::swap(*lo, *hi);
  *step = std::max(AxisValue(*step, 0.1), (*hi - *lo) / 1000);
}

// Texts, point counts and readouts take no part, so a set that differs only in those causes no
// redraw.
bool SameItem(const MultiSpecParam_ItemType& a, const MultiSpecParam_ItemType& b) {
  return a.matches == b.matches && a.selected == b.selected && a.colour == b.colour &&
         a.xMin == b.xMin && a.yMin == b.yMin && a.xMax == b.xMax && a.yMax == b.yMax &&
         a.shiftX == b.shiftX && a.shiftY == b.shiftY && a.gainX == b.gainX && a.gainY == b.gainY;
}

// The host's set can be read: its count fits the array it gives.
bool Readable(const wint_MultiSpecParamType* set) {
  // An empty set may have a null array. The count is checked for being negative as well, since it
  // is signed and comes from the host.
  return set != nullptr && set->numberOfSpectra >= 0 &&
         set->numberOfSpectra <= set->allocatedItems &&
         (set->numberOfSpectra == 0 || set->items != nullptr);
}

// The spectrum plot's settings while the display draws, put back after.
class PlotSettingsHold {
 public:
  // Being a scope object, it also restores the settings on the early returns of MultiPlot. Copying
  // is disabled because a second destructor would restore them again.
  PlotSettingsHold() : saved_(SpecPlot) { SaveSpecPlotState(); }
  ~PlotSettingsHold() {
    SpecPlot = saved_;
    RestoreSpecPlotState();
  }
  PlotSettingsHold(const PlotSettingsHold&) = delete;
  PlotSettingsHold& operator=(const PlotSettingsHold&) = delete;

 private:
  SpecPlotSettings saved_;
};

}  // namespace

void StoreMultiSpecSettings(const wint_MultiSpecParamType& set) {
  static_assert(sizeof(MultiSpecPlotSettingsType) == kSettingsBytes);
  std::memcpy(&MultiSpecPlotSettings, &set, kSettingsBytes);
}

void TakeMultiSpecSettings(wint_MultiSpecParamType* set) {
  std::memcpy(static_cast<void*>(set), &MultiSpecPlotSettings, kSettingsBytes);
}

void OrderMultiSpecAxes(wint_MultiSpecParamType* set) {
  OrderAxis(&set->xMin, &set->xMax, &set->xStep);
  OrderAxis(&set->yMin, &set->yMax, &set->yStep);
}

// Returns null both for an empty request and for a failed one, but reports an error only for the
// failure. Callers take null as zero items. The caller owns the array and frees it with delete[].
MultiSpecParam_ItemType* NewMultiSpecItems(int n) {
  if (n <= 0) return nullptr;
  auto* items = new (std::nothrow) MultiSpecParam_ItemType[std::size_t(n)];
  if (items == nullptr) ReportError(err::kNotEnoughMemory);
  return items;
}

CMultiSpecDisp* dl_GetMultiSpecDisp() {
  if (!vorlan::proc::LibraryReady()) return nullptr;
  return &g_display;
}

// The item pointers must start as null, because later calls pass them to delete[] before anything
// has been allocated.
CMultiSpecDisp::CMultiSpecDisp()
    : keptItems(nullptr), keptCount(0), plotWindow(-1), displaying(false) {
  std::memset(savedColourTable, 0, sizeof savedColourTable);
  std::memset(static_cast<void*>(&params), 0, sizeof params);
  InitMultiSpecParamType(&params);
}

CMultiSpecDisp::~CMultiSpecDisp() {
  delete[] keptItems;
  delete[] params.items;
}

// A deep copy: both item arrays are duplicated, since each object deletes its own. Self-assignment
// leaves early.
CMultiSpecDisp& CMultiSpecDisp::operator=(const CMultiSpecDisp& other) {
  if (this == &other) return *this;
  std::memcpy(savedColourTable, other.savedColourTable, sizeof savedColourTable);
  KeepItems(other.keptItems, other.keptCount);
  plotWindow = other.plotWindow;
  displaying = other.displaying;
  CopyParamsAndAllocateMem(&params, &other.params);
  return *this;
}

// The new array is filled before the old one is freed, so the source may be keptItems itself. If
// there is no memory, the kept list ends up empty rather than unchanged.
void CMultiSpecDisp::KeepItems(const MultiSpecParam_ItemType* items, int count) {
  MultiSpecParam_ItemType* kept = NewMultiSpecItems(count);
  const i32 n = kept != nullptr ? count : 0;
  for (i32 i = 0; i < n; ++i) kept[i] = items[i];
  delete[] keptItems;
  keptItems = kept;
  keptCount = n;
}

// Wipes the set without freeing its items, so it must be called on one that owns no array.
void CMultiSpecDisp::InitMultiSpecParamType(wint_MultiSpecParamType* set) {
  if (set == nullptr) return;
  std::memset(static_cast<void*>(set), 0, sizeof *set);
  set->lockGainAndShifts = set->showAverages = 1;
  set->autoAxisX = set->autoAxisY = 1;
  set->xMin = set->yMin = -3.0;
  set->xMax = set->yMax = 3.0;
  set->xStep = set->yStep = 0.1;
  set->displayUnitsX = set->displayUnitsY = 1;
  // Markers 0 and 1 are vertical lines at columns 128 and 384, markers 2 and 3 horizontal ones at
  // rows 128 and 384. Positions are screen pixels; colour 255 is full red, as red is the low byte.
  for (int j = 0; j < 4; ++j) {
    set->markerOn[j] = 1;
    set->markerPosition[j] = j % 2 == 0 ? 128.0 : 384.0;
    set->markerColour[j] = 255;
  }
  set->primaryId = -1;
  set->lockOption = 4;
}

// Picks the part of a spectrum that an item stands for and returns pointers into the spectrum's
// own memory, which the caller must not free. With 100 points and the turn at index 49, part 1 is
// points 0 to 49 and part 2 is points 50 to 99, with Y from specData + 50 and X from specData +
// 150. Part 2 of a spectrum that doesn't turn has zero points but a non-null header, so callers
// check the count too.
ImageHeaderType* CMultiSpecDisp::GetSpec_Nx_Nx1_Ofs(const MultiSpecParam_ItemType* item, int* count,
                                                    float** x, float** y) {
  *count = 0;
  *x = *y = nullptr;
  ImageHeaderType* h = item != nullptr ? SpectrumOf(item->id) : nullptr;
  if (h == nullptr) return nullptr;
  const i32 n = h->nx, t = FindSpecTurningPoint(h);
  i32 first = 0, points = n;
  if (t > 0 && item->sweepPart == 1) {
    points = t + 1;
  } else if (item->sweepPart == 2) {
    first = t > 0 ? t + 1 : n;
    points = n - first;
  }
  *count = points;
  *y = h->specData + first;
  *x = h->specData + n + first;
  return h;
}

// Refreshes everything an item takes from its spectrum, namely texts, sweep part, point count and
// limits, and leaves its colour, selection, shifts and gains alone. Nothing changes if the id
// gives no usable spectrum.
void CMultiSpecDisp::SetItemParams(MultiSpecParam_ItemType* item, int id, bool second) {
  ImageHeaderType* h = item != nullptr ? SpectrumOf(id) : nullptr;
  if (h == nullptr) return;
  item->title.Assign(std::string(h->title, strnlen(h->title, sizeof h->title)).c_str());
  std::string directory, name, mode;
  SplitPath(h, &directory, &name);
  item->directory.Assign(directory.c_str());
  item->fileName.Assign(name.c_str());
  GetMeasurementModeStr(h, mode);
  item->modeText.Assign(mode.c_str());
  const i32 t = FindSpecTurningPoint(h);
  item->sweepName.Assign(SweepName(h, t));
  // The id and sweep part must be set before GetSpec_Nx_Nx1_Ofs is called, because it reads both
  // to choose the points.
  item->id = id;
  item->sweepPart = second ? 2 : t > 0 ? 1 : 0;
  int n = 0;
  f32 *x = nullptr, *y = nullptr;
  GetSpec_Nx_Nx1_Ofs(item, &n, &x, &y);
  // The count is capped to fit 16 bits: 40000 points are stored as 32767. The limits below still
  // cover the full range.
  item->points = i16(std::min(n, 32767));
  f32 lo, hi;
  GetFloatMinMax(y, n, &lo, &hi);
  item->yMin = IsHistogram(h) ? lo : PhysicalY(h, lo);
  item->yMax = IsHistogram(h) ? hi : PhysicalY(h, hi);
  GetFloatMinMax(x, n, &lo, &hi);
  item->xMin = PhysicalX(h, lo);
  item->xMax = PhysicalX(h, hi);
}

// Starts a display session and returns the number of items built. A bound of -1 leaves that end of
// the id range open, and a primary id that isn't found falls back to the current data item. Finish
// is the counterpart: it undoes the host mode set here and puts the colours back.
int CMultiSpecDisp::Initialise(int primary, int from, int to) {
  if (from == -1) from = 0;
  if (to == -1) to = INT_MAX;
  if (primary < 0 || GetDataItemFromId(u32(primary)) == nullptr) {
    const ImageHeaderType* current = GetCurrentData();
    primary = current != nullptr ? i32(current->itemId) : -1;
  }
  TakeMultiSpecSettings(&params);
  // The colours are saved before any plotting, since MultiPlot overwrites entry 35 for each curve.
  const ColourTableType& table = ColourTables[ColourTableNo & (kColourTables - 1)];
  std::memcpy(savedColourTable[0], table.red, sizeof savedColourTable[0]);
  std::memcpy(savedColourTable[1], table.green, sizeof savedColourTable[1]);
  std::memcpy(savedColourTable[2], table.blue, sizeof savedColourTable[2]);
  plotWindow = CurrentVFS() != nullptr ? CurrentVFS()->number : -1;
  displaying = true;
  ap_SetVFSMode(1);

  // The ids are widened to 64 bits so that they compare by value with the signed bounds. Counting
  // and building share this test, which keeps the array size and the items in step.
  auto inRange = [&](const ImageHeaderType* h) {
    return CheckHeaderIsSpecType(h) && h->specData != nullptr && h->nx > 0 &&
           i64(h->itemId) >= from && i64(h->itemId) <= to;
  };
  // A first pass sizes the array: a ramp that turns takes two items, any other spectrum one. Three
  // spectra of which one turns need four.
  i32 count = 0;
  for (const ImageHeaderType* h = GetDataListHead(); h != nullptr; h = h->next)
    if (inRange(h)) count += FindSpecTurningPoint(h) > 0 ? 2 : 1;
  delete[] params.items;
  params.items = NewMultiSpecItems(count);
  if (params.items == nullptr) count = 0;
  params.allocatedItems = count;

  // Finds the settings kept from an earlier session. Parts 0 and 1 both count as the first half,
  // so a match survives a change between the two.
  auto kept = [&](i32 id, bool second) -> const MultiSpecParam_ItemType* {
    for (i32 k = 0; k < keptCount; ++k)
      if (keptItems[k].id == id && (keptItems[k].sweepPart == 2) == second) return &keptItems[k];
    return nullptr;
  };
  i32 built = 0;
  for (const ImageHeaderType* h = GetDataListHead(); h != nullptr && built < count; h = h->next) {
    if (!inRange(h)) continue;
    const i32 id = i32(h->itemId);
    MultiSpecParam_ItemType& first = params.items[built];
    first = MultiSpecParam_ItemType{};
    if (const MultiSpecParam_ItemType* k = kept(id, false))
      first = *k;
    else
      first.colour = GetPlotColour(built);
    // The primary is switched on even if its kept item was off; the others follow their kept
    // state. SetItemParams comes after the kept copy so that texts and limits reflect the present
    // data.
    if (id == primary) first.selected = 1;
    SetItemParams(&first, id, false);
    ++built;
    if (FindSpecTurningPoint(h) > 0 && built < count) {
      MultiSpecParam_ItemType& second = params.items[built];
      // The returning half starts from the first half's settings, shifts and gains included.
      // Without kept settings it gets a colour of its own and starts unselected.
      second = first;
      if (const MultiSpecParam_ItemType* k = kept(id, true)) {
        second = *k;
      } else {
        second.colour = GetPlotColour(built);
        second.selected = 0;
      }
      SetItemParams(&second, id, true);
      ++built;
    }
  }
  params.numberOfSpectra = built;
  params.primaryId = primary;
  // Needs the primary id and the item count set just above. The readouts in turn skip items that
  // don't match, so they come last.
  MatchSpectra(&params);
  UpdateLineMarkerData();
  return built;
}

// Marks the items that may be shown beside the primary. Each criterion counts only if its switch
// is on, and without a primary the reference is an I/V curve of linear current. An item that fails
// isn't drawn even when it is selected.
void CMultiSpecDisp::MatchSpectra(wint_MultiSpecParamType* set) {
  if (!Readable(set)) return;
  const ImageHeaderType* ref = GetDataItemFromId(u32(set->primaryId));
  const u32 mode = ref != nullptr ? ref->mode : u32(acq::kIVCurve);
  const u32 source = ref != nullptr ? ref->source : u32(srcid::kLinearCurrent);
  for (i32 i = 0; i < set->numberOfSpectra; ++i) {
    MultiSpecParam_ItemType& item = set->items[i];
    const ImageHeaderType* h = SpectrumOf(item.id);
    item.matches = h != nullptr && (set->matchScanMode == 0 || h->mode == mode) &&
                           (set->matchYUnits == 0 || h->source == source)
                       ? 1
                       : 0;
  }
}

void CMultiSpecDisp::CopyParamsAndAllocateMem(wint_MultiSpecParamType* dst,
                                              const wint_MultiSpecParamType* src) {
  if (dst == nullptr || !Readable(src) || dst == src) return;
  i32 n = src->numberOfSpectra;
  // An array that is large enough is reused: room for 6 takes 4 items and stays at 6. If
  // allocation fails, the settings are still copied but the set ends up empty.
  if (dst->allocatedItems < n || dst->items == nullptr) {
    delete[] dst->items;
    dst->items = NewMultiSpecItems(n);
    dst->allocatedItems = dst->items != nullptr ? n : 0;
    if (dst->items == nullptr) n = 0;
  }
  // The copy stops short of allocatedItems so that the target keeps its own capacity and array.
  // Copying the whole struct would leave two sets owning one array.
  std::memcpy(static_cast<void*>(dst), src, offsetof(wint_MultiSpecParamType, allocatedItems));
  for (i32 i = 0; i < n; ++i) dst->items[i] = src->items[i];
  dst->numberOfSpectra = n;
}

// Takes the host's edited set, redraws only if something that affects the plot differs, and
// returns 1 in that case. Matching runs on the host's set first, so the host sees the new flags
// and the comparison includes them.
int CMultiSpecDisp::CopyParams2DLLAndAllocateMemAndPlot(wint_MultiSpecParamType* src) {
  if (!Readable(src)) {
    ReportError(kInternalError, "%s", "CopyParams2DLLAndAllocateMemAndPlot");
    return 0;
  }
  MatchSpectra(src);
  const wint_MultiSpecParamType& p = params;
  // The comparison has to come before the copy, which overwrites the old values. Marker settings
  // are left out on purpose of the test: moving a marker returns 0 but still refreshes the
  // readouts below.
  bool changed = src->matchYUnits != p.matchYUnits || src->matchScanMode != p.matchScanMode ||
                 src->lockGainAndShifts != p.lockGainAndShifts || src->autoAxisX != p.autoAxisX ||
                 src->autoAxisY != p.autoAxisY || src->xMin != p.xMin || src->xMax != p.xMax ||
                 src->xStep != p.xStep || src->yMin != p.yMin || src->yMax != p.yMax ||
                 src->yStep != p.yStep || src->displayUnitsX != p.displayUnitsX ||
                 src->displayUnitsY != p.displayUnitsY || src->primaryId != p.primaryId ||
                 src->lockOption != p.lockOption || src->numberOfSpectra != p.numberOfSpectra;
  // A difference in the item counts has already set changed, so this loop runs only with equal
  // counts and can't read past params.items.
  for (i32 i = 0; !changed && i < src->numberOfSpectra; ++i)
    changed = !SameItem(src->items[i], p.items[i]);
  CopyParamsAndAllocateMem(&params, src);
  // GetIndexFromId searches params, so this must follow the copy. A primary that isn't in the set
  // is replaced by the lowest id. The axes are put in order before being stored, so the next
  // Initialise starts with usable limits.
  if (GetIndexFromId(params.primaryId) < 0) params.primaryId = GetLowestID(&params);
  OrderMultiSpecAxes(&params);
  StoreMultiSpecSettings(params);
  if (changed) MultiPlot(-1);
  UpdateLineMarkerData();
  return changed ? 1 : 0;
}

bool CMultiSpecDisp::SelectedForDisplay(const MultiSpecParam_ItemType* item) {
  return item != nullptr && SpectrumOf(item->id) != nullptr && item->selected != 0 &&
         item->matches != 0;
}

// The shift is applied before the gain: 2 with shift 1 and gain 3 gives 9. An index out of range
// returns the value unchanged, which MultiPlot needs when the primary has no item and its index is
// -1.
double CMultiSpecDisp::ConvertX(int index, double x) {
  if (index < 0 || index >= params.numberOfSpectra || params.items == nullptr) return x;
  const MultiSpecParam_ItemType& item = params.items[index];
  return (x + item.shiftX) * item.gainX;
}

double CMultiSpecDisp::ConvertY(int index, double y) {
  if (index < 0 || index >= params.numberOfSpectra || params.items == nullptr) return y;
  const MultiSpecParam_ItemType& item = params.items[index];
  return (y + item.shiftY) * item.gainY;
}

int CMultiSpecDisp::GetLowestID(const wint_MultiSpecParamType* set) {
  if (!Readable(set) || set->numberOfSpectra == 0) return -1;
  i32 id = set->items[0].id;
  for (i32 i = 1; i < set->numberOfSpectra; ++i) id = std::min(id, set->items[i].id);
  return id;
}

int CMultiSpecDisp::GetHighestID(const wint_MultiSpecParamType* set) {
  if (!Readable(set) || set->numberOfSpectra == 0) return -1;
  i32 id = set->items[0].id;
  for (i32 i = 1; i < set->numberOfSpectra; ++i) id = std::max(id, set->items[i].id);
  return id;
}

// Both halves of a turning ramp share an id, so the second is passed over and the result is the
// first half's index.
int CMultiSpecDisp::GetIndexFromId(int id) {
  for (i32 i = 0; i < params.numberOfSpectra; ++i)
    if (params.items[i].id == id && params.items[i].sweepPart != 2) return i;
  return -1;
}

// Sizes the plot buffers. The header's nx is included because an item's count may cover just half
// a ramp or be capped, while MultiPlot also loads the primary whole.
int CMultiSpecDisp::GetMax_np() {
  i32 most = 0;
  for (i32 i = 0; i < params.numberOfSpectra; ++i) {
    most = std::max<i32>(most, params.items[i].points);
    if (const ImageHeaderType* h = SpectrumOf(params.items[i].id))
      most = std::max<i32>(most, h->nx);
  }
  return most;
}

// Draws the selected items on common axes, with titles and decade factors taken from the primary,
// then the legends. A negative window means the one current at Initialise. Without a usable
// primary the window is just cleared.
void CMultiSpecDisp::MultiPlot(int window) {
  PlotSettingsHold hold;
  // Bit 1 stands for automatic X and bit 2 for automatic Y.
  SpecPlot.autoScale = (params.autoAxisX != 0 ? 1 : 0) | (params.autoAxisY != 0 ? 2 : 0);
  SpecPlot.xMin = f32(params.xMin), SpecPlot.xMax = f32(params.xMax);
  SpecPlot.yMin = f32(params.yMin), SpecPlot.yMax = f32(params.yMax);
  SpecPlot.xStep = f32(params.xStep), SpecPlot.yStep = f32(params.yStep);
  // The buffers are obtained before anything is cleared, so running out of memory leaves the old
  // picture standing.
  std::vector<f32> x, y;
  try {
    x.resize(std::size_t(std::max(GetMax_np(), 1)));
    y.resize(x.size());
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return;
  }
  SelectHostWindow(window >= 0 ? window : plotWindow);

  // The limits start inverted, so with no item to show they stay that way and the test below
  // clears the window. Both ends of each item are compared because a negative gain swaps them: 1
  // to 5 with gain -1 becomes -1 to -5.
  f64 x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
  for (i32 i = 0; i < params.numberOfSpectra; ++i) {
    const MultiSpecParam_ItemType& item = params.items[i];
    if (!SelectedForDisplay(&item)) continue;
    const f64 ax = ConvertX(i, item.xMin), bx = ConvertX(i, item.xMax);
    const f64 ay = ConvertY(i, item.yMin), by = ConvertY(i, item.yMax);
    x0 = std::min({x0, ax, bx}), x1 = std::max({x1, ax, bx});
    y0 = std::min({y0, ay, by}), y1 = std::max({y1, ay, by});
  }
  // Shifts and gains that give no number leave nothing to draw.
  if (!(x0 <= x1) || !(y0 <= y1) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) {
    ClearDisplayWindow();
    return;
  }
  // A logarithmic axis can't include zero or less, so it turns linear for this plot; the hold
  // restores the setting afterwards. An axis that stays logarithmic is forced to automatic limits.
  if (SpecPlot.logX && x0 <= 0) SpecPlot.logX = 0;
  if (SpecPlot.logY && y0 <= 0) SpecPlot.logY = 0;
  if (SpecPlot.logX) SpecPlot.autoScale |= 1;
  if (SpecPlot.logY) SpecPlot.autoScale |= 2;
  if (!(SpecPlot.autoScale & 1)) x0 = SpecPlot.xMin, x1 = SpecPlot.xMax;
  if (!(SpecPlot.autoScale & 2)) y0 = SpecPlot.yMin, y1 = SpecPlot.yMax;
  SpecPlot.plotWidth = SpecPlot.plotHeight = kPlotSize;
  ClearDisplayWindow();
  ImageHeaderType* primary = SpectrumOf(params.primaryId);
  if (primary == nullptr) return;
  BeginFrameDrawing();
  // The primary's points fix the decade factors of logarithmic axes.
  const i32 pi = GetIndexFromId(params.primaryId);
  const i32 pn = primary->nx;
  for (i32 i = 0; i < pn && i < i32(x.size()); ++i) {
    x[i] = f32(ConvertX(pi, PhysicalX(primary, primary->specData[pn + i])));
    y[i] = f32(ConvertY(pi, IsHistogram(primary) ? primary->specData[i]
                                                 : PhysicalY(primary, primary->specData[i])));
  }
  SetSpecPlotRanges(primary, 0, pn);
  f32 fx0 = f32(x0), fx1 = f32(x1), fy0 = f32(y0), fy1 = f32(y1);
  AutoscaleSpec(pn, x.data(), y.data(), &fx0, &fx1, &fy0, &fy1);
  // Read after AutoscaleSpec has run. Every curve below is multiplied by these factors, so that
  // they all fit the axes drawn from the scaled limits.
  const f32 fx = gr_GetLogUnitX(), fy = gr_GetLogUnitY();
  char yTitle[kTitleBytes] = "";
  if (params.displayUnitsY != 0) GetSpecYTitle(primary, yTitle, kTitleBytes);
  const char* xTitle = params.displayUnitsX != 0 ? GetSpecXTitle(i32(primary->kind), primary) : "";
  DrawSpecAxes(fx0, fx1, fy0, fy1, xTitle, yTitle, 0);
  for (i32 i = 0; i < params.numberOfSpectra; ++i) {
    const MultiSpecParam_ItemType& item = params.items[i];
    if (!SelectedForDisplay(&item)) continue;
    int n = 0;
    f32 *xs = nullptr, *ys = nullptr;
    ImageHeaderType* h = GetSpec_Nx_Nx1_Ofs(&item, &n, &xs, &ys);
    if (h == nullptr || n < 1) continue;
    // The curve call takes a 16-bit count, in which 40000 would wrap to -25536. The buffer size is
    // the other bound.
    n = std::min<int>({n, i32(x.size()), 32767});
    for (int k = 0; k < n; ++k) {
      x[k] = f32(ConvertX(i, PhysicalX(h, xs[k])) * fx);
      y[k] = f32(ConvertY(i, IsHistogram(h) ? ys[k] : PhysicalY(h, ys[k])) * fy);
    }
    SetItemColour(item.colour);
    DrawSpecCurve(h, x.data(), y.data(), i16(n), i16(IsHistogram(h) ? 1 : 0), 0, kItemColour);
  }
  // The rectangle is inclusive: columns 0 to 767 cover the plot and the legend strip beside it.
  if (EndFrameDrawing() == 0) FrameUpdateRect(0, 0, kPlotSize + 255, kPlotSize - 1);
  DrawLegends();
}

// Writes the curve titles and marker positions beside the plot, and does nothing in a window
// narrower than 768. The lines are collected first, so that one font height can be found for all
// of them before any is drawn.
void CMultiSpecDisp::DrawLegends() {
  const VFSType* vfs = CurrentVFS();
  if (vfs == nullptr || vfs->displayList == nullptr ||
      vfs->displayList->WindowWidth() < kLegendWindow)
    return;
  CVfs* list = vfs->displayList;
  // The legends stand right of the plot frame: the viewport covers the
  // window while they are written.
  vorlan::platform::Rect viewport;
  GetViewportRect(&viewport);
  (void)SetViewportRect(0, 0, kLegendWindow - 1, kPlotSize - 1);
  const i32 left = CurrentFrameWidth() + 10;
  // The lines from the top down (line 1 at y = 20), each in its own colour
  // (the legend font then takes the colour given), the text above its
  // anchor: the curves, an empty line, the markers that are on.
  struct Line {
    i32 number;
    std::string text;
    u32 colour;
  };
  std::vector<Line> lines;
  i32 number = 1;
  for (i32 i = 0; i < params.numberOfSpectra; ++i) {
    const MultiSpecParam_ItemType& item = params.items[i];
    if (!SelectedForDisplay(&item)) continue;
    lines.push_back(
        {number++, "Plot" + std::to_string(i + 1) + ":  " + item.title.c_str(), item.colour});
  }
  ++number;
  for (int j = 0; j < 4; ++j) {
    if (params.markerOn[j] == 0) continue;
    // The label's letter and the value's letter differ: marker 0 reads "Marker Position Y1: X=..."
    // and marker 3 reads "Marker Position X2: Y=...".
    const bool vertical = j < 2;
    const f32 at = f32(params.markerPosition[j]);
    const f64 value = vertical ? ScreenToWorldX(at) : ScreenToWorldY(at);
    lines.push_back({number++,
                     std::string("Marker Position ") + (vertical ? 'Y' : 'X') +
                         std::to_string(j % 2 + 1) + ": " + (vertical ? 'X' : 'Y') + "=" +
                         Double2Str(value),
                     params.markerColour[j]});
  }
  DisplayFontType font = DisplayFonts[kLegendFont];
  font.useGivenColour = 1;
  const u8 align[3] = {0, 0, 1};
  BeginFrameDrawing();
  list->PrepareForDrawing();
  // Every line whole inside the window: where the longest would pass its
  // right edge at the legend font's height, the legend takes the largest
  // smaller height at which it fits (down to a third of it).
  const i32 lastColumn = kLegendWindow - 2;
  const auto fits = [&](const DisplayFontType& f) {
    for (const Line& line : lines) {
      vorlan::platform::Rect box{};
      list->GetTextRect(&box, left, 20 * line.number, f, line.text.c_str(), align);
      if (box.right > lastColumn) return false;
    }
    return true;
  };
  const i32 height = std::abs(font.logFont.lfHeight);
  // From a height of 30 the sizes tested are 30, 25, 20 and 15; if none fits, the text is drawn at
  // 10 untested. The sign of lfHeight is kept, as it tells the platform whether cell or character
  // height is meant.
  for (i32 h = height; h > height / 3 && !fits(font); h -= 5)
    font.logFont.lfHeight = font.logFont.lfHeight < 0 ? -(h - 5) : h - 5;
  for (const Line& line : lines)
    (void)list->DrawText(left, 20 * line.number, font, nullptr, line.text.c_str(), align,
                         line.colour, 0);
  list->FinishDrawing();
  if (EndFrameDrawing() == 0) FrameUpdateRect(0, 0, kPlotSize + 255, kPlotSize - 1);
  (void)SetViewportRect(viewport.left, viewport.top, viewport.right, viewport.bottom);
}

// Finds where each shown curve crosses the markers that are on and stores the mean of the
// crossings, in the same shifted and scaled values as the plot. Items that aren't shown keep their
// old readouts.
void CMultiSpecDisp::UpdateLineMarkerData() {
  f64 mark[4];
  for (int j = 0; j < 4; ++j)
    mark[j] = j < 2 ? ScreenToWorldX(f32(params.markerPosition[j]))
                    : ScreenToWorldY(f32(params.markerPosition[j]));
  for (i32 i = 0; i < params.numberOfSpectra; ++i) {
    MultiSpecParam_ItemType& item = params.items[i];
    if (!SelectedForDisplay(&item)) continue;
    int n = 0;
    f32 *xs = nullptr, *ys = nullptr;
    const ImageHeaderType* h = GetSpec_Nx_Nx1_Ofs(&item, &n, &xs, &ys);
    if (h == nullptr || n < 1) continue;
    f64 sum[4] = {0, 0, 0, 0};
    i32 count[4] = {0, 0, 0, 0};
    auto at = [&](int k, f64* px, f64* py) {
      *px = ConvertX(i, PhysicalX(h, xs[k]));
      *py = ConvertY(i, IsHistogram(h) ? ys[k] : PhysicalY(h, ys[k]));
    };
    // Walks the segments between neighbouring points, so a single point gives no crossing and the
    // readout becomes kNoReadout.
    for (int k = 1; k < n; ++k) {
      f64 xa, ya, xb, yb;
      at(k - 1, &xa, &ya);
      at(k, &xb, &yb);
      for (int j = 0; j < 4; ++j) {
        if (params.markerOn[j] == 0) continue;
        const bool vertical = j < 2;
        const f64 a = vertical ? xa : ya, b = vertical ? xb : yb;
        const f64 m = mark[j];
        // Both ends are included, so a marker exactly on an inner point is counted for both
        // segments that meet there.
        if (m < std::min(a, b) || m > std::max(a, b)) continue;
        const f64 ca = vertical ? ya : xa, cb = vertical ? yb : xb;
        // Linear interpolation along the segment: from (2, 10) to (4, 20) a marker at X = 3 gives
        // 10 + 10 * 1 / 2 = 15. A segment lying along the marker would divide by zero, so its
        // midpoint is taken instead.
        sum[j] += a == b ? (ca + cb) / 2 : ca + (cb - ca) * (m - a) / (b - a);
        ++count[j];
      }
    }
    // Readouts 0, 1: Y at the vertical markers; 2, 3: X at the horizontal.
    for (int j = 0; j < 4; ++j) item.readouts[j] = count[j] != 0 ? sum[j] / count[j] : kNoReadout;
  }
}

// Ends the session. The items are kept before they are deleted, and the next Initialise picks up
// their settings by id. With keep false, what an earlier session kept remains.
void CMultiSpecDisp::Finish(bool keep) {
  if (keep) KeepItems(params.items, params.numberOfSpectra);
  delete[] params.items;
  params.items = nullptr;
  params.numberOfSpectra = params.allocatedItems = 0;
  params.primaryId = -1;
  SelectHostWindow(plotWindow);
  ap_SetVFSMode(0);
  // Restores the colours once per Initialise. A second Finish would otherwise write the old copy
  // over colours changed since.
  if (!displaying) return;
  displaying = false;
  ColourTableType& table = ColourTables[ColourTableNo & (kColourTables - 1)];
  std::memcpy(table.red, savedColourTable[0], sizeof table.red);
  std::memcpy(table.green, savedColourTable[1], sizeof table.green);
  std::memcpy(table.blue, savedColourTable[2], sizeof table.blue);
}

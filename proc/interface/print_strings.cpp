// The print captions of a display window and the print editor's item list
// and full-size redraw.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/strings.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/mode_texts.h"
#include "display/spectrum_plot.h"
#include "proc/imaging/analysis_text.h"
#include "proc/interface/analysis_state.h"
#include "proc/interface/library_records.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/report_lines.h"
#include "vorlan/image_record.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_print.h"

namespace {

// The lowest finite float marks a header value that was not recorded. Callers test with "greater
// than", so every real reading passes.
constexpr f32 kNoValue = -3.4028235e38f;
constexpr i16 kLastCaptionRow = 13;
constexpr u32 kEnabled = 1, kDisabled = 2;

// The caption lines being made, with the print-row counter.
class Caption {
 public:
  // The array stays the caller's and must have room for kPrintStringLines entries.
  explicit Caption(wint_VFSPrintStringType* lines) : lines_(lines) {}
  // Adds `text` at `row` and moves the counter `step` on from it.
  void Add(const std::string& text, i16 row, i16 step) {
    // When the array is full, further lines are dropped and the counter stays where it is.
    if (used_ == kPrintStringLines) return;
    wint_VFSPrintStringType& line = lines_[used_++];
    line.row = row;
    strncpy0(line.text, text.c_str(), sizeof line.text);
    counter_ = static_cast<i16>(row + step);
  }
  // Prints at the counter's row. From row 5 a step of 1 leaves the counter at 6; a step of 0
  // leaves it at 5, so that a following Skip counts from the printed row.
  void Next(const std::string& text, i16 step = 1) { Add(text, counter_, step); }
  void Skip(i16 rows) { counter_ = static_cast<i16>(counter_ + rows); }
  // An empty entry at row 13 when the caption ends above it.
  void Finish() {
    // A last line at row 12 gets an empty entry at 13, one at row 14 gets none. The test for zero
    // keeps the index from running below the array.
    if (used_ != 0 && lines_[used_ - 1].row < kLastCaptionRow) Add("", kLastCaptionRow, 0);
  }

 private:
  wint_VFSPrintStringType* lines_;
  std::size_t used_ = 0;
  i16 counter_ = 0;
};

// Searches column by column, going through the rows of one before the next. Null means the frame
// has no contents map or its cells are empty.
ImageHeaderType* FirstShownItem(i16 frame) {
  FSContentsParamType(*map)[kContentsRows] = GetFSContentsMap(frame);
  if (map == nullptr) return nullptr;
  for (int i = 0; i < kContentsColumns; ++i)
    for (int j = 0; j < kContentsRows; ++j)
      if (map[i][j].item != nullptr) return map[i][j].item;
  return nullptr;
}

std::string HeightText(const ImageHeaderType* h) {
  const f64 z0 = DataAtRaw0(h), z1 = DataAtRaw65535(h);
  f64 f = 1.0;
  // Topography is given as one height, the distance between the values at raw 0 and raw 65535:
  // -2e-8 and 3e-8 make 5e-8. Other sources show both end values, divided by the same factor
  // because they share one unit text.
  if (static_cast<i32>(h->source) == srcid::kTopography) {
    const f64 height = std::fabs(z0 - z1);
    const i32 p = GetUnitPrefixPower(height, &f);
    return FormatText("Image height %.*f %-2s", GetDecimalPlaces(height / f), height / f,
                      GetImageUnitStr(h, p, 0));
  }
  const i32 p = GetUnitPrefixPower(std::max(z0, z1), &f);
  return FormatText("Image height %.*f : %.*f %-2s", GetDecimalPlaces(z0 / f), z0 / f,
                    GetDecimalPlaces(z1 / f), z1 / f, GetImageUnitStr(h, p, 0));
}

}  // namespace

void dl_GetVFSPrintStrings(wint_VFSPrintStringType* lines, std::int16_t frame) {
  if (!vorlan::proc::LibraryReady()) return;
  if (lines == nullptr) return;
  // Cleared before the item is looked up, so a frame without items gives the host blank lines
  // rather than old ones.
  std::memset(lines, 0, kPrintStringLines * sizeof *lines);
  const ImageHeaderType* h = FirstShownItem(frame);
  if (h == nullptr) return;
  Caption caption(lines);
  // The length is bounded because the title may fill its field without a terminating zero. The
  // title takes row 0 and row 1 stays blank.
  caption.Add(std::string(h->title, strnlen(h->title, sizeof h->title)), 0, 2);
  std::string mode;
  GetMeasurementModeStr(h, mode);
  caption.Add(mode, 2, 1);
  i32 p = 0;
  f64 f = 1.0;
  const std::string size = ImageSizeText(h, &p, &f);
  // An empty size text uses no row, which moves the lines after it up by one.
  if (!size.empty()) caption.Next(size);
  const bool image = CheckHeaderIsImageType(h);
  if (h->kind == kKindImage) caption.Next(HeightText(h));
  caption.Next(BiasVoltageText(h));
  // Step 0 keeps the counter on the set point's row, so the Skip below leaves just one blank row.
  // For an image with a size text the set point is at row 6 and "SPM Params :" at row 8.
  caption.Next(SetPointText(h), 0);
  if (h->clockPeriod > kNoValue) {
    caption.Skip(2);
    caption.Next("SPM Params :");
    if (image) {
      caption.Next(FormatText("Clock speed : %.2f ms", static_cast<f64>(h->clockPeriod)));
      caption.Next(FormatText("Image Angle : %ddeg", static_cast<int>(h->scanAngle)));
    }
    caption.Next(FormatText("Feedback Filter : %.2f Hz", static_cast<f64>(h->feedbackFilter)));
    // Below 500 two filter lines are added. For an image with a size text the loop gain then lands
    // on row 14; otherwise it is on row 12 and Finish adds the empty entry at 13.
    if (h->acqRevNo < 500) {
      caption.Next(FormatText("Z Filter : %.1f kHz", static_cast<f64>(h->zFilter)));
      caption.Next(FormatText("Preamp Filter : %.1f kHz", static_cast<f64>(h->preampFilter)));
    }
    caption.Next(FormatText("Loop gain : %d", h->loopGain), 0);
  }
  caption.Finish();
}

// Answers 1 when the library is not ready or there is no current item. An unknown type is reported
// but still answers 0, with an empty list.
std::int32_t dl_GetPrintEditItem(wint_SelectItemCol* record, std::int32_t type) {
  if (!vorlan::proc::LibraryReady()) return 1;
  ImageHeaderType* current = GetCurrentData();
  if (current == nullptr) {
    ReportError(vorlan::err::kNoImages);
    return 1;
  }
  wint_SelectItemCol& store = SelectItemStore;
  // SelectItemStore outlives the call and is copied out whole, so every row is cleared first;
  // otherwise rows beyond the new count would show the previous list.
  store.count = 0;
  store.allItems = 1;
  for (std::size_t row = 0; row < kSelectItemRows; ++row) {
    for (HostString& text : store.text[row]) text.Clear();
    store.colour[row] = store.paletteEntry[row] = store.selected[row] = store.item[row] = 0;
  }
  if (type == 0 || type == 1) {
    const int filter = type == 0 ? kItemsAll : kItemsImages;
    // Items are fetched by index until none is left or the rows run out; further items are not
    // listed. The current one is marked "(1)".
    for (std::size_t row = 0; row < kSelectItemRows; ++row) {
      const ImageHeaderType* item =
          GetPtr2DataItem(static_cast<int>(row), false, filter, false, false, current);
      if (item == nullptr) break;
      store.text[row][0].Assign(item == current ? "(1)" : "---");
      store.text[row][1].Assign(GetImageTitleStr(item));
      store.text[row][2].Assign(
          std::string(item->title, strnlen(item->title, sizeof item->title)).c_str());
      store.item[row] = item->itemId;
      store.count = static_cast<u32>(row + 1);
    }
  } else {
    ReportError(kInternalError, "dl_GetPrintEditItem type=%d", type);
  }
  store.addButton = kEnabled;
  store.removeButton = kDisabled;
  store.listKind = ItemSelectionRequest.kind == kSelectReferenceSpectra ? 1 : 3;
  if (record != nullptr) *record = store;
  return 0;
}

void dl_PrintEditUpdateVFS(ImageHeaderType* item, std::int32_t redraw) {
  if (!vorlan::proc::LibraryReady()) return;
  // Mode and plot size are shared display state, saved before the 512 setting and put back at the
  // end even when nothing is redrawn. An early return in between would leave the display at print
  // size.
  const i16 displaySize = GetDisplayMode();
  const i32 plotWidth = SpecPlot.plotWidth, plotHeight = SpecPlot.plotHeight;
  (void)SetDisplayMode(512);
  SpecPlot.plotWidth = SpecPlot.plotHeight = 512;
  // The item is made current before the redraw, and it remains the current and profile image
  // afterwards.
  if (item != nullptr) {
    SetProfileImage(item);
    SetCurrentData(item);
  }
  if (redraw != 0) dl_DisplayData();
  (void)SetDisplayMode(displaySize);
  SpecPlot.plotWidth = plotWidth;
  SpecPlot.plotHeight = plotHeight;
}

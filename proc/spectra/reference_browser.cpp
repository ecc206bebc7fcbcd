/*
 * Runs the browser for the reference spectra chained to an image, in separate start, update and
 * finish calls to ShowSPSRefSpec. The start step draws the image and records its frame and area in
 * g_view; an update returns to that frame, redraws the image, shows the spectrum of the row
 * pointed at and marks where spectra were taken. The finish step copies the selected spectra to
 * new data items. Rows carry item numbers, which FindChainedSpectrum looks up along the image's
 * chain, and a BrowserDisplay object holds the display settings for the length of each call.
 */
#include "proc/spectra/reference_browser.h"

#include <algorithm>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/spectrum_markers.h"
#include "display/spectrum_plot.h"
#include "proc/spectra/reference_spectra.h"

namespace {

constexpr u32 kGreen = 0x00FF00;
constexpr u32 kBlue = 0xFF0000;  // red in bits 0-7, blue in 16-23
constexpr i16 kBrowserImageSize = 256;
constexpr i32 kGraphWidth = 512, kGraphHeight = 256;
constexpr i16 kFirstScaledRevision = 510;

// Where the start step drew the image, for the later steps.
struct BrowserView {
  // Stays false when the start step could not draw the image, and updates then do nothing.
  bool valid = false;
  i16 frame = 0;
  i16 left = 0, top = 0, right = 0, bottom = 0;
  i32 nx = 0, ny = 0;
};
BrowserView g_view;

// The display settings the browser needs while it runs: image display size
// 256, spectrum graph 512 x 256, the display's own spectrum markers off
// (the browser draws its own). Restored when the step ends, on every path.
class BrowserDisplay {
 public:
  BrowserDisplay()
      : mode_(GetDisplayMode()),
        width_(SpecPlot.plotWidth),
        height_(SpecPlot.plotHeight),
        markers_(DisplaySettings().markerSwitch) {
    SetDisplayMode(kBrowserImageSize);
    SpecPlot.plotWidth = kGraphWidth;
    SpecPlot.plotHeight = kGraphHeight;
    SetMarkerSwitch(0);
  }
  ~BrowserDisplay() {
    SetDisplayMode(mode_);
    SpecPlot.plotWidth = width_;
    SpecPlot.plotHeight = height_;
    SetMarkerSwitch(markers_);
  }
  // A copy would restore the settings a second time when destroyed, perhaps in the middle of a
  // step.
  BrowserDisplay(const BrowserDisplay&) = delete;
  BrowserDisplay& operator=(const BrowserDisplay&) = delete;

 private:
  i16 mode_;
  i32 width_, height_;
  i32 markers_;
};

u32 Rows(const wint_SelectItemCol& list) {
  // The count comes from the caller, so it is limited to the rows the list's arrays can hold.
  return std::min<u32>(list.count, static_cast<u32>(kSelectItemRows));
}

// The row the user points at, within the listed rows; -1 for an empty list.
i32 SelectionRow(const wint_SelectItemCol& list) {
  const i32 rows = static_cast<i32>(Rows(list));
  if (rows == 0) return -1;
  // With 3 rows, an index of 7 gives row 2 and -1 gives row 0.
  return std::clamp(list.selectionIndex, 0, rows - 1);
}

void Start() {
  // Cleared first, so a failed start cannot leave the view of an earlier image in use.
  g_view = BrowserView{};
  ClearDisplayWindow();
  ImageHeaderType* image = GetCurrentData();
  const VFSType* vfs = CurrentVFS();
  if (vfs == nullptr || DisplayImageInWindow(image, 0, 1) != 0) return;
  const DisplayStateType& st = DisplayState;
  g_view = BrowserView{true,         vfs->number,   st.areaLeft, st.areaTop,
                       st.areaRight, st.areaBottom, image->nx,   image->ny};
}

void Mark(const ImageHeaderType& spectrum, u32 colour) {
  DrawSPSPointMarkers(g_view.left, g_view.top, g_view.right, g_view.bottom, spectrum.stsPointX,
                      spectrum.stsPointY, colour, &spectrum);
}

// Positions of spectra from revision 510 on are image pixels: scaled to
// marker units (1/1024 of the image) with the integer factor 1024 / size.
void MarkScaled(const ImageHeaderType& spectrum) {
  // Guards the two divisions below against an empty image size.
  if (g_view.nx < 1 || g_view.ny < 1) return;
  // For an image 256 pixels wide the factor is 4, so pixel 100 becomes 400.
  const i32 fx = 1024 / g_view.nx, fy = 1024 / g_view.ny;
  // A route end of -1 in both coordinates means a single point; otherwise a line is drawn from the
  // point to the route end.
  if (spectrum.routeEndX == -1 && spectrum.routeEndY == -1)
    DrawSPSPointMarkers(g_view.left, g_view.top, g_view.right, g_view.bottom,
                        spectrum.stsPointX * fx, spectrum.stsPointY * fy, kGreen, &spectrum);
  else
    DrawLineSPSMarkers(g_view.left, g_view.top, g_view.right, g_view.bottom,
                       spectrum.stsPointX * fx, spectrum.stsPointY * fy, spectrum.routeEndX * fx,
                       spectrum.routeEndY * fy);
}

void Update(const wint_SelectItemCol& list, bool selectedOnly) {
  // The frame may have been closed since the start step, so it is looked up again before it is
  // made current.
  if (!g_view.valid || FindVFS(g_view.frame) == nullptr) return;
  VFS_set_current_vfs(g_view.frame);
  SetDisplayOffset(0, 0);
  ImageHeaderType* image = GetCurrentData();
  // The image is drawn before the markers, which it would otherwise cover.
  if (DisplayImageInWindow(image, 0, 1) != 0) return;
  const i32 selection = SelectionRow(list);
  if (selection >= 0) {
    if (ImageHeaderType* shown = FindChainedSpectrum(image, list.item[selection])) {
      ShowSpectrum(shown);
      RemoveFSContents(shown);  // the frame still stands for the image
    }
  }
  const i32 rows = static_cast<i32>(Rows(list));
  for (i32 row = 0; row < rows; ++row) {
    const ImageHeaderType* spectrum = FindChainedSpectrum(image, list.item[row]);
    if (spectrum == nullptr) continue;
    const bool isSelection = row == selection;
    // Two separate choices are involved: the row pointed at and the rows flagged as selected. For
    // older spectra the first is green, the flagged ones are blue and the others go unmarked,
    // whatever selectedOnly says. Newer ones are all marked, or just the row pointed at when
    // selectedOnly is set.
    if (spectrum->acqRevNo < kFirstScaledRevision) {
      if (isSelection)
        Mark(*spectrum, kGreen);
      else if (list.selected[row] != 0)
        Mark(*spectrum, kBlue);
    } else if (!selectedOnly || isSelection) {
      MarkScaled(*spectrum);
    }
  }
}

void Finish(const wint_SelectItemCol& list) {
  // Fetched once before the loop, so each row is looked up in the same image's chain even if
  // copying changes the current item. A row that is merely pointed at is not copied.
  const ImageHeaderType* image = GetCurrentData();
  const u32 rows = Rows(list);
  for (u32 row = 0; row < rows; ++row) {
    if (list.selected[row] == 0) continue;
    if (const ImageHeaderType* spectrum = FindChainedSpectrum(image, list.item[row]))
      CopySpecToNewData(spectrum);
  }
}

}  // namespace

ImageHeaderType* FindChainedSpectrum(const ImageHeaderType* image, u32 itemId) {
  if (image == nullptr) return nullptr;
  // The same field links the image to its first spectrum and each spectrum to the next; the first
  // match wins.
  for (ImageHeaderType* s = image->spsRefData; s != nullptr; s = s->spsRefData)
    if (s->itemId == itemId) return s;
  return nullptr;
}

void ShowSPSRefSpec(const wint_SelectItemCol* list, u8 start, u8 finish, u8 selectedOnly) {
  // Built before the argument checks, so the early returns restore the settings as well.
  BrowserDisplay display;
  if (start && finish) {
    ReportError(kInternalError, "ShowSPSRefSpec ini=%d fin=%d", start, finish);
    return;
  }
  // The start step needs no list, so it is handled before the null check.
  if (start) {
    Start();
    return;
  }
  if (list == nullptr) {
    ReportError(kInternalError, "%s", "ShowSPSRefSpec list=NULL");
    return;
  }
  if (finish)
    Finish(*list);
  else
    Update(*list, selectedOnly != 0);
}

/*
 * Places an image on the current frame store, has its rows rendered, adds the decoration, and
 * converts between image points and display positions. A display runs in three steps:
 * PrepareImageDisplay picks origin, zoom and colours, DisplayImage feeds the rows, and
 * DisplayImageFrame draws the outline, moves the tile origin on and adds size text, scale bar and
 * spectrum markers. The steps pass their results through DisplayState and g_prepared, so their
 * order matters. The area rectangle in DisplayState is written by the outline step and then read
 * by the scale bar, the markers, the coordinate helpers and the host refresh.
 */
#include "display/image_layout.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/flavour.h"
#include "base/host_services.h"
#include "base/image_display_services.h"
#include "base/image_file_services.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/messages.h"
#include "base/number_utils.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/display_settings.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/full_view.h"
#include "display/info_panel.h"
#include "display/mapping_montage.h"
#include "display/mode_texts.h"
#include "display/primitives.h"
#include "display/row_renderer.h"
#include "display/spectrum_markers.h"
#include "display/spectrum_plot.h"

namespace {

using namespace vorlan::flavour;

// The last image prepared for display: the status of its colour table and
// its size in points.
struct PreparedImage {
  // Holds kInternalError after a refused size, otherwise the result of writing the output colour
  // table.
  u16 status = 0;
  // The full image size, not the displayed one. DisplayImageFrame copies it to pointsX and
  // pointsY, so the coordinate helpers keep working with the earlier image until the new frame is
  // drawn.
  i32 x = 0, y = 0;
};
PreparedImage g_prepared;

// True when the current store is given over to one image: the origin then stays at 0, 0 and the
// outline follows the store's edges. Without a current store the answer is false and the tiling
// rules apply.
bool WholeFrameStore() {
  const VFSType* vfs = CurrentVFS();
  return kWholeFrameStoresFrom100 && vfs != nullptr && vfs->number >= 100;
}

// Null without a current store, so each caller tests the result before using it.
CVfs* CurrentList() {
  VFSType* vfs = CurrentVFS();
  return vfs ? vfs->displayList : nullptr;
}

// Without a current store the fixed frame size stands in, which keeps the viewport extents usable.
int FrameW() { return CurrentVFS() ? CurrentFrameWidth() : kFrameSize; }
int FrameH() { return CurrentVFS() ? CurrentFrameHeight() : kFrameSize; }

// Brings the drawing counter to `value` (it only steps by one).
void SetDrawingCount(i32 value) {
  FrameDrawingCount.Reset();
  for (i32 i = 0; i < value; ++i) FrameDrawingCount.Increment();
}

// The text goes to the display list, not into the pixels, and is dropped when there is no list.
// The colour is entry 6 whatever the font.
void DrawText(f64 x, f64 y, int font, const char* text, u8 h, u8 v) {
  CVfs* list = CurrentList();
  if (list == nullptr) return;
  const u8 align[3] = {h, v, 1};
  list->DrawText(x, y, DisplayFonts[font], nullptr, text, align, ColourTableRgb(6), 0);
}

void Annotate(const ImageHeaderType* cur) {
  const DisplayStateType& st = DisplayState;
  SetPenColour(6);
  SetViewport(0, 0, 511, 511);
  const f64 sx = cur->scanSizeX, sy = cur->scanSizeY;
  char text[64];
  // Micrometres need both sides to reach 1000 nm, because the two numbers share one unit: 2000 by
  // 500 stays in nm.
  if (sx >= 1000 && sy >= 1000)
    std::snprintf(text, sizeof text, "%.*fx%.*f um", GetDecimalPlaces(sx / 1000), sx / 1000,
                  GetDecimalPlaces(sy / 1000), sy / 1000);
  else
    std::snprintf(text, sizeof text, "%.*fx%.*f nm", GetDecimalPlaces(sx), sx, GetDecimalPlaces(sy),
                  sy);
  DrawText(st.prevOriginX + st.displayedWidth / 2, st.originY + 8, 0, text, 1, 1);
}

void MarkSpectrum(const ImageHeaderType* cur, const ImageHeaderType* s) {
  const DisplayStateType& st = DisplayState;
  // Spectra below revision 510 pass their stored position on unscaled; later ones are scaled from
  // image points first.
  if (s->acqRevNo < 510) {
    DrawSPSPointMarkers(st.areaLeft, st.areaTop, st.areaRight, st.areaBottom, s->stsPointX,
                        s->stsPointY, 0xFF00, s);
    return;
  }
  // Guards the two divisions that follow.
  if (cur->nx < 1 || cur->ny < 1) return;
  // Brings image points to a grid of 1024 steps per side: with 256 points the factor is 4, so
  // point 100 becomes 400.
  const i32 fx = 1024 / cur->nx, fy = 1024 / cur->ny;
  // An end of -1 on both axes means a single position; anything else is a route and is drawn as a
  // line.
  if (s->routeEndX == -1 && s->routeEndY == -1)
    DrawSPSPointMarkers(st.areaLeft, st.areaTop, st.areaRight, st.areaBottom, s->stsPointX * fx,
                        s->stsPointY * fy, 0xFF00, s);
  else
    DrawLineSPSMarkers(st.areaLeft, st.areaTop, st.areaRight, st.areaBottom, s->stsPointX * fx,
                       s->stsPointY * fy, s->routeEndX * fx, s->routeEndY * fy);
}

// Every spectrum taken on the image: first its attached reference spectra
// in chain order (each chained spectrum's spsRefData is the next one), then
// the items of the list whose group id is the image's item id.
void MarkSpectra(const ImageHeaderType* cur) {
  for (const ImageHeaderType* s = cur->spsRefData; s != nullptr; s = s->spsRefData)
    MarkSpectrum(cur, s);
  // The sign is tested before the cast, since a negative group id would turn into a large unsigned
  // number and could match an item id.
  for (const ImageHeaderType* it = GetDataListHead(); it != nullptr; it = it->next)
    if (it != cur && it->groupId >= 0 && static_cast<u32>(it->groupId) == cur->itemId)
      MarkSpectrum(cur, it);
}

}  // namespace

u16 LastPrepareStatus() { return g_prepared.status; }

// Settles placement, scale and colours for the rows that follow. The header may be null, which
// rules out the true-colour table. Failure is only visible through LastPrepareStatus.
void PrepareImageDisplay(i32 nx, i32 ny, i32 directPalette, const ImageHeaderType* header) {
  DisplayStateType& st = DisplayState;
  // A refused size returns before anything is changed in DisplayState or in the prepared size.
  if (nx < 1 || ny < 1) {
    ReportError(kInternalError, "PrepareImageDisplay %d %d", static_cast<int>(nx),
                static_cast<int>(ny));
    g_prepared.status = kInternalError;
    return;
  }
  g_prepared.x = nx;
  g_prepared.y = ny;
  // A direct palette, or a flavour without render modes, forces mode 0 for this image only; the
  // user's setting is left alone.
  st.renderModeInEffect = directPalette || !kHasRenderModes ? 0 : st.renderModeSetting;
  st.prevOriginX = st.originX;
  st.prevOriginY = st.originY;
  st.prevTileRowHeight = st.tileRowHeight;
  // A fixed size of 0 shows the image at its own size, cut to the frame. Any other value is used
  // for both sides, so a 128-point image with a fixed size of 512 fills a 512 square.
  const i32 size = static_cast<i32>(std::min<u32>(st.fixedDisplaySize, kFrameSize));
  const i32 width = size ? size : std::min(nx, kFrameSize);
  const i32 height = size ? size : std::min(ny, kFrameSize);
  st.displayedWidth = static_cast<i16>(width);
  st.displayedHeight = static_cast<i16>(height);
  if (WholeFrameStore()) {
    st.originX = st.originY = 0;
  } else {
    // A tile that would cross the right edge starts a new row below the tallest tile of this one.
    // With 256-pixel tiles in a 512 frame the third finds originX at 512, so it goes to x 0, y
    // 256.
    if (st.originX + width > kFrameSize) {
      st.originY = static_cast<i16>(st.originY + st.tileRowHeight);
      st.tileRowHeight = 0;
      st.originX = 0;
    }
    // With no room left below, tiling starts again at the top left, over the earlier tiles.
    if (st.originY + height > kFrameSize) st.originX = st.originY = st.tileRowHeight = 0;
  }
  // Texts live in the list apart from the pixels, so those of an earlier tile here would otherwise
  // show over the new image.
  if (CVfs* list = CurrentList())
    list->EraseRect(st.originX, st.originY, st.originX + width - 1, st.originY + height - 1);
  // The outline routine draws only while this flag is 0.
  st.frameDrawn = 0;
  // The area still belongs to the previous image, so this redraws that outline in colour 16,
  // leaving 17 to the newest one. A display that fills the frame covers it anyway.
  if (width != kFrameSize || height != kFrameSize)
    DrawDisplayAreaOutline(16, st.areaLeft, st.areaTop, st.areaRight, st.areaBottom);
  // Lowered again because the outline call has just set it, and DisplayImageFrame must still be
  // able to draw the new outline.
  st.frameDrawn = 0;
  // A positive factor reduces and a negative one enlarges: 1024 points on 512 pixels give 2, 128
  // points give -4. Whole-number division drops any remainder.
  i32 zx = nx >= width ? nx / width : -(width / nx);
  i32 zy = ny >= height ? ny / height : -(height / ny);
  // A display between once and twice the image size would give a factor of
  // -1, which the renderer cannot blend (it divides by q - 1): draw 1:1.
  if (zx == -1) zx = 1;
  if (zy == -1) zy = 1;
  st.zoomX = static_cast<i16>(zx);
  st.zoomY = static_cast<i16>(zy);
  // Enlargements leave the averaging shift as it was. For a reduction it comes from the squared x
  // factor: a factor of 4 means blocks of 16 points.
  if (zy > 0) {
    // A reduction past 46340:1 (a hostile plot or image size) squares beyond
    // 32 bits: no such reduction is supported, as for any non-power of two.
    const i64 square = i64(zx) * zx;
    SetAveragingShift(static_cast<i16>(
        square <= std::numeric_limits<i32>::max() ? BitIndex(static_cast<i32>(square)) : -32768));
  }
  SetRendererSource(nx, ny);
  // Sent once before row 0, after zoom and source are set; it carries no pixels.
  DisplayImageLine(65535, nullptr);
  BuildTranslationTable(directPalette, header, st.renderModeInEffect);
  const ImageHeaderType* cur = GetCurrentData();
  // The true-colour tables come from the current data item, not from the header passed in.
  if (header != nullptr && GetTrueColourFlag() && DisplaySettings().colourSource == 2 && cur) {
    g_prepared.status = SetOutputLUT8(static_cast<i16>(ColourTableNo), cur->colourRed,
                                      cur->colourGreen, cur->colourBlue);
  } else {
    // Otherwise the selected table is read and written back as it is, and the write supplies the
    // status.
    u16 r[256], g[256], b[256];
    GetOutputLUT(static_cast<i16>(ColourTableNo), r, g, b);
    g_prepared.status = SetOutputLUT(static_cast<i16>(ColourTableNo), r, g, b);
  }
  st.imageShown = 0;
}

// Finishes a display after its rows. It takes no header: size text, scale bar and markers are all
// read from the current data item.
void DisplayImageFrame() {
  DisplayStateType& st = DisplayState;
  const i32 w = st.displayedWidth, h = st.displayedHeight;
  // Must come before the origin moves on, and sets the area that the later steps use. The corners
  // are inclusive: origin 256 and width 256 end at 511.
  DrawDisplayAreaOutline(17, st.originX, st.originY, static_cast<i16>(st.originX + w - 1),
                         static_cast<i16>(st.originY + h - 1));
  // The next image goes to the right of this one. The tallest tile so far is kept, so a later wrap
  // clears the whole row.
  if (!WholeFrameStore()) {
    st.originX = static_cast<i16>(st.originX + w);
    st.tileRowHeight = std::max(st.tileRowHeight, static_cast<i16>(h));
  }
  st.pointsX = static_cast<i16>(g_prepared.x);
  st.pointsY = static_cast<i16>(g_prepared.y);
  const ImageHeaderType* cur = GetCurrentData();
  if (st.annotationOn && w != 0 && cur && cur->scanParamsValid) Annotate(cur);
  // Members of a mapping set get neither scale bar nor spectrum markers here.
  if (cur && cur->mappingSet == 0) {
    DisplayAxisLabels(st.areaLeft, st.areaTop, st.areaRight, st.areaBottom, cur);
    if (vorlan::flavour::kMarksSpectraOnImages && DisplaySettings().markerSwitch &&
        CheckHeaderIsImageType(cur))
      MarkSpectra(cur);
  }
}

void DisplayAxisLabels(i16 left, i16 top, i16 right, i16 bottom, const ImageHeaderType* h) {
  // Style 1 draws only the horizontal bar, 2 only the vertical one, 8 nothing; the others draw
  // both.
  const i32 style = DisplaySettings().scaleBarStyle;
  if (!(left < right && top < bottom) || h == nullptr || !CheckHeaderIsImageType(h) ||
      !h->scanParamsValid || style == 8 || h->fftData != 0)
    return;
  BeginFrameDrawing();
  SetPenColour(6);
  SetViewport(0, 0, FrameW() - 1, FrameH() - 1);
  const i32 span = right - left;
  // Starts from half the width, at most 100 pixels, and l is the length this covers in nm. For an
  // area 512 wide and a scan of 1000 nm, 100 pixels cover 195.3 nm.
  i32 len = std::min(span / 2, 100);
  f32 l = static_cast<f32>(len) * h->scanSizeX / static_cast<f32>(span + 1);
  // A zero, negative or non-finite length has no usable logarithm and keeps its unrounded value.
  if (l > 0 && std::isfinite(l)) {
    const i32 e = static_cast<i32>(std::floor(std::log10(l)));
    const f32 m = l / static_cast<f32>(std::pow(10.0, e));
    // Rounds to 1, 2, 5 or 10 times a power of ten and stretches the bar by the same factor. From
    // 195.3, m is 1.953 and f 1.024, giving 200 nm and 102 pixels. The bar can nearly double: m =
    // 2.6 gives f = 1.92.
    const f32 f = m <= 1.5f ? 1 / m : m <= 2.5f ? 2 / m : m <= 7.5f ? 5 / m : 10 / m;
    l *= f;
    len = static_cast<i32>(len * f);
  }
  const u32 colour = DisplayFonts[1].textColour;
  const f64 x0 = left + 6, y0 = bottom - 6;
  if (style != 2) {
    MoveToPoint(x0, y0);
    DrawMarker(x0 + len, y0, colour, 2);
  }
  // The vertical bar stands for the same real length as the horizontal one, so it is rescaled by
  // the y resolution. A 1000 by 500 nm scan in a square area turns 102 pixels across into 204
  // upwards.
  if (style != 1 && h->scanSizeY != 0) {
    MoveToPoint(x0, y0);
    const f64 rise =
        static_cast<f64>(len) * h->scanSizeX / h->scanSizeY * (bottom - top + 1) / (span + 1);
    DrawMarker(x0, y0 - rise, colour, 2);
  }
  char text[64];
  if (l < 1000)
    std::snprintf(text, sizeof text, "%.*f nm", GetDecimalPlaces(l), static_cast<f64>(l));
  else
    std::snprintf(text, sizeof text, "%.*f um", GetDecimalPlaces(l / 1000),
                  static_cast<f64>(l) / 1000);
  DrawText(left + 9, bottom - 9, 1, text, 0, 0);
  // Refreshes only when no drawing remains open. Inside DisplayImageInWindow one still is, and
  // that function refreshes the area itself.
  if (EndFrameDrawing() == 0) FrameUpdateRect(left, top, right, bottom);
}

void DrawDisplayAreaOutline(u16 colour, i16 left, i16 top, i16 right, i16 bottom) {
  DisplayStateType& st = DisplayState;
  // In a whole-store display the caller's rectangle is replaced by the store's edges.
  if (WholeFrameStore()) {
    left = top = 0;
    right = static_cast<i16>(FrameW() - 1);
    bottom = static_cast<i16>(FrameH() - 1);
  }
  if (!st.frameDrawn && left != right && top != bottom) {
    // The lines are drawn with the counter at 0, as if no drawing were open. The saved count must
    // come back afterwards, or an enclosing BeginFrameDrawing would no longer match its end.
    const i32 saved = FrameDrawingCount.Value();
    if (vorlan::flavour::kHasQuietOption && QuietFlag)
      colour = 16;
    else
      SetDrawingCount(0);
    SetViewportRect(0, 0, FrameW() - 1, FrameH() - 1);
    SetPixelColour(static_cast<i16>(colour));
    MoveToPoint(left, top);
    LineToDouble(left, bottom, 1);
    LineToDouble(right, bottom, 1);
    LineToDouble(right, top, 1);
    LineToDouble(left, top, 1);
    SetDrawingCount(saved);
  }
  // Recorded even when no line was drawn, so a repeated call still moves the area.
  st.areaLeft = left;
  st.areaTop = top;
  st.areaRight = right;
  st.areaBottom = bottom;
  st.frameDrawn = 1;
}

// A return of 0 leaves BeginFrameDrawing open: the caller must draw the frame and then call
// EndFrameDrawing. Every return of 1 happens before it is opened.
i16 DisplayImage(ImageHeaderType* header, u32 useMappingSet) {
  if (!CheckHeaderIsImageType(header) || header->pixelData == nullptr) {
    ReportError(err::kNoImages);
    return 1;
  }
  // The mapping set routine does the whole display, so 1 tells the caller to add no frame.
  if (useMappingSet && header->mappingSet) {
    DisplayCITSDataSet1(header, 0);
    return 1;
  }
  if (!vorlan::flavour::kHasQuietOption || !QuietFlag) DisplayImageInformation(header);
  BeginFrameDrawing();
  PrepareImageDisplay(header->nx, header->ny, header->displayOption, header);
  // The row offset is computed in 64 bits, as row times width can pass the 32-bit range in a large
  // image.
  for (i32 r = 0; r < header->ny; ++r)
    DisplayImageLine(r, header->pixelData + static_cast<i64>(r) * header->nx);
  return 0;
}

// The panel switch is changed for this one display and put back whether or not the image was
// drawn.
i16 DisplayImageInWindow(ImageHeaderType* header, u32 useMappingSet, u32 infoPanel) {
  const u32 saved = InfoPanelSwitch;
  if (kInfoPanelSwitchable) InfoPanelSwitch = infoPanel;
  const i16 r = DisplayImage(header, useMappingSet);
  if (r == 0) {
    DisplayStateType& st = DisplayState;
    st.imageShown = 1;
    DisplayImageFrame();
    SetFSContents(header, 1);
    // Closes the drawing that DisplayImage opened.
    if (EndFrameDrawing() == 0)
      FrameUpdateRect(st.areaLeft, st.areaTop, st.areaRight, st.areaBottom);
  }
  InfoPanelSwitch = saved;
  return r;
}

i16 DisplayCurrentImage(u32 useMappingSet) {
  return DisplayImageInWindow(GetCurrentData(), useMappingSet, 1);
}
i16 RedisplayCurrentImage() { return DisplayCurrentImage(1); }

// Items still loading, FFT results and mapping sets take the plain redisplay whatever the option
// says.
void RedisplayOrFullDisplay() {
  const ImageHeaderType* cur = GetCurrentData();
  if (kDisplaysThroughFullView && !LoadingFlag && cur && cur->fftData == 0 &&
      cur->mappingSet == 0 && DisplaySettings().fullDisplayOption == 1)
    FullDisplay(1);
  else
    RedisplayCurrentImage();
}

void DisplayCurrentData() {
  ImageHeaderType* cur = GetCurrentData();
  CVfs* list = CurrentList();
  if (cur == nullptr) return;
  // In this flavour nothing is drawn unless the list's frame and window widths agree.
  if (kDisplaysThroughFullView && (list == nullptr || list->FrameWidth() != list->WindowWidth()))
    return;
  const auto start = std::chrono::steady_clock::now();
  if (CheckHeaderIsImageType(cur)) {
    if (kDisplaysThroughFullView)
      RedisplayOrFullDisplay();
    else
      RedisplayCurrentImage();
  } else if (CheckHeaderIsSpecType(cur)) {
    ShowSpectrum(cur);
  }
  if (kDisplaysThroughFullView && DebugFlag) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    TracePrintf("Elapsed time = %d\n", static_cast<int>(ms.count()));
  }
}

// Clears pixels, contents map and overlay together, then the placement, so the next image starts
// at the top left. The fixed display size is kept.
void ClearDisplayWindow() {
  CheckBoardStatus(ClearFrameStore());
  SetFSContentsAll(nullptr);
  HostClearOverlay();
  DisplayStateType& st = DisplayState;
  st.originX = st.originY = st.tileRowHeight = 0;
  st.areaLeft = st.areaTop = st.areaRight = st.areaBottom = 0;
  st.imageShown = 0;
}

void DisplayLoadedImage(bool fullView) {
  if (fullView)
    FullDisplay(1);
  else
    RedisplayOrFullDisplay();
}

// Values beyond the frame are clamped, not refused. With x 512 and y 100 a 128-pixel image does
// not fit, and as the row height is 0 it wraps to x 0, y 100.
void SetDisplayOffset(u16 x, u16 y) {
  DisplayStateType& st = DisplayState;
  const bool whole = WholeFrameStore();
  st.originX = static_cast<i16>(whole ? 0 : std::min<u16>(x, kFrameSize));
  st.originY = static_cast<i16>(whole ? 0 : std::min<u16>(y, kFrameSize));
  st.tileRowHeight = 0;
}

void GetDisplayOffset(u16* x, u16* y) {
  const bool whole = WholeFrameStore();
  if (x) *x = whole ? 0 : static_cast<u16>(DisplayState.originX);
  if (y) *y = whole ? 0 : static_cast<u16>(DisplayState.originY);
}

// Where the last outlined image lies, whereas GetDisplayOffset tells where the next tile is tried.
void GetDisplayAreaOrigin(u16* x, u16* y) {
  const bool whole = WholeFrameStore();
  if (x) *x = whole ? 0 : static_cast<u16>(DisplayState.areaLeft);
  if (y) *y = whole ? 0 : static_cast<u16>(DisplayState.areaTop);
}

bool SetDisplayMode(i16 size) {
  if (size < 0 || size > kFrameSize) {
    ReportError(kInternalError, "SetDisplayMode %d", static_cast<int>(size));
    return false;
  }
  DisplayState.fixedDisplaySize = static_cast<u32>(size);
  return true;
}

i16 GetDisplayMode() { return static_cast<i16>(DisplayState.fixedDisplaySize); }

// The low four bits are the style and the rest the switch: 19 gives switch 1 and style 3.
// GetDisplayOptions packs them the same way.
void SetDisplayOptions(i16 packed) {
  DisplayState.annotationOn = static_cast<u32>(packed >> 4);
  DisplayState.annotationStyle = static_cast<u32>(packed & 15);
}

i16 GetDisplayOptions() {
  return static_cast<i16>((DisplayState.annotationOn << 4) | DisplayState.annotationStyle);
}

// Results are relative to the area's corner, and the last point lands on its far edge. With 256
// points over 0 to 511, point 128 gives 128 * 511 / 255 = 256.5, cut to 256. An axis of one point
// gives 0.
void ImageToDisplayCoords(i16 ix, i16 iy, u16* dx, u16* dy) {
  const DisplayStateType& st = DisplayState;
  const i32 px = st.pointsX - 1, py = st.pointsY - 1;
  if (dx) *dx = static_cast<u16>(px > 0 ? ix * (st.areaRight - st.areaLeft) / px : 0);
  if (dy) *dy = static_cast<u16>(py > 0 ? iy * (st.areaBottom - st.areaTop) / py : 0);
}

// As above, but adding a half before the cut: point 128 gives 257 here.
void ImageToDisplayCoordsRounded(f64 fx, f64 fy, u16* dx, u16* dy) {
  const DisplayStateType& st = DisplayState;
  const i32 px = st.pointsX - 1, py = st.pointsY - 1;
  if (dx)
    *dx = static_cast<u16>(px > 0 ? static_cast<i32>(fx * (st.areaRight - st.areaLeft) / px + 0.5)
                                  : 0);
  if (dy)
    *dy = static_cast<u16>(py > 0 ? static_cast<i32>(fy * (st.areaBottom - st.areaTop) / py + 0.5)
                                  : 0);
}

// The inverse mapping, also relative to the area: 511 gives back point 255. An area without
// extent, as after ClearDisplayWindow, gives 0.
f64 DisplayToImageX(i32 dx) {
  const DisplayStateType& st = DisplayState;
  const i32 span = st.areaRight - st.areaLeft;
  return span != 0 ? static_cast<f64>(dx) * (st.pointsX - 1) / span : 0.0;
}

f64 DisplayToImageY(i32 dy) {
  const DisplayStateType& st = DisplayState;
  const i32 span = st.areaBottom - st.areaTop;
  return span != 0 ? static_cast<f64>(dy) * (st.pointsY - 1) / span : 0.0;
}

// Subtracts the two directions as atan2 gives them, so the result lies between -360 and 360. P1
// along +y and P2 along +x give 90.
f32 AngleBetweenLines(const i16* xs, const i16* ys) {
  if (!CheckDistinctPoints(xs, ys, 3, false)) return 0.0f;
  const f64 a = std::atan2(static_cast<f64>(ys[1] - ys[0]), static_cast<f64>(xs[1] - xs[0]));
  const f64 b = std::atan2(static_cast<f64>(ys[2] - ys[0]), static_cast<f64>(xs[2] - xs[0]));
  return static_cast<f32>((a - b) * 57.29577951471995);
}

// Signed 64-bit positions keep x - r from wrapping: x = 2 and r = 5 start at -3, and the arm is
// clipped pixel by pixel.
void DrawCrossMarker(u32 x, u32 y, u32 r, u8 colour) {
  const i64 cx = x, cy = y, rr = r;
  for (i64 v = cy - rr; v <= cy + rr; ++v)
    if (cx >= 0 && cx < kFrameSize && v >= 0 && v < kFrameSize)
      FramePutPixel(colour, 0, int(cx), int(v));
  for (i64 u = cx - rr; u <= cx + rr; ++u)
    if (u >= 0 && u < kFrameSize && cy >= 0 && cy < kFrameSize)
      FramePutPixel(colour, 0, int(u), int(cy));
}

void ResetImageLayout() { g_prepared = PreparedImage{}; }

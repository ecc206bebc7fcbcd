/*
 * Turns host pointer events into a finished set of points. SelectImagePoints records the request
 * in the shared PointSelection and asks the host to start; CollectPickPoint then stores the cursor
 * in the current slot, refreshes text and outline, and advances on a button. The last point or an
 * abort goes through EndCollection, which runs the registered operation and closes the collection
 * if that answers non-zero. Points stay in pick-area coordinates until an accepted end converts
 * them to image pixels.
 */
#include "display/point_pick.h"

#include <algorithm>
#include <cstdlib>

#include "base/errors.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/physical_values.h"
#include "display/frame_store.h"
#include "display/graphics.h"
#include "display/image_layout.h"
#include "display/mode_texts.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/primitives.h"
#include "display/selection_outline.h"

namespace {

constexpr i16 kOutlineColour = 22;
constexpr int kNoPosition = -1;

PointSelectionState& S() { return PointSelection; }

// Pick-area coordinates to image pixels of the image shown last.
i32 ToImageX(i32 x) {
  // Both edges belong to the area, hence the + 1, and the floor of 1 keeps the division defined.
  // With 256 image points over 0..511, x = 511 gives 511 * 256 / 512 = 255.
  const i32 width = std::max(1, DisplayState.areaRight - DisplayState.areaLeft + 1);
  return x * DisplayState.pointsX / width;
}
i32 ToImageY(i32 y) {
  const i32 height = std::max(1, DisplayState.areaBottom - DisplayState.areaTop + 1);
  return y * DisplayState.pointsY / height;
}

// Puts the viewport origin at the corner of the pick area, so the drawing calls take pick-area
// positions unchanged. Viewport and colour are shared drawing state, so this runs again before an
// outline is drawn or erased.
void UsePickViewport() {
  SetViewportRect(S().pickLeft, S().pickTop, S().pickRight, S().pickBottom);
  SetPixelColour(kOutlineColour);
}

// The image under the cursor and its cell, when it is a measured image shown
// at least 2 x 2 pixels.
struct CursorItem {
  ImageHeaderType* item = nullptr;
  int left = 0, top = 0, right = 0, bottom = 0;
};
// Fills the record even when it answers false, so the result decides, not the item pointer. The
// null test comes first because the later ones read the header.
bool ValidCursorItem(i16 x, i16 y, CursorItem* out) {
  out->item = GetFSContentsCoordsArea(S().pickLeft + x, S().pickTop + y, &out->left, &out->top,
                                      &out->right, &out->bottom);
  const ImageHeaderType* im = out->item;
  return im != nullptr && im->scanParamsValid && CheckHeaderIsImageType(im) &&
         im->pixelData != nullptr && im->nx > 0 && im->ny > 0 && out->right - out->left + 1 >= 2 &&
         out->bottom - out->top + 1 >= 2;
}

void ShowCursorInformation(i16 x, i16 y) {
  PointSelectionState& s = S();
  const u32 w = s.infoWindow;
  const i16* X = s.pointsX;
  const i16* Y = s.pointsY;
  const i32 px = ToImageX(x), py = ToImageY(y);
  InfoWindowPrintf(w, 1, 2, "Select point %d/%d      ", s.pointIndex + 1, s.numberOfPoints);
  if (s.worldCoordinates) {
    InfoWindowPrintf(w, 2, 2, "Cursor position (%8.5g,%8.5g)    ",
                     static_cast<f64>(ScreenToWorldX(static_cast<f32>(px))),
                     static_cast<f64>(ScreenToWorldY(static_cast<f32>(py))));
    return;
  }
  InfoWindowPrintf(w, 2, 2, "Cursor position (%d,%d)    ", px, py);
  CursorItem cell;
  const bool valid = ValidCursorItem(x, y, &cell);
  if (valid) {
    const ImageHeaderType* im = cell.item;
    // The clamps hold row and column inside the pixel buffer for a position beyond the cell. With
    // 256 rows in a cell 512 lines high, y = 301 reads row 150.
    const i32 row = std::clamp(y * im->ny / (cell.bottom - cell.top + 1), 0, im->ny - 1);
    const i32 column = std::clamp(x * im->nx / (cell.right - cell.left + 1), 0, im->nx - 1);
    const i32 raw = im->pixelData[static_cast<i64>(row) * im->nx + column];
    InfoWindowPrintf(w, 3, 2, "Image height %8.2f %-2s",
                     static_cast<f64>(GetImageDataValue(1, raw, im)), GetImageUnitStr(im, 0, 1));
  } else {
    InfoWindowPrintf(w, 3, 2, "%26s", "");
  }
  // CollectPickPoint has already stored the cursor as the third point, so the angle follows the
  // pointer.
  if (s.numberOfPoints == 3 && s.pointIndex == 2)
    InfoWindowPrintf(w, 3, 30, "Angle %7.1f ", static_cast<f64>(AngleBetweenLines(X, Y)));
  if (s.numberOfPoints != 2 || s.pointIndex != 1) return;
  const i32 px0 = ToImageX(X[0]), py0 = ToImageY(Y[0]);
  InfoWindowPrintf(w, 2, 30, "No of pixels (%d,%d)      ", std::abs(px - px0) + 1,
                   std::abs(py - py0) + 1);
  if (!valid) {
    InfoWindowPrintf(w, 3, 30, "%32s", "");
    InfoWindowPrintf(w, 4, 30, "%32s", "");
    return;
  }
  const ImageHeaderType* im = cell.item;
  // The size counts steps between pixels, not the pixels themselves: columns 10 and 74 of 256 over
  // a scan width of 100 give 64 * 100 / 256 = 25, while the count above reads 65.
  const f64 dx = std::abs(static_cast<f64>(px - px0) * im->scanSizeX / im->nx);
  const f64 dy = std::abs(static_cast<f64>(py - py0) * im->scanSizeY / im->ny);
  f64 factor = 1.0;
  // The smaller scan side chooses the prefix, and both lengths share it.
  const i32 power = GetUnitPrefixPower(std::min(im->scanSizeX, im->scanSizeY), &factor);
  InfoWindowPrintf(w, 3, 30, "Selected area %.*fx%.*f%s           ", GetDecimalPlaces(dx / factor),
                   dx / factor, GetDecimalPlaces(dy / factor), dy / factor, UnitsZ(power, 0));
}

void ReleaseSaveBuffer() {
  efree(S().saveBuffer);
  S().saveBuffer = nullptr;
}

// The pick is over: the window closes, the buffer goes, no collection is open.
void CloseCollection() {
  PointSelectionState& s = S();
  if (s.infoWindow != 0) HostCloseInfoWindow(s.infoWindow);
  s.infoWindow = 0;
  ReleaseSaveBuffer();
  s.pointsX = s.pointsY = nullptr;
  s.pickType = 0;
}

// Runs the operation of `type` with the button state; its answer is the
// pick's (non-zero: ended). A type without its operation refuses.
i16 RunPickOperation(i16 type, i16 buttons) {
  if (PickOperation operation = FindPickOperation(type)) return operation(buttons);
  RefusePickType(type);
  return 1;
}

i16 EndCollection(i16 type, i16 buttons) {
  PointSelectionState& s = S();
  i16* X = s.pointsX;
  i16* Y = s.pointsY;
  const i16 n = s.numberOfPoints;
  UsePickViewport();
  // CollectPickPoint has already counted this event, so the last stored point is at pointIndex -
  // 1.
  ShowSelectedRegion(X, Y, static_cast<i16>(s.pointIndex - 1), s.regionType, s.saveBuffer,
                     kOutlineErase);
  // An aborted pick skips the conversion below, so its operation gets pick-area positions.
  if ((buttons & kPickAbort) == 0) {
    if (n == 3 && s.regionType == kRegionAngle) {
      // DrawArc takes radius and starting angle from the current point, here a third of the way
      // along the first arm: an arm from x = 100 to 190 on one row starts the arc at 130, with
      // radius 30.
      MoveToPoint(X[0] + (X[1] - X[0]) / 3, Y[0] + (Y[1] - Y[0]) / 3);
      DrawArc(Y[0], X[0], static_cast<i32>(AngleBetweenLines(X, Y)));
    }
    ShowSelectedRegion(X, Y, static_cast<i16>(n - 1), s.regionType, s.saveBuffer, kOutlineDraw);
    // Converting comes last because the arc and the outline need pick-area positions.
    for (int i = 0; i < n; ++i) {
      X[i] = static_cast<i16>(ToImageX(X[i]));
      Y[i] = static_cast<i16>(ToImageY(Y[i]));
    }
  }
  const i16 result = RunPickOperation(type, buttons);
  if (result != 0) CloseCollection();
  return result;
}

}  // namespace

// Clears the arrays and sets busy before running the operation, so a nested call finds nothing to
// cancel. Window and save buffer are left to the caller: SelectImagePoints replaces the buffer and
// reuses the window, SetSelectionParams closes both.
bool CancelOpenPick() {
  PointSelectionState& s = S();
  if (s.busy || s.pointsX == nullptr) return false;
  UsePickViewport();
  ShowSelectedRegion(s.pointsX, s.pointsY, 1, s.regionType, s.saveBuffer, kOutlineErase);
  const i16 type = s.pickType;
  s.pointsX = s.pointsY = nullptr;
  s.pickType = 0;
  s.busy = 1;
  RunPickOperation(type, kPickAbort);
  s.busy = 0;
  return true;
}

u8* AllocSelectionBuffer() { return static_cast<u8*>(emalloc(kSelectionBufferBytes)); }

void ResetSelection() { ForgetSelectedRegion(); }

i16 SelectImagePoints(i16 type, i16 count, i16* x, i16* y, i16 region, i16, i16, i16 world,
                      i16 partialRows, i16, i16, i16 hostCode) {
  PointSelectionState& s = S();
  // Must precede the new request, because cancelling erases with the old arrays, region and
  // buffer.
  CancelOpenPick();
  ReleaseSaveBuffer();
  s.saveBuffer = AllocSelectionBuffer();
  if (s.saveBuffer == nullptr) {
    ReportError(err::kNotEnoughMemory);
    return 1;
  }
  s.pickLeft = DisplayState.areaLeft;
  s.pickTop = DisplayState.areaTop;
  s.pickRight = DisplayState.areaRight;
  s.pickBottom = DisplayState.areaBottom;
  if (partialRows > 0) {
    const i32 z = DisplayState.zoomY;
    // Offset of the last usable screen row: 100 acquired rows give 99 / 2 = 49 at zoom 2, 100 * 2
    // - 1 = 199 at zoom -2 and 99 at zoom 0.
    const i32 last = z > 0 ? (partialRows - 1) / z : z < 0 ? partialRows * -z - 1 : partialRows - 1;
    s.pickBottom = static_cast<i16>(std::min<i32>(s.pickBottom, s.pickTop + last));
  } else if (partialRows < 0) {
    ReportError(kInternalError, "SelectImagePoints AbortY=%d", partialRows);
  }
  UsePickViewport();
  s.numberOfPoints = count;
  s.pointsX = x;
  s.pointsY = y;
  s.regionType = region;
  s.worldCoordinates = world;
  s.repeatEvents = 0;
  s.pointIndex = 0;
  s.pickType = type;
  ResetSelection();
  if (s.infoWindow == 0)
    s.infoWindow = HostOpenInfoWindow(7, 60, kNoPosition, kNoPosition, "Cursor Information");
  else
    HostClearInfoWindow(s.infoWindow);
  return HostSelectPointInVFS(s.pickLeft, s.pickTop, s.pickRight, s.pickBottom, type, hostCode);
}

i16 SetSelectionParams(i16 type, i16 repeat, i16 left, i16 top, i16 right, i16 bottom,
                       i16 hostCode) {
  PointSelectionState& s = S();
  if (CancelOpenPick()) CloseCollection();
  s.repeatEvents = repeat;
  s.pickLeft = left;
  s.pickTop = top;
  s.pickRight = right;
  s.pickBottom = bottom;
  return HostSelectPointInVFS(left, top, right, bottom, type, hostCode);
}

void RestartPointCollection() {
  PointSelectionState& s = S();
  if (s.infoWindow != 0) HostClearInfoWindow(s.infoWindow);
  ResetSelection();
  s.pointIndex = 0;
}

i16 CollectPickPoint(i16 type, i16 x, i16 y, i16 buttons) {
  PointSelectionState& s = S();
  if (s.pointsX == nullptr || s.pointIndex >= s.numberOfPoints) {
    // An event of no open collection: the host's pick is over.
    ReportError(kInternalError, "SelectPointInVFS_Callback (%d)", type);
    return 1;
  }
  // Moves overwrite the same slot; a button fixes the point by advancing pointIndex below.
  s.pointsX[s.pointIndex] = x;
  s.pointsY[s.pointIndex] = y;
  ShowCursorInformation(x, y);
  if (s.pointIndex > 0) {
    UsePickViewport();
    ShowSelectedRegion(s.pointsX, s.pointsY, s.pointIndex, s.regionType, s.saveBuffer,
                       kOutlineDraw);
  }
  if (buttons == 0) return 0;
  // An abort is counted too, so EndCollection finds the last point at pointIndex - 1 in both
  // cases.
  ++s.pointIndex;
  if (s.pointIndex < s.numberOfPoints && (buttons & kPickAbort) == 0) return 0;
  return EndCollection(type, buttons);
}

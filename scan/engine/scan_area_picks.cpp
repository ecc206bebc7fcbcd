/*
 * Turns pointer events on the shown image into new scan offsets and a new scan size. Each of the
 * two interactions has a Start function that prepares its file-level state and makes a first call
 * without buttons to open the info window, then registers the pick. Later events arrive through
 * the handlers set by InstallScanAreaPicks and work on that state until a call returns 1. Dragging
 * moves the scanner during the gesture, while zooming writes offset and size once, at the second
 * corner.
 */
#include "scan/engine/scan_area_picks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "base/errors.h"
#include "base/host_services.h"
#include "base/key_state.h"
#include "base/memory.h"
#include "base/messages.h"
#include "display/frame_store.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "display/selection_outline.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"

namespace {

constexpr i16 kLeft = 1;
constexpr i16 kFinish = 4;
constexpr int kFrameMax = kFrameSize - 1;

f64 MinusAngleRadians() { return -stm_getScanAngle() * std::numbers::pi / 180.0; }

// An offset change (dx, dy) in the image's frame, turned into the
// scanner's frame.
void Rotate(f64 dx, f64 dy, f64* x, f64* y) {
  // With a scan angle of 90 degrees a is -pi/2, so a change of (10, 0) becomes (0, -10).
  const f64 a = MinusAngleRadians();
  *x = std::cos(a) * dx - std::sin(a) * dy;
  *y = std::sin(a) * dx + std::cos(a) * dy;
}

struct DragState {
  bool active = false;
  bool held = false;
  // x0 and y0 are taken again at each release, so that a second press continues from the offset
  // reached by the first.
  f64 x0 = 0.0, y0 = 0.0, size = 0.0;  // offsets and size when the drag began
  f64 startX = 0.0, startY = 0.0;      // the press point in nm
  int w = 0, h = 0;
  u32 window = 0;
};
DragState g_drag;

struct ZoomState {
  bool active = false;
  // Set once the first corner is fixed at (fx, fy); until then ZoomBand must not run.
  bool corner = false;
  i16 fx = 0, fy = 0;
  f64 x0 = 0.0, y0 = 0.0, size = 0.0;
  int w = 0, h = 0;
  u8* band = nullptr;
  u32 window = 0;
  // Filled by ZoomBand on each event after the first corner, and applied when that same event
  // carries the left button.
  f64 newX = 0.0, newY = 0.0, newSize = 0.0;
};
ZoomState g_zoom;

// At least 1, so that the pixel scale is defined for a window of one pixel.
int Span(int n) { return n > 1 ? n - 1 : 1; }

void EndDrag() {
  HostCloseInfoWindow(g_drag.window);
  g_drag = DragState{};
}

void EndZoom() {
  // The outline is erased before its buffer is freed, because erasing reads the buffer.
  if (g_zoom.band) {
    ShowSelectedRegion(nullptr, nullptr, 1, kRegionRectangle, g_zoom.band, kOutlineErase);
    efree(g_zoom.band);
  }
  HostCloseInfoWindow(g_zoom.window);
  g_zoom = ZoomState{};
}

// The band's second corner for the pointer at (x, y), and the zoom it means.
void ZoomBand(i16 x, i16* bx, i16* by) {
  // Only the pointer's x counts: its distance d from the first corner is the side of the band,
  // which grows upwards from that corner, or downwards where it would leave the top edge. With w =
  // h = 200, size 100 nm, first corner (100, 100) and x = 150, d is 50 and y is 50, so the new
  // size is 25 nm and the centre shifts by 12.5 nm in both x and y before the rotation.
  ZoomState& z = g_zoom;
  const int tile = z.fx / z.w;
  // Keeps the second corner in the same image-wide column as the first, since x may run across
  // several columns of width w.
  x = static_cast<i16>(std::clamp<int>(x, tile * z.w, tile * z.w + z.w - 1));
  const int d = std::abs(x - z.fx);
  int y = z.fy - d;
  if (y < 0) y = z.fy + d;
  y = std::min(y, z.h - 1);
  *bx = x;
  *by = static_cast<i16>(y);
  // The midpoint of both corners relative to the image centre, as a fraction of the image; y is
  // negated because pixel rows count downwards.
  const f64 sx = (static_cast<f64>(x % z.w + z.fx % z.w - z.w) / 2.0 / z.w) * z.size;
  const f64 sy = -(static_cast<f64>(y % z.h + z.fy % z.h - z.h) / 2.0 / z.h) * z.size;
  f64 rx = 0.0, ry = 0.0;
  Rotate(sx, sy, &rx, &ry);
  z.newX = z.x0 + rx;
  z.newY = z.y0 + ry;
  z.newSize = static_cast<f64>(d) / z.w * z.size;
  InfoWindowPrintf(z.window, 0, 1, "Zoom cooridnates : (%3d,%3d) - (%3d,%3d)", z.fx, z.fy, x, y);
  InfoWindowPrintf(z.window, 1, 1, "Zoomed image size %8.1f nm", z.newSize);
  InfoWindowPrintf(z.window, 2, 1, "Relative shift    %8.1f, %8.1f nm", rx, ry);
}

}  // namespace

i16 DragScanOffset(i16 buttons, i16 x, i16 y) {
  if (IsEscPressed()) buttons = kFinish;
  DragState& d = g_drag;
  // The first call records the starting offsets whatever its buttons are, so StartDragScanOffset
  // can use it as an opening call.
  if (!d.active) {
    d.active = true;
    d.x0 = stm_getXOffset();
    d.y0 = stm_getYOffset();
    d.size = stm_getScanSize();
    d.window = HostOpenInfoWindow(3, 50, -1, -1, "Drag Scan Offset");
    InfoWindowPrintf(d.window, 0, 1, "Original Offset: %.0f, %.0f nm                   ", d.x0,
                     d.y0);
    InfoWindowPrintf(d.window, 2, 1, "%s", "Press ESC or right button to finish");
  }
  if (buttons & kLeft) {
    const f64 px = x * d.size / Span(d.w), py = y * d.size / Span(d.h);
    if (!d.held) {
      d.held = true;
      d.startX = px;
      d.startY = py;
    }
    f64 rx = 0.0, ry = 0.0;
    // The offset moves against the pointer in x, so that the image seems to follow it. At 100 nm
    // over 201 pixels, 20 pixels to the right are 10 nm, which lowers the x offset by 10 nm at
    // angle 0.
    Rotate(d.startX - px, py - d.startY, &rx, &ry);
    stm_setfinexy(rx + d.x0, ry + d.y0);
    InfoWindowPrintf(d.window, 1, 1, "Current Offset : %.0f, %.0f nm                   ",
                     stm_getXOffset(), stm_getYOffset());
  } else if (d.held) {
    d.held = false;
    d.x0 = stm_getXOffset();
    d.y0 = stm_getYOffset();
  }
  // Ending keeps the offset last set; nothing is moved back.
  if (buttons & kFinish) {
    EndDrag();
    return 1;
  }
  return 0;
}

void StartDragScanOffset() {
  if (ControllerOpen.load() == 0 || NoSpmFlag.load() != 0) {
    ReportError(err::kSpmNotPresent);
    return;
  }
  const i32 size = ap_GetDisplayWindowSize();
  if (size <= 0) {
    ReportError(err::kNoImages);
    return;
  }
  DisplayStateType& s = DisplayState;
  if (s.areaRight <= s.areaLeft || s.areaBottom <= s.areaTop) {
    // An empty or inverted area is replaced in the shared display state itself, whereas StartZoom
    // changes only its local copies.
    s.areaLeft = s.areaTop = 0;
    s.areaRight = s.areaBottom = kFrameMax;
  }
  if (g_drag.active) EndDrag();
  // Must follow EndDrag, which clears the whole state including w and h.
  g_drag.w = g_drag.h = size;
  (void)DragScanOffset(0, static_cast<i16>(size / 2), static_cast<i16>(size / 2));
  // Pick coordinates are i16, so the last pixel is capped at the largest value they hold.
  const i16 last = static_cast<i16>(std::min(size - 1, 32767));
  if (SetSelectionParams(kPickDragScanOffset, 1, 0, 0, last, last, kPickHostCode) != 0)
    (void)DragScanOffset(kFinish, 0, 0);
}

i16 ZoomScanArea(i16 buttons, i16 x, i16 y) {
  if (IsEscPressed()) buttons = kFinish;
  ZoomState& z = g_zoom;
  if (!z.active) {
    z.active = true;
    z.x0 = stm_getXOffset();
    z.y0 = stm_getYOffset();
    z.size = stm_getScanSize();
    // Reached when an event comes without StartZoom having set the size; ZoomBand divides by w and
    // h, so they must not stay 0.
    if (z.w <= 0 || z.h <= 0) z.w = z.h = kFrameSize;
    z.band = AllocSelectionBuffer();
    if (!z.band) {
      ReportError(err::kNotEnoughMemory);
      EndZoom();
      return 1;
    }
    z.window = HostOpenInfoWindow(3, 45, -1, -1, "Zoom");
  }
  if (buttons & kFinish) {
    EndZoom();
    return 1;
  }
  if (!z.corner) {
    InfoWindowPrintf(z.window, 0, 1, "Zoom coordinates : (%3d,%3d) - (   ,   )", x, y);
    // This event only fixes the corner and returns, so the zoom is applied by a later event with
    // the left button.
    if (buttons & kLeft) {
      z.corner = true;
      z.fx = x;
      z.fy = y;
    }
    return 0;
  }
  i16 bx = 0, by = 0;
  ZoomBand(x, &bx, &by);
  if (buttons & kLeft) {
    stm_setfinexy(z.newX, z.newY);
    stm_setScanSize(z.newSize);
    EndZoom();
    return 1;
  }
  const i16 px[2] = {z.fx, bx}, py[2] = {z.fy, by};
  ShowSelectedRegion(px, py, 1, kRegionRectangle, z.band, kOutlineDraw);
  return 0;
}

i32 StartZoom() {
  if (g_zoom.active) return 1;
  if (stm_isScanning() != 0) {
    ReportError(kInternalError, "%s", "Can not zoom whilst scanning");
    return 0;
  }
  DisplayStateType& s = DisplayState;
  int left = s.areaLeft, top = s.areaTop, right = s.areaRight, bottom = s.areaBottom;
  if (right <= left || bottom <= top) {
    left = top = 0;
    right = bottom = kFrameMax;
  }
  // Both edges are inclusive, hence the 1: an area from 0 to 199 is 200 pixels wide.
  g_zoom.w = right - left + 1;
  g_zoom.h = bottom - top + 1;
  (void)ZoomScanArea(0, static_cast<i16>((right - left) / 2), static_cast<i16>((bottom - top) / 2));
  // The opening call has already ended the zoom if ESC was down or no band buffer could be had; no
  // pick is registered then.
  if (!g_zoom.active) return 0;
  return SetSelectionParams(kPickZoomScanArea, 0, static_cast<i16>(left), static_cast<i16>(top),
                            static_cast<i16>(right), static_cast<i16>(bottom), kPickHostCode);
}

void InstallScanAreaPicks() {
  (void)RegisterPickHandler(kPickDragScanOffset,
                            [](i16 b, i16 x, i16 y, i32) { return DragScanOffset(b, x, y); });
  (void)RegisterPickHandler(kPickZoomScanArea,
                            [](i16 b, i16 x, i16 y, i32) { return ZoomScanArea(b, x, y); });
}

void ResetScanAreaPicks() {
  // Releases the buffer without erasing the outline or closing an info window, unlike EndZoom and
  // EndDrag.
  if (g_zoom.band) efree(g_zoom.band);
  g_zoom = ZoomState{};
  g_drag = DragState{};
}

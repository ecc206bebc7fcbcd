/*
 * Lets the person drag the tip's scan spot across the displayed image. StartTipPosition checks
 * that there is an image and a controller, opens the window through a first TipPosition call and
 * starts the pick; from then on each pointer event comes to TipPosition, which drags, releases or
 * finishes. g_tip carries the grab and the window from one event to the next, while the spot
 * itself is read from the controller each time.
 */
#include "scan/procedures/tip_position.h"

#include <cstdlib>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/key_state.h"
#include "base/messages.h"
#include "display/board.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_geometry.h"

namespace {

constexpr i16 kButtonDown = 1;
constexpr i16 kFinish = 4;
constexpr int kGrabReach = 24;  // display pixels from the marker
constexpr i16 kPickColour = 4;
constexpr int kSpotMax = 1023;

struct TipPositionState {
  bool open = false;
  bool grabbed = false;
  bool shownGrabbed = false;
  // Marker position minus pointer position at the moment of the grab, in display pixels.
  i16 dx = 0, dy = 0;
  u32 window = 0;
  i64 stepUs = 0;  // the slow move's step period
};
TipPositionState g_tip;

struct Area {
  int x0, y0, x1, y1;
};

Area DisplayedArea() {
  return {DisplayState.areaLeft, DisplayState.areaTop, DisplayState.areaRight,
          DisplayState.areaBottom};
}

// A spot coordinate as a display position within the area, and back.
int SpotToDisplay(int spot, int span) { return spot * span / kSpotMax; }
// An empty area gives 0 instead of a division by zero. Both directions truncate: with a span of
// 512, spot 500 shows at pixel 250, and pixel 250 gives spot 499.
int DisplayToSpot(int pixel, int span) { return span != 0 ? pixel * kSpotMax / span : 0; }

void MoveMarker(const Area& a, int sx, int sy) {
  MoveCrossCursor(a.x0 + SpotToDisplay(sx, a.x1 - a.x0), a.y0 + SpotToDisplay(sy, a.y1 - a.y0));
}

void OpenWindow(const Area& a) {
  g_tip.window = HostOpenInfoWindow(5, 25, -1, -1, "Tip position");
  InfoWindowPrintf(g_tip.window, 1, 2, "%s", "Position of tip within");
  MoveMarker(a, stm_getspotx(), stm_getspoty());
  ShowCursor(1);
  // Read once per opening, so a clock changed while the window is open takes effect at the next
  // opening.
  g_tip.stepUs = static_cast<i64>(ScanClockTable.GetClock_us(stm_getClockIndex()));
  g_tip.grabbed = g_tip.shownGrabbed = false;
  g_tip.dx = g_tip.dy = 0;
  g_tip.open = true;
}

void Drag(const Area& a, i16 x, i16 y) {
  const int sx = stm_getspotx(), sy = stm_getspoty();
  const int w = a.x1 - a.x0, h = a.y1 - a.y0;
  // Tried again on every event with the button down, so a pointer that starts too far away grabs
  // the tip once it comes within 23 pixels on both axes.
  if (!g_tip.grabbed) {
    const int dx = SpotToDisplay(sx, w) - x, dy = SpotToDisplay(sy, h) - y;
    g_tip.grabbed = std::abs(dx) < kGrabReach && std::abs(dy) < kGrabReach;
    g_tip.dx = static_cast<i16>(dx);
    g_tip.dy = static_cast<i16>(dy);
  }
  if (!g_tip.grabbed) return;
  // Adding the grab offset keeps the marker from jumping to the pointer: with the marker at 250
  // and the pointer at 240 the offset is 10, and a pointer at 260 aims for 270.
  int nx = DisplayToSpot(x + g_tip.dx, w), ny = DisplayToSpot(y + g_tip.dy, h);
  // A target outside the scan range is dropped as a whole, both coordinates staying at the present
  // spot.
  if (stm_isSpotInRange(static_cast<i16>(nx), static_cast<i16>(ny)) == 0) nx = sx, ny = sy;
  MoveMarker(a, nx, ny);
  if (std::abs(nx - sx) + std::abs(ny - sy) > 0)
    SlowSetSpot(static_cast<i16>(nx), static_cast<i16>(ny), g_tip.stepUs, 1, 0);
  const ImageHeaderType* item = GetCurrentData();
  // The spot is read again after the move. Dividing by 1024 keeps the index inside the image: spot
  // 1023 with 128 pixels gives 127.
  const int ix = item ? stm_getspotx() * item->nx / 1024 : 0;
  const int iy = item ? stm_getspoty() * item->ny / 1024 : 0;
  InfoWindowPrintf(g_tip.window, 4, 10, "(%3d %3d)", ix, iy);
}

}  // namespace

i16 TipPosition(i16 buttons, i16 x, i16 y) {
  // Escape replaces the buttons altogether, so a held button drags no further.
  if (IsEscPressed()) buttons = kFinish;
  const Area a = DisplayedArea();
  if (!g_tip.open) OpenWindow(a);
  if (buttons & kButtonDown)
    Drag(a, x, y);
  else
    g_tip.grabbed = false;
  if (buttons & kFinish) {
    HostCloseInfoWindow(g_tip.window);
    ShowCursor(0);
    g_tip.open = false;
    g_tip.window = 0;
  } else if (g_tip.grabbed != g_tip.shownGrabbed) {
    InfoWindowPrintf(g_tip.window, 0, 2, "%s", g_tip.grabbed ? "Tip Grabbed  " : "Tip Released ");
    g_tip.shownGrabbed = g_tip.grabbed;
  }
  return (buttons & kFinish) != 0 ? 1 : 0;
}

void StartTipPosition() {
  ImageHeaderType* item = GetCurrentData();
  if (!item || IsSpectrumKind(item->kind)) {
    ReportError(err::kNoImages);
    return;
  }
  if (ControllerOpen == 0 || NoSpmFlag != 0) {
    ReportError(err::kSpmNotPresent);
    return;
  }
  // The image has to be shown before the displayed area is read, for the marker and for the pick.
  if (DisplayState.imageShown == 0) DisplayCurrentImage(0);
  stm_setScanEnable(1);
  (void)TipPosition(0, 0, 0);
  const Area a = DisplayedArea();
  (void)SetSelectionParams(kPickTipPosition, 1, static_cast<i16>(a.x0), static_cast<i16>(a.y0),
                           static_cast<i16>(a.x1), static_cast<i16>(a.y1), kPickColour);
}

void InstallTipPositioning() {
  (void)RegisterPickHandler(
      kPickTipPosition, [](i16 buttons, i16 x, i16 y, i32) { return TipPosition(buttons, x, y); });
}

void ResetTipPosition() { g_tip = TipPositionState{}; }

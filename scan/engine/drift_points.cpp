/*
 * Turns features picked in scanned images into a drift velocity and moves the scan offsets by it.
 * A click is looked up in the contents map and pushed into the three slots of DriftPointData; a
 * change of the slots refits the velocity and clears the time of the last correction. The first
 * ApplyDriftCorrection after that only stamps the time, and later calls move the offsets by
 * velocity times elapsed seconds.
 */
#include "scan/engine/drift_points.h"

#include <algorithm>
#include <cstdio>

#include "base/errors.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/key_state.h"
#include "base/least_squares.h"
#include "base/messages.h"
#include "base/timers.h"
#include "display/frame_store.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "scan/hardware/scan_geometry.h"

DriftPoints DriftPointData;

namespace {

constexpr i16 kLeft = 1;
constexpr i16 kFinish = 4;
// Times are counted in units of 100 ns, so 1e7 of them make a second.
constexpr f64 kTicksPerSecond = 1e7;
constexpr u64 kTicksPerDay = 86400ull * 10000000ull;

u32 g_window = 0;

// What the contents map says of a frame point.
struct CellLookup {
  bool valid = false;
  f64 x = 0.0, y = 0.0;  // absolute tip position (nm)
  u64 time = 0;          // when the point's row was scanned
};

CellLookup LookUp(i16 x, i16 y) {
  CellLookup r;
  if (x < 0 || y < 0 || x >= kFrameSize || y >= kFrameSize) return r;
  const FSContentsParamType& cell = FSContents[x / kContentsCellWidth][y / kContentsCellHeight];
  // The lower bound of 1 keeps the divisions below defined for an empty cell rectangle.
  const int w = std::max(1, cell.right - cell.left + 1);
  const int h = std::max(1, cell.bottom - cell.top + 1);
  const int px = x - cell.left, py = y - cell.top;
  r.valid = cell.kind == kKindImage && cell.timeCreated != 0 && cell.sizeX > 0.0f && px >= 0 &&
            py >= 0 && px < w && py < h;
  // The position is measured from the cell's centre. With w = 256, sizeX = 1000 nm and offsetX =
  // 50 nm, px = 192 gives 64 * 1000 / 256 + 50 = 300 nm. Rows count downward while tip Y grows
  // upward, hence the subtraction in the next line.
  r.x = static_cast<f64>(px - w / 2) * cell.sizeX / w + cell.offsetX;
  r.y = cell.offsetY - static_cast<f64>(py - h / 2) * cell.sizeY / h;
  const u64 span = cell.timeSaved > cell.timeCreated ? cell.timeSaved - cell.timeCreated : 0;
  // Rows are taken as evenly spread over the scan: row 64 of 256 in a 200 s scan is dated 50 s
  // after its start. Without a later save time the span is 0 and every row gets the creation time.
  r.time = cell.timeCreated + static_cast<u64>(static_cast<f64>(span) * py / h);
  return r;
}

void ClockOf(u64 time, int* hour, int* minute, int* second) {
  const u64 s = (time % kTicksPerDay) / 10000000ull;
  *hour = static_cast<int>(s / 3600);
  *minute = static_cast<int>(s / 60 % 60);
  *second = static_cast<int>(s % 60);
}

void ShowCell(const CellLookup& c) {
  if (c.valid) {
    int h = 0, m = 0, s = 0;
    ClockOf(c.time, &h, &m, &s);
    InfoWindowPrintf(g_window, 0, 0, "%s", "Absolute tip position:");
    InfoWindowPrintf(g_window, 1, 0, "  (%.0f, %.0f nm)                ", c.x, c.y);
    InfoWindowPrintf(g_window, 2, 0, "  scanned at %d:%02d:%02d        ", h, m, s);
  } else {
    InfoWindowPrintf(g_window, 0, 0, "%s", "                         ");
    InfoWindowPrintf(g_window, 1, 0, "%s", "  Invalid Point                  ");
    InfoWindowPrintf(g_window, 2, 0, "%s", "                         ");
  }
}

}  // namespace

i16 ShowDriftPointInfo(i16 buttons, i16 x, i16 y) {
  // Escape replaces the button state, so a left click arriving with it ends the pick without
  // adding a point.
  if (IsEscPressed()) buttons = kFinish;
  // The window opens at the first event and is reused until the pick ends; 0 means that it is not
  // open.
  if (g_window == 0) g_window = HostOpenInfoWindow(4, 25, -1, -1, "Set Drift Point");
  const CellLookup c = LookUp(x, y);
  ShowCell(c);
  // A click where no scanned image is shown would add a point of no
  // meaning: it is ignored and the pick goes on.
  if ((buttons & kLeft) && !(buttons & kFinish) && c.valid) {
    AddDriftPoint(c.x, c.y, c.time);
    buttons = kFinish;
  }
  if (buttons & kFinish) {
    HostCloseInfoWindow(g_window);
    g_window = 0;
    return 1;
  }
  return 0;
}

void SetDriftPoint() {
  (void)ShowDriftPointInfo(0, kFrameSize / 2 - 1, kFrameSize / 2 - 1);
  (void)SetSelectionParams(kPickDriftPoint, 0, 0, 0, kFrameSize - 1, kFrameSize - 1, kPickHostCode);
}

void AddDriftPoint(f64 x, f64 y, u64 time) {
  DriftPoints& d = DriftPointData;
  // Slot 0 receives the newest point, so the others move down and the one in slot 2 is dropped. If
  // slot 0 was cleared, the new point fills the gap and nothing moves.
  if (d.slot[0].used) {
    d.slot[2] = d.slot[1];
    d.slot[1] = d.slot[0];
  }
  d.slot[0] = DriftPointSlot{1, stm_getXOffset(), stm_getYOffset(), x, y, time};
  CalculateDrift();
  // Restarts the correction clock; otherwise the new velocity would also be applied to time that
  // passed before it was known.
  d.Reset();
}

void ClearDriftPoint(i32 n) {
  DriftPoints& d = DriftPointData;
  // Searching down from slot 2 finds the oldest point. With no used slot n stays -1 and nothing is
  // cleared.
  if (n == -1)
    for (int i = 2; i >= 0; --i)
      if (d.slot[i].used) {
        n = i;
        break;
      }
  if (n >= 0 && n <= 2) d.slot[n] = DriftPointSlot{};
  CalculateDrift();
  d.Reset();
}

void CalculateDrift() {
  DriftPoints& d = DriftPointData;
  u64 now = 0;
  GetLocalFileTime(&now);
  f64 t[3], x[3], y[3];
  i16 n = 0;
  for (const DriftPointSlot& s : d.slot) {
    if (!s.used) continue;
    // Time is expressed as age, so it runs backwards and the fitted slope has the opposite sign to
    // the velocity. A feature at 100 nm 60 s ago and at 106 nm now gives a slope of -0.1, stored
    // as +0.1 nm/s.
    t[n] = (static_cast<f64>(now) - static_cast<f64>(s.time)) / kTicksPerSecond;
    x[n] = s.x;
    y[n] = s.y;
    ++n;
  }
  // Cleared before the early returns: with fewer than two points or a singular fit the old
  // velocity numbers stay in the record, and only this flag tells that they no longer count.
  d.velocityValid = 0;
  if (n < 2) return;
  f64 cx[2] = {}, cy[2] = {}, fitted[3], residuals[3], sd = 0, errors[2], r2 = 0, r = 0;
  i16 singular_x = 0, singular_y = 0;
  PolyFitDouble(t, x, n, 1, cx, fitted, residuals, &sd, errors, &r2, &r, &singular_x);
  PolyFitDouble(t, y, n, 1, cy, fitted, residuals, &sd, errors, &r2, &r, &singular_y);
  if (singular_x || singular_y) return;
  d.velocityX = -cx[1];
  d.velocityY = -cy[1];
  d.velocityValid = 1;
}

bool ApplyDriftCorrection() {
  DriftPoints& d = DriftPointData;
  if (!d.correctionOn || !d.velocityValid) return false;
  u64 now = 0;
  GetLocalFileTime(&now);
  bool moved = false;
  if (d.lastCorrection != 0) {
    const f64 dt = (static_cast<f64>(now) - static_cast<f64>(d.lastCorrection)) / kTicksPerSecond;
    // At 0.1 nm/s, 120 s since the last correction move the offset by 12 nm.
    stm_setfinexy(stm_getXOffset() + d.velocityX * dt, stm_getYOffset() + d.velocityY * dt);
    Delay_ms(10);
    moved = true;
  }
  // Stamped even when nothing moved, which gives the next call its starting time.
  d.lastCorrection = now;
  return moved;
}

void DriftPointText(int slot, char* text, std::size_t size) {
  if (size == 0) return;
  text[0] = '\0';
  if (slot < 0 || slot > 2 || !DriftPointData.slot[slot].used) return;
  const DriftPointSlot& s = DriftPointData.slot[slot];
  int h = 0, m = 0, sec = 0;
  ClockOf(s.time, &h, &m, &sec);
  std::snprintf(text, size, "%d:%d,%d @ %d:%02d:%02d", slot + 1, static_cast<int>(s.x),
                static_cast<int>(s.y), h, m, sec);
}

void InstallDriftPoints() {
  (void)RegisterPickHandler(kPickDriftPoint,
                            [](i16 b, i16 x, i16 y, i32) { return ShowDriftPointInfo(b, x, y); });
}

void ResetDriftPoints() {
  DriftPointData = DriftPoints{};
  g_window = 0;
}

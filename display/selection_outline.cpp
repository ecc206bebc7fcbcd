/*
 * Draws pick outlines over the image and takes them off again from a save buffer.
 * ShowSelectedRegion erases the remembered shape, draws the new one and copies its points into
 * g_outline. Erasing repeats the drawing with restore 1, so it needs the same points, the same
 * edge order and the same buffer as the drawing did.
 */
#include "display/selection_outline.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "display/frame_store.h"
#include "display/primitives.h"

namespace {

// The outline on the screen.
struct DrawnOutline {
  i16 drawn = 0;
  i16 type = 0;
  i16 count = 0;
  // Three points are enough, because the fourth corner of a shape is computed from them.
  i16 x[3] = {}, y[3] = {};
};
DrawnOutline g_outline;

void Edge(i16 restore, i32 x0, i32 y0, i32 x1, i32 y1, u8* buffer, int segment) {
  // The line starts at the current point, so that is set first. Each edge has its own slot in the
  // buffer; segment 2 begins at byte 1536.
  SetCurrentPoint(x0, y0);
  SaveUnderLine(restore, x1, y1, buffer + segment * kSelectionSegmentBytes, kSelectionSegmentBytes);
}

bool KnownType(i16 type) { return type >= kRegionLine && type <= kRegionCircle; }

}  // namespace

void DrawSelectionCircle(i16 restore, const i16* x, const i16* y, u8* buffer) {
  const f64 dx = x[1] - x[0], dy = y[1] - y[0];
  const f64 r = std::sqrt(dx * dx + dy * dy);
  const i32 whole = static_cast<i32>(r);
  const i32 rightmost = DisplayState.areaRight - DisplayState.areaLeft;
  int used = 0;
  // Each row takes two bytes, left pixel then right, in the same order when drawing and restoring.
  // Radius 5 gives rows -5 to 4 and 20 bytes; at row 3 the half width is 4.
  for (i32 row = -whole; row < whole && used < kSelectionCirclePixels; ++row) {
    const i32 w = static_cast<i32>(std::sqrt(std::max(0.0, r * r - f64(row) * row)));
    const i32 py = y[0] + row;
    SaveUnderPixel(restore, std::max(0, x[0] - w), py, buffer + used++);
    SaveUnderPixel(restore, std::min(rightmost, x[0] + w), py, buffer + used++);
  }
}

void DrawRegionOutline(const i16* x, const i16* y, i16 count, i16 type, u8* buffer, i16 restore) {
  if (count < 1 || buffer == nullptr) return;
  // A shape that needs three points but has only two so far is drawn as a line between them; a
  // rectangle or circle is already complete with two.
  if (type == kRegionLine || (count == 1 && type != kRegionRectangle && type != kRegionCircle)) {
    Edge(restore, x[count - 1], y[count - 1], x[count], y[count], buffer, 0);
    return;
  }
  switch (type) {
    case kRegionRectangle:
      Edge(restore, x[1], y[0], x[0], y[0], buffer, 0);
      Edge(restore, x[0], y[0], x[0], y[1], buffer, 1);
      Edge(restore, x[0], y[1], x[1], y[1], buffer, 2);
      Edge(restore, x[1], y[1], x[1], y[0], buffer, 3);
      break;
    case kRegionParallelogram: {
      // The corner opposite point 1: (0,0), (10,0), (12,5) give (2,5).
      const i32 qx = x[0] + x[2] - x[1], qy = y[0] + y[2] - y[1];
      Edge(restore, x[0], y[0], x[1], y[1], buffer, 0);
      Edge(restore, x[1], y[1], x[2], y[2], buffer, 1);
      Edge(restore, x[2], y[2], qx, qy, buffer, 2);
      Edge(restore, qx, qy, x[0], y[0], buffer, 3);
      break;
    }
    case kRegionLatticeCell: {
      Edge(restore, x[0], y[0], x[1], y[1], buffer, 0);
      // While the third point still equals the second, only the first cell vector is drawn.
      if (x[2] == x[1] && y[2] == y[1]) break;
      // Here both vectors start at point 0, so (0,0), (10,0), (2,5) give the far corner (12,5).
      const i32 qx = x[2] + x[1] - x[0], qy = y[2] + y[1] - y[0];
      Edge(restore, x[0], y[0], x[2], y[2], buffer, 1);
      Edge(restore, x[2], y[2], qx, qy, buffer, 2);
      Edge(restore, qx, qy, x[1], y[1], buffer, 3);
      break;
    }
    case kRegionAngle:
      Edge(restore, x[0], y[0], x[1], y[1], buffer, 0);
      Edge(restore, x[1], y[1], x[2], y[2], buffer, 1);
      Edge(restore, x[2], y[2], x[0], y[0], buffer, 2);
      break;
    case kRegionCircle: DrawSelectionCircle(restore, x, y, buffer); break;
    default: break;
  }
}

void ShowSelectedRegion(const i16* x, const i16* y, i16 count, i16 type, u8* buffer, i32 mode) {
  if (count < 1 || (mode != kOutlineErase && mode != kOutlineDraw)) return;
  // The old outline must go first, or the new save would pick up its pixels as image.
  if (g_outline.drawn)
    DrawRegionOutline(g_outline.x, g_outline.y, g_outline.count, g_outline.type, buffer, 1);
  if (mode == kOutlineErase) {
    g_outline.drawn = 0;
    return;
  }
  g_outline.drawn = 1;
  g_outline.type = type;
  if (!KnownType(type)) {
    // Nothing is drawn, and nothing is remembered to erase.
    g_outline.count = 0;
    ReportError(kInternalError, "ShowSelectedRegion type = %d", type);
    return;
  }
  DrawRegionOutline(x, y, count, type, buffer, 0);
  if (type == kRegionLine) {
    // Only the last two points matter for a line, so they are stored as points 0 and 1 with count
    // 1; a count of 4 keeps points 3 and 4.
    g_outline.count = 1;
    std::copy(x + count - 1, x + count + 1, g_outline.x);
    std::copy(y + count - 1, y + count + 1, g_outline.y);
    return;
  }
  g_outline.count = count;
  // The copy stops at count + 1 points, so a half-finished shape never reads points not yet
  // picked.
  const int kept = type == kRegionRectangle || type == kRegionCircle ? 2 : 3;
  std::copy(x, x + std::min<int>(kept, count + 1), g_outline.x);
  std::copy(y, y + std::min<int>(kept, count + 1), g_outline.y);
}

void ForgetSelectedRegion() { g_outline.drawn = 0; }

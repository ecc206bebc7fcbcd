/*
 * Draws points, lines, rectangles, arcs, fills and quads in coordinates relative to a viewport.
 * One shared state holds the viewport, the drawing colour and the current point, which is where a
 * line starts and which most drawing calls move. Lines and points go to the display list of the
 * current VFS if there is one, otherwise as colour indices to the frame pixels; fills and
 * save-under drawing work on the pixels directly. Save-under calls draw over the frame and later
 * put the old pixels back, which needs the same geometry and viewport both times. Quads are
 * collected as edge crossings in a caller's table and then filled row by row.
 */
#include "display/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/flavour.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/line_steps.h"

using vorlan::platform::Rect;

namespace {

// The viewport edges and the current point are frame coordinates; callers pass positions relative
// to originX and originY. A quadHighest below quadLowest means that no rows wait to be filled.
struct PrimitiveState {
  i32 left = 0, top = 0, right = 512, bottom = 512;
  i32 originX = 0, originY = 0;
  DPoint current;
  i16 drawingColour = 0;
  i16 penColour = 0;
  i16 lastPenApplied = -1;
  u16 linePattern = 0xFFFF;
  u8 fillPattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  u8 cursorColour = 0;  // drawing colour of the last save-under drawing
  i16 (*quadTable)[4] = nullptr;
  i32 quadLowest = 0, quadHighest = -1;
};
PrimitiveState g;

int Trunc(f64 v) { return static_cast<int>(v); }

// Null when there is no current VFS or it has no list; callers then fall back to frame pixels or
// do nothing.
CVfs* CurrentList() {
  VFSType* current = CurrentVFS();
  return current ? current->displayList : nullptr;
}

void SetFramePixel(int colour, int x, int y) { FramePutPixel(colour, 0, x, y); }

u8 ReadFramePixel(int x, int y) {
  u16 value = 0;
  ap_GetPixel(&value, i16(x), i16(y));
  return u8(value);
}

void Replay(const Rect& area) {
  if (CVfs* list = CurrentList()) list->RedrawVFS(Rect{0, 0, 511, 511}, area, nullptr);
}

// The pixels after the start of a line from (x0, y0) towards (x0 + dx,
// y0 + dy), by the stepping rule of LineToPixels.
template <typename Fn>
void StepLine(int x0, int y0, int dx, int dy, Fn step) {
  StepLinePixels(x0, y0, dx, dy, [&](int x, int y, bool moved) {
    if (moved) step(x, y);
  });
}

// One save-under pixel at frame point (x, y).
void SaveUnderAt(i16 restore, int x, int y, u8* saved) {
  // A pixel outside the viewport leaves its slot untouched, in both directions.
  if (!InViewportAbs(x, y)) return;
  if (!restore) {
    *saved = ReadFramePixel(x, y);
    SetFramePixel(g.drawingColour, x, y);
  } else if (*saved != g.cursorColour) {
    // Slots holding the cursor colour are skipped. If a path crosses a pixel twice, the second
    // slot holds the colour just drawn: with old value 7 and cursor 22 the slots are 7 and 22, so
    // restoring writes 7 and does not put 22 back over it.
    SetFramePixel(*saved, x, y);
  }
}

}  // namespace

// Accepts the corners in either order and makes the top left one the origin. The edges are
// inclusive. The current point is not adjusted, so it keeps its frame position.
i32 SetViewportRect(i32 left, i32 top, i32 right, i32 bottom) {
  g.left = std::min(left, right);
  g.right = std::max(left, right);
  g.top = std::min(top, bottom);
  g.bottom = std::max(top, bottom);
  g.originX = g.left;
  g.originY = g.top;
  return g.left;
}

i32 SetViewport(i32 left, i32 top, i32 right, i32 bottom) {
  return SetViewportRect(left, top, right, bottom);
}

i32 SetViewportOrg(i32 left, i32 top, i32 right, i32 bottom) {
  return SetViewportRect(left, top, right, bottom);
}

void GetViewportRect(Rect* out) {
  if (out) *out = Rect{g.left, g.top, g.right, g.bottom};
}

bool InViewportAbs(f64 x, f64 y) {
  return g.left <= x && x <= g.right && g.top <= y && y <= g.bottom;
}

bool InViewportRel(f64 x, f64 y) { return InViewportAbs(g.originX + x, g.originY + y); }

bool InFrame(f64 x, f64 y) { return 0 <= x && x < kFrameSize && 0 <= y && y < kFrameSize; }

DPoint MoveToPoint(f64 x, f64 y) {
  // A target outside the viewport sends the current point to frame position (0, 0) instead of
  // leaving it where it was. SetCurrentPoint does no such test, which lets save-under lines start
  // outside.
  g.current = InViewportRel(x, y) ? DPoint(g.originX + x, g.originY + y) : DPoint(0, 0);
  return g.current;
}

void SetCurrentPoint(f64 x, f64 y) { g.current = DPoint(g.originX + x, g.originY + y); }

void GetCurrentPoint(f64* x, f64* y) {
  if (x) *x = g.current.x;
  if (y) *y = g.current.y;
}

DPoint GetCurrentPointRel() { return DPoint(g.current.x - g.originX, g.current.y - g.originY); }

i16 SetPixelColour(i16 index) {
  g.drawingColour = index;
  return 0;
}

i16 GetPixelColour() { return g.drawingColour; }

i16 SetPenColour(i16 index) {
  const i16 old = g.penColour;
  g.penColour = index;
  if (index != g.lastPenApplied) {
    if (CVfs* list = CurrentList()) {
      list->SetBackColour(ColourTableRgb(index));
      // Recorded only once a list has taken the colour, so a call made without a list does not
      // stop a later one with the same index.
      g.lastPenApplied = index;
    }
  }
  return old;
}

i16 GetPenColour() { return g.penColour; }
void SetLinePattern(u16 pattern) { g.linePattern = pattern; }
u16 GetLinePattern() { return g.linePattern; }

void SetFillPattern(const u8 pattern[8]) {
  if (pattern) std::memcpy(g.fillPattern, pattern, sizeof g.fillPattern);
}

i16 NoOpSetting(i16) { return 0; }

ModeInfoType* GetModeInfo(ModeInfoType* info) {
  if (info) *info = ModeInfoType{511, 511, 0, 0, 256, 8, 2};
  return info;
}

i16 InitGraphicsMode(i16) {
  g.drawingColour = 255;
  SetViewportRect(0, 0, 511, 511);
  MoveToPoint(0, 0);
  return 1;
}

i16 LineToPixels(f64 x, f64 y) {
  // A target outside the viewport draws nothing and leaves the current point alone; the 1 returned
  // does not tell the two cases apart.
  if (!InViewportRel(x, y)) return 1;
  const DPoint t(g.originX + x, g.originY + y), c = g.current;
  const int colour = g.drawingColour;
  if (t.y == c.y) {
    // Both ends are painted: from x = 10 to 14 the count is 5, starting at the smaller x.
    const int count = Trunc(std::fabs(t.x - c.x) + 1);
    FrameFillLine(colour, count, Trunc(std::min(t.x, c.x)), Trunc(t.y));
  } else if (t.x == c.x) {
    const int x0 = Trunc(t.x);
    for (int yy = Trunc(std::min(t.y, c.y)); yy < Trunc(std::max(t.y, c.y)); ++yy)
      SetFramePixel(colour, x0, yy);
  } else {
    const int x0 = Trunc(c.x), y0 = Trunc(c.y);
    // StepLine leaves out the starting pixel, so it is painted here.
    SetFramePixel(colour, x0, y0);
    StepLine(x0, y0, Trunc(t.x - x0), Trunc(t.y - y0),
             [&](int px, int py) { SetFramePixel(colour, px, py); });
  }
  MoveToPoint(x, y);
  return 1;
}

namespace {
// The list takes the RGB value, while the pixel path paints with the drawing colour index. Where
// the flavour has no pixel path and there is no list, nothing is drawn and the current point
// stays.
i16 LineWithColour(f64 x, f64 y, u32 rgb, i32 penWidth) {
  if (!InViewportRel(x, y)) return 1;
  if constexpr (!vorlan::flavour::kLinesKeepPenWidth) penWidth = -1;
  if (CVfs* list = CurrentList()) {
    // Uses the old current point as the start, so it must come before MoveToPoint.
    list->DrawLine(g.current.x, g.current.y, g.originX + x, g.originY + y, rgb, penWidth);
    MoveToPoint(x, y);
  } else if constexpr (vorlan::flavour::kLinesWithoutDisplayListGoToPixels) {
    LineToPixels(x, y);
  }
  return 1;
}
}  // namespace

i16 LineToDouble(f64 x, f64 y, i32 penWidth) {
  return LineWithColour(x, y, ColourTableRgb(g.drawingColour), penWidth);
}

i16 DrawMarker(f64 x, f64 y, u32 colour, i32 penWidth) {
  return LineWithColour(x, y, colour, penWidth);
}

i16 PutPixel(f64 x, f64 y) {
  if (!InViewportRel(x, y)) return 1;
  MoveToPoint(x, y);
  const f64 fx = g.originX + x, fy = g.originY + y;
  if (CVfs* list = CurrentList())
    list->DrawPoint(fx, fy, ColourTableRgb(g.drawingColour));
  else
    SetFramePixel(g.drawingColour, Trunc(fx), Trunc(fy));
  return 1;
}

i16 PutPixelMode(f64 x, f64 y, i16 mode) {
  if (!InViewportRel(x, y)) return 1;
  FramePutPixel(g.drawingColour, mode, Trunc(g.originX + x), Trunc(g.originY + y));
  return 1;
}

i32 GetPixelXY(f64 x, f64 y) {
  const f64 fx = g.originX + x, fy = g.originY + y;
  // Tests the frame, not the viewport. The -1 cannot be confused with a pixel, which is read as a
  // value from 0 to 255.
  if (!InFrame(fx, fy)) return -1;
  return ReadFramePixel(Trunc(fx), Trunc(fy));
}

// Mode 2 draws the outline, other modes fill. Both corners must lie in the viewport, or nothing is
// drawn.
i16 DrawRectangle(i16 mode, f64 x0, f64 y0, f64 x1, f64 y1) {
  if (!InViewportRel(x0, y0) || !InViewportRel(x1, y1)) return 1;
  MoveToPoint(x0, y0);
  CVfs* list = CurrentList();
  const f64 ox = g.originX, oy = g.originY;
  if (mode == 2) {
    if (list) {
      const u32 rgb = ColourTableRgb(g.drawingColour);
      list->DrawLine(ox + x0, oy + y0, ox + x1, oy + y0, rgb, -1);
      list->DrawLine(ox + x1, oy + y0, ox + x1, oy + y1, rgb, -1);
      list->DrawLine(ox + x0, oy + y1, ox + x1, oy + y1, rgb, -1);
      list->DrawLine(ox + x0, oy + y0, ox + x0, oy + y1, rgb, -1);
    } else {
      BeginFrameDrawing();
      // The four lines chain from the current point set at (x0, y0) and end there again, so their
      // order matters.
      LineToDouble(x0, y1, 1);
      LineToDouble(x1, y1, 1);
      LineToDouble(x1, y0, 1);
      LineToDouble(x0, y0, 1);
      if (EndFrameDrawing() == 0)
        FrameUpdateRect(Trunc(ox + x0), Trunc(oy + y0), Trunc(ox + x1), Trunc(oy + y1));
    }
    return 1;
  }
  if (list) list->DrawRect(ox + x0, oy + y0, ox + x1, oy + y1, ColourTableRgb(g.drawingColour));
  if (x0 == 0 && y0 == 0 && x1 == 511 && y1 == 511) {
    CheckBoardStatus(ClearFrameStore());
    return 1;
  }
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  auto clamp = [](f64 v) { return std::clamp(v, 0.0, 511.0); };
  x0 = clamp(ox + x0), x1 = clamp(ox + x1), y0 = clamp(oy + y0), y1 = clamp(oy + y1);
  // Both edges are inclusive: x from 10 to 19 gives a width of 10.
  const int width = Trunc(x1 - x0 + 1);
  BeginFrameDrawing();
  for (int line = Trunc(y0); line <= y1; ++line)
    FrameFillLine(g.drawingColour, width, Trunc(x0), line);
  if (EndFrameDrawing() == 0) FrameUpdateRect(Trunc(x0), Trunc(y0), Trunc(x1), Trunc(y1));
  return 1;
}

void ClearGraphics(i16 what) {
  if (what != 0 && what != 1) return;
  const i16 colour = g.drawingColour;
  // Clearing is a fill with index 0; the caller's drawing colour is put back afterwards.
  g.drawingColour = 0;
  if (what == 0)
    DrawRectangle(3, 0, 0, 511, 511);
  else
    DrawRectangle(3, 0, 0, g.right - g.left, g.bottom - g.top);
  g.drawingColour = colour;
}

// Draws from the current point around the centre through angle degrees; a positive angle lowers
// the mathematical angle, a negative one raises it. The current point sets the radius and must be
// placed beforehand.
void DrawArc(i32 centreY, i32 centreX, i32 angle) {
  // Read before drawing, because PutPixel moves the current point.
  const DPoint start = GetCurrentPointRel();
  const f32 r = f32(std::hypot(start.x - centreX, start.y - centreY));
  if (r > 511 || !InViewportRel(centreX, centreY)) {
    ReportError(err::kFgInvalidParameter);
    return;
  }
  if (r < 1) {
    PutPixel(centreX, centreY);
    return;
  }
  // A step of 0.9 / r radians moves 0.9 pixel along the arc, which avoids gaps. At radius 30 the
  // step is 0.03, so 90 degrees take 53 points.
  f64 step = 0.9 / r;
  if (angle >= 0) step = -step;
  f64 a = std::atan2(start.y - centreY, start.x - centreX);
  const f64 end = a - angle * M_PI / 180.0;
  while ((angle < 0 && a <= end) || (angle >= 0 && a >= end)) {
    PutPixel(centreX + Trunc(r * std::cos(a)), centreY + Trunc(r * std::sin(a)));
    a += step;
  }
}

namespace {

// Seed fill over the current frame store's index buffer. The fill runs in
// memory (the counter raised) so the pixels it paints are seen by its own
// reads, stays inside the viewport, and remembers what it painted, so it
// ends whatever the buffer holds.
class SeedFill {
 public:
  explicit SeedFill(int seed) : seed_(seed), painted_(std::size_t(kFrameSize) * kFrameSize) {}

  bool IsSeed(int x, int y) const {
    const int fx = g.originX + x, fy = g.originY + y;
    if (!InFrame(fx, fy) || !InViewportAbs(fx, fy)) return false;
    // The bitmap, not the pixel value, tells what is done, so a painted pixel that still reads as
    // the seed is not taken again.
    if (painted_[std::size_t(fy) * kFrameSize + fx]) return false;
    return GetPixelXY(x, y) == seed_;
  }
  // Returns the right end of the seed run containing (x, y), or -1 if that pixel is not part of
  // one. Push accepts the -1 and ignores it, so scan results can be passed on untested.
  int ScanRunRight(int x, int y) const {
    if (!IsSeed(x, y)) return -1;
    while (IsSeed(x + 1, y)) ++x;
    return x;
  }
  int ScanRunLeft(int x, int y) const {
    if (!IsSeed(x, y)) return -1;
    while (IsSeed(x - 1, y)) --x;
    return x;
  }
  void Paint(int x, int y) {
    const int fx = g.originX + x, fy = g.originY + y;
    painted_[std::size_t(fy) * kFrameSize + fx] = true;
    SetFramePixel(g.drawingColour, fx, fy);
    minX_ = std::min(minX_, fx), maxX_ = std::max(maxX_, fx);
    minY_ = std::min(minY_, fy), maxY_ = std::max(maxY_, fy);
  }
  bool Push(int x, int y) {
    if (x < 0) return true;
    // Room for both halves of the pair is reserved before either is stored, so a failed allocation
    // cannot leave half a pair. Failure empties the stack and ends the fill.
    if (stack_.size() + 2 > stack_.capacity()) {
      try {
        stack_.reserve(stack_.capacity() + 30);
      } catch (const std::bad_alloc&) {
        ReportError(err::kNotEnoughMemory);
        stack_.clear();
        return false;
      }
    }
    stack_.push_back(u16(x));
    stack_.push_back(u16(y));
    return true;
  }
  bool Pop(int* x, int* y) {
    if (stack_.size() < 2) return false;
    *y = stack_.back();
    stack_.pop_back();
    *x = stack_.back();
    stack_.pop_back();
    return true;
  }
  bool PaintedAny() const { return maxX_ >= 0; }
  Rect Bounds() const { return Rect{minX_, minY_, maxX_, maxY_}; }

 private:
  int seed_;
  std::vector<bool> painted_;
  std::vector<u16> stack_;
  int minX_ = kFrameSize, minY_ = kFrameSize, maxX_ = -1, maxY_ = -1;
};

}  // namespace

// The stack holds the right end of runs still to paint. Returns 0 if the start already has the
// drawing colour, otherwise 1, even when nothing was painted or memory ran out. A start outside
// the frame gives seed -1 and paints nothing.
i16 FloodFill(i32 x, i32 y, i16 connectivity) {
  const int seed = GetPixelXY(x, y);
  if (seed == g.drawingColour) return 0;
  SeedFill fill(seed);
  BeginFrameDrawing();
  bool ok = fill.Push(fill.ScanRunRight(x, y), y);
  int px = 0, py = 0;
  while (ok && fill.Pop(&px, &py)) {
    const int left = fill.ScanRunLeft(px, py);
    // The run may have been painted since it was pushed, through another neighbour.
    if (left < 0) continue;
    // Eight-way filling also tries the four diagonal neighbours just beyond the ends of the run.
    if (connectivity == 8) {
      ok = fill.Push(fill.ScanRunRight(px + 1, py + 1), py + 1) &&
           fill.Push(fill.ScanRunRight(px + 1, py - 1), py - 1) &&
           fill.Push(fill.ScanRunRight(left - 1, py + 1), py + 1) &&
           fill.Push(fill.ScanRunRight(left - 1, py - 1), py - 1);
    }
    // Right ends of the last runs pushed above and below. With a run at 5..9 above, column 5
    // pushes 9 and columns 6 to 9 are skipped, so the run is pushed once.
    int lastUp = -1, lastDown = -1;
    for (int c = left; ok && c <= px; ++c) {
      fill.Paint(c, py);
      if (c > lastUp) {
        const int end = fill.ScanRunRight(c, py - 1);
        if (end >= 0 && end != lastUp) {
          ok = fill.Push(end, py - 1);
          lastUp = end;
        }
      }
      if (ok && c > lastDown) {
        const int end = fill.ScanRunRight(c, py + 1);
        if (end >= 0 && end != lastDown) {
          ok = fill.Push(end, py + 1);
          lastDown = end;
        }
      }
    }
  }
  if (EndFrameDrawing() == 0 && fill.PaintedAny()) {
    const Rect b = fill.Bounds();
    FrameUpdateRect(b.left, b.top, b.right, b.bottom);
  }
  return 1;
}

void SaveUnderPixel(i16 restore, i32 x, i32 y, u8* saved) {
  if (!saved) return;
  const int px = g.originX + x, py = g.originY + y;
  if (!restore) g.cursorColour = u8(g.drawingColour);
  SaveUnderAt(restore, px, py, saved);
  // Save-under calls leave the current point at the viewport origin, so a caller must set it again
  // before the next line.
  g.current = DPoint(g.originX, g.originY);
  if (restore) Replay(Rect{px, py, px + 1, py + 1});
}

void SaveUnderLine(i16 restore, i32 x, i32 y, u8* saved, std::size_t capacity) {
  if (!saved) return;
  const int x0 = Trunc(g.current.x), y0 = Trunc(g.current.y);
  const int tx = g.originX + x, ty = g.originY + y;
  if (!restore) g.cursorColour = u8(g.drawingColour);
  std::size_t used = 0;
  StepLine(x0, y0, tx - x0, ty - y0, [&](int px, int py) {
    // Clipped pixels use no slot, so restoring under another viewport would shift the saved
    // values. Pixels past the capacity are neither drawn nor restored.
    if (!InViewportAbs(px, py) || used >= capacity) return;
    SaveUnderAt(restore, px, py, saved + used);
    ++used;
  });
  g.current = DPoint(g.originX, g.originY);
  if (restore)
    Replay(Rect{std::min(x0, tx) - 1, std::min(y0, ty) - 1, std::max(x0, tx) + 1,
                std::max(y0, ty) + 1});
}

void SaveUnderRect(i16 restore, i32 x0, i32 y0, i32 x1, i32 y1, u8* saved) {
  if (!saved) return;
  // Each edge owns a quarter of the buffer, so an edge that is clipped does not shift the slots of
  // the next.
  constexpr std::size_t kEdge = kSaveUnderRectBytes / 4;
  SetCurrentPoint(x0, y0);
  SaveUnderLine(restore, x1, y0, saved, kEdge);
  SetCurrentPoint(x1, y0);
  SaveUnderLine(restore, x1, y1, saved + kEdge, kEdge);
  SetCurrentPoint(x1, y1);
  SaveUnderLine(restore, x0, y1, saved + 2 * kEdge, kEdge);
  SetCurrentPoint(x0, y1);
  SaveUnderLine(restore, x0, y0, saved + 3 * kEdge, kEdge);
}

void SaveUnderFill(i16 restore, i32 x0, i32 y0, i32 x1, i32 y1, u8* saved, std::size_t capacity) {
  if (!saved) return;
  const i32 left = std::min(x0, x1), right = std::max(x0, x1);
  const std::size_t perLine = std::size_t(right - left) + 1;
  std::size_t offset = 0;
  for (i32 y = std::min(y0, y1); y < std::max(y0, y1); ++y) {
    if (offset >= capacity) break;
    SetCurrentPoint(left, y);
    SaveUnderLine(restore, right, y, saved + offset, std::min(perLine, capacity - offset));
    // The offset advances by the full row width even if pixels were clipped. With 300 bytes a row
    // and a capacity of 1000, rows get 300, 300, 300 and 100 bytes, then the loop stops.
    offset += perLine;
  }
}

// Only the pointer is kept, so the table must outlive its use. It needs kQuadLines rows, filled
// with kQuadEmpty before the first SetQuad.
void SetQuadEdgeTable(i16 (*table)[4]) { g.quadTable = table; }

// Entries 0 to 4 give four edges, so the fifth point must repeat the first to close the shape.
void SetQuad(const i32 x[5], const i32 y[5]) {
  if (!g.quadTable) {
    ReportError(kInternalError, "SetQuad");
    return;
  }
  g.quadLowest = g.quadHighest = y[0];
  for (int i = 1; i <= 4; ++i) {
    g.quadLowest = std::min(g.quadLowest, y[i]);
    g.quadHighest = std::max(g.quadHighest, y[i]);
  }
  for (int i = 1; i <= 4; ++i) {
    i32 xa = x[i - 1], ya = y[i - 1], xb = x[i], yb = y[i];
    if (ya > yb) std::swap(xa, xb), std::swap(ya, yb);
    const i32 height = yb - ya == 0 ? 1 : yb - ya;
    // The row of the larger y is left out, so two edges meeting on the way down count their shared
    // corner once. Horizontal edges add nothing, and the division is not reached for them.
    for (i32 line = std::max(ya, 0); line < std::min(yb, kQuadLines); ++line) {
      // Linear interpolation along the edge: from (100, 10) to (200, 60), row 35 gives 100 + 100 *
      // 25 / 50 = 150.
      const i16 value = i16(std::clamp(xa + (xb - xa) * (line - ya) / height, 0, 511));
      i16* row = g.quadTable[line];
      int n = 0;
      while (n < 4 && row[n] != kQuadEmpty) ++n;
      if (n == 4) {
        ReportError(kInternalError, "SetQuad");
        continue;
      }
      int k = n;
      // Insertion keeps the row ascending, which FillQuadSpans relies on: 60 put into 40, 90 gives
      // 40, 60, 90.
      while (k > 0 && row[k - 1] > value) {
        row[k] = row[k - 1];
        --k;
      }
      row[k] = value;
    }
  }
  // Clamped only after the edges are stored, so that FillQuadSpans stays within the table for a
  // quad reaching outside it.
  g.quadLowest = std::clamp(g.quadLowest, 0, kQuadLines - 1);
  g.quadHighest = std::clamp(g.quadHighest, 0, kQuadLines - 1);
}

void FillQuadSpans() {
  if (!g.quadTable) return;
  const int colour = g.drawingColour;
  for (i32 line = g.quadLowest; line <= g.quadHighest; ++line) {
    i16* row = g.quadTable[line];
    int n = 0;
    while (n < 4 && row[n] != kQuadEmpty) ++n;
    auto span = [&](int a, int b) { FrameFillLine(colour, b - a + 1, a, line); };
    switch (n) {
      case 1: SetFramePixel(colour, row[0], line); break;
      case 2: span(row[0], row[1]); break;
      case 3: span(row[0], row[2]); break;
      case 4:
        // Four crossings make two separate spans; the gap between the second and third stays
        // unpainted.
        span(row[0], row[1]);
        span(row[2], row[3]);
        break;
      default: break;
    }
    // Emptying the row here is what lets the next SetQuad start from no crossings.
    for (int k = 0; k < 4; ++k) row[k] = kQuadEmpty;
  }
  g.quadLowest = 0;
  g.quadHighest = -1;
}

// The fill uses frame coordinates and the outline viewport-relative ones, so they coincide when
// the viewport origin is (0, 0). The drawing colour is left changed.
void DrawQuad(const i32 x[5], const i32 y[5], i16 outline, i16 fill) {
  SetQuad(x, y);
  SetPixelColour(fill);
  FillQuadSpans();
  if (outline == fill) return;
  SetPixelColour(outline);
  // The unsigned casts turn negative values into huge ones, so one comparison rejects both sides
  // of the range.
  auto within = [](i32 px, i32 py) { return u32(px) < 512 && u32(py) < u32(kQuadLines); };
  for (int i = 1; i <= 4; ++i) {
    if (!within(x[i - 1], y[i - 1])) continue;
    MoveToPoint(x[i - 1], y[i - 1]);
    if (within(x[i], y[i])) LineToDouble(x[i], y[i], 1);
  }
}

// Also drops the quad table pointer, which must be set again before SetQuad.
void ResetPrimitives() { g = PrimitiveState{}; }

/*
 * Fills the inside of an outline from a seed, working in horizontal runs instead of single pixels.
 * ScanFill takes the right end of a run from the stack, finds its left end, pushes the runs
 * touching it in the rows above and below, and then has the grid mark it. One grid writes into a
 * 16-bit mask; the other draws on the frame and gathers statistics of the image pixels underneath.
 * Marked pixels read as outline afterwards, which is what ends the fill. Both grids use the same
 * global stack, so fills must not overlap.
 */
#include "proc/imaging/area_fill.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "base/errors.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/primitives.h"
#include "vorlan/image_record.h"

namespace {

constexpr u16 kForbidden = 65535;
constexpr i32 kStackGrowth = 30;

// The seed stack of (x, y) pairs: it grows by 30 values when fewer than two
// places are free; without memory it is reported and emptied.
class SeedStack {
 public:
  bool Push(i32 x, i32 y) {
    // Room for both values is made first, so the two push_back calls never allocate and memory can
    // run out only inside the try block.
    if (values_.capacity() - values_.size() < 2) {
      try {
        values_.reserve(values_.capacity() + kStackGrowth);
      } catch (const std::bad_alloc&) {
        ReportError(vorlan::err::kNotEnoughMemory);
        Free();
        return false;
      }
    }
    // Coordinates are kept as 16 bits, so a run end of -1 is stored as 65535 and Pop turns it
    // back.
    values_.push_back(static_cast<u16>(x));
    values_.push_back(static_cast<u16>(y));
    return true;
  }
  bool Pop(i32* x, i32* y) {
    // Values come off in reverse: y was pushed last and is read first.
    if (values_.size() < 2) return false;
    *y = values_.back();
    values_.pop_back();
    // A run that could not be found was pushed as -1.
    const u16 v = values_.back();
    *x = v == 0xFFFF ? -1 : v;
    values_.pop_back();
    return true;
  }
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  void Free() { std::vector<u16>().swap(values_); }

 private:
  std::vector<u16> values_;
};

SeedStack g_seeds;

// The edges start inverted so that the first span sets all four. If nothing is filled they stay
// inverted.
struct Box {
  i32 left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

// The scanline fill over a grid that knows its runs: ScanRight and ScanLeft
// give the last and first x of the run through (x, y), or -1; FillSpan
// marks xl..xr of row y.
template <typename Grid>
u32 ScanFill(Grid& grid, i32 x, i32 y, Box* box) {
  u32 count = 0;
  g_seeds.Free();
  // Only the right end of a run is stored; the left end is looked up when the run is popped.
  if (!g_seeds.Push(grid.ScanRight(x, y), y)) return 0;
  i32 xr = 0, row = 0;
  while (g_seeds.Pop(&xr, &row)) {
    const i32 xl = grid.ScanLeft(xr, row);
    // A run may be pushed from several spans. Once it has been marked, its later copies give -1
    // here and are dropped, as are runs that could not be found.
    if (xl == -1) continue;
    box->left = std::min(box->left, xl);
    box->right = std::max(box->right, xr);
    box->top = std::min(box->top, row);
    box->bottom = std::max(box->bottom, row);
    const i32 neighbours[2] = {row - 1, row + 1};
    // Holds, for the row above and the row below, the end of the run pushed last. If px = 10 finds
    // a run ending at 40, px 11 to 40 are skipped and 41 is scanned anew, so a run is pushed once
    // per span.
    i32 lastRun[2] = {-1, -1};
    for (i32 px = xl; px <= xr; ++px) {
      ++count;
      for (int k = 0; k < 2; ++k) {
        const i32 r = neighbours[k];
        if (r < 0 || r >= grid.height || px <= lastRun[k]) continue;
        const i32 run = grid.ScanRight(px, r);
        if (run == -1 || run == lastRun[k]) continue;
        // Push has already reported the failure and emptied the stack.
        if (!g_seeds.Push(run, r)) return count;
        lastRun[k] = run;
      }
    }
    grid.FillSpan(xl, xr, row);
  }
  g_seeds.Free();
  return count;
}

struct MaskGrid {
  u16* mask;
  i32 width, height;
  u16 fill;

  u16 At(i32 x, i32 y) const { return mask[static_cast<i64>(y) * width + x]; }
  bool Inside(i32 x, i32 y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  // Walks from x in the direction of step and returns the last x before the fill value or the
  // mask's edge. Other values do not stop it, so non-zero marks inside the outline are overwritten
  // too. With the fill value at x = 7, a scan to the right from 3 returns 6.
  i32 Scan(i32 x, i32 y, i32 step) const {
    if (!Inside(x, y) || At(x, y) == fill) return -1;
    while (Inside(x + step, y)) {
      const u16 next = At(x + step, y);
      if (next == fill) break;
      // One forbidden pixel rejects the whole run, however far the scan has come. The fill value
      // is tested first, so a fill value of 65535 acts as plain outline.
      if (next == kForbidden) return -1;
      x += step;
    }
    return x;
  }
  i32 ScanRight(i32 x, i32 y) const { return Scan(x, y, 1); }
  i32 ScanLeft(i32 x, i32 y) const { return Scan(x, y, -1); }
  void FillSpan(i32 xl, i32 xr, i32 y) {
    // The end pointer is exclusive, hence the + 1 for the inclusive xr.
    std::fill(mask + static_cast<i64>(y) * width + xl, mask + static_cast<i64>(y) * width + xr + 1,
              fill);
  }
};

// The display of the current frame store inside the shown image's columns;
// pixels of the drawing colour are the outline. Filled spans are drawn and
// the image pixels under them gathered.
struct DisplayGrid {
  i32 left, right;
  i32 height = kFrameSize;
  u16 colour;
  DisplayFillRequest* request;
  u32 count = 0;
  f64 sum = 0, sumSquares = 0;
  // The extremes start at opposite ends so that the first pixel sets both.
  u32 minimum = 65535, maximum = 0;

  u16 At(i32 x, i32 y) const {
    u16 value = colour;  // without a buffer everything is outline
    ap_GetPixel(&value, static_cast<i16>(x), static_cast<i16>(y));
    return value;
  }
  bool Inside(i32 x, i32 y) const { return x >= left && x <= right && y >= 0 && y < height; }
  i32 Scan(i32 x, i32 y, i32 step) const {
    if (!Inside(x, y) || At(x, y) == colour) return -1;
    while (Inside(x + step, y) && At(x + step, y) != colour) x += step;
    return x;
  }
  i32 ScanRight(i32 x, i32 y) const { return Scan(x, y, 1); }
  i32 ScanLeft(i32 x, i32 y) const { return Scan(x, y, -1); }

  // The image points [first, end) under display positions d0..d1 of a
  // shown extent of n display points over `points` image points (at least
  // one point).
  static void ToImage(i32 d0, i32 d1, i32 n, i32 points, i32* first, i32* end) {
    // Fewer than two display points would make the divisor n - 1 zero, so the whole extent is
    // taken. Otherwise, with 512 display points over 256 image points, position 100 gives first =
    // 100 * 255 / 511 = 49 and end = 50. Position 101 gives 50 for both, and the lower clamp
    // raises end to 51 so that one point remains.
    if (n < 2) {
      *first = 0;
      *end = points;
      return;
    }
    *first = std::clamp(d0 * (points - 1) / (n - 1), 0, points - 1);
    *end = std::clamp((d1 + 1) * (points - 1) / (n - 1), *first + 1, points);
  }
  void FillSpan(i32 xl, i32 xr, i32 y) {
    FrameFillLine(colour, xr - xl + 1, xl, y);
    const ImageHeaderType* im = request->item;
    // Without image pixels the span is still drawn, but nothing is gathered.
    if (im == nullptr || im->pixelData == nullptr) return;
    const i32 w = request->right - request->left + 1, h = request->bottom - request->top + 1;
    i32 r0 = 0, r1 = 0, c0 = 0, c1 = 0;
    ToImage(y - request->top, y - request->top, h, im->ny, &r0, &r1);
    ToImage(xl - request->left, xr - request->left, w, im->nx, &c0, &c1);
    for (i32 r = r0; r < r1; ++r)
      for (i32 c = c0; c < c1; ++c) {
        const u32 v = im->pixelData[static_cast<i64>(r) * im->nx + c];
        ++count;
        sum += v;
        sumSquares += static_cast<f64>(v) * v;
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
      }
  }
};

}  // namespace

void SetMarkerRect(MarkerRect* out, i32 left, i32 top, i32 right, i32 bottom, i32 rectLeft,
                   i32 rectTop, i32 rectRight, i32 rectBottom) {
  if (out == nullptr) return;
  *out = {std::min(left, rectLeft), std::min(top, rectTop), std::max(right, rectRight),
          std::max(bottom, rectBottom)};
}

i32 DrawMaskArea(i16 x, MaskFillRequest* request) {
  if (request == nullptr || request->mask == nullptr) return 1;
  MaskGrid grid{request->mask, request->width, request->height, request->fillValue};
  const i32 y = request->y;
  // The bounds test must come first, since At reads the mask unchecked.
  if (!grid.Inside(x, y) || grid.At(x, y) != 0) return 1;
  Box box;
  const u32 count = ScanFill(grid, x, y, &box);
  if (request->rect != nullptr) {
    const MarkerRect r = *request->rect;
    // The rectangle is read as well as written, so the caller must set it beforehand. Columns 10
    // to 20 merged with a filled 15 to 30 give 10 to 30. An inverted box changes nothing.
    SetMarkerRect(request->rect, box.left, box.top, box.right, box.bottom, r.left, r.top, r.right,
                  r.bottom);
  }
  if (request->count != nullptr) *request->count = count;
  return 1;
}

i32 FillDisplayArea(i16 x, DisplayFillRequest* request) {
  if (request == nullptr) return 1;
  DisplayGrid grid{std::max(request->left, 0), std::min(request->right, kFrameSize - 1), kFrameSize,
                   static_cast<u16>(GetPixelColour()), request};
  (void)BeginFrameDrawing();
  const i32 y = request->y;
  // The outline is tested between the begin and end of drawing, and the early return waits until
  // drawing has been ended.
  const bool onOutline = grid.Inside(x, y) && grid.At(x, y) == grid.colour;
  if (!onOutline) {
    Box box;
    (void)ScanFill(grid, x, y, &box);
  }
  if (EndFrameDrawing() == 0) FrameUpdateRect(0, 0, kFrameSize - 1, kFrameSize - 1);
  if (onOutline) {
    if (request->count != nullptr) *request->count = 1;
    return 1;
  }
  // A seed outside the columns or the frame fills nothing and arrives here with count and sums 0,
  // minimum 65535 and maximum 0.
  if (request->count != nullptr) *request->count = grid.count;
  if (request->sum != nullptr) *request->sum = grid.sum;
  if (request->sumSquares != nullptr) *request->sumSquares = grid.sumSquares;
  if (request->minimum != nullptr) *request->minimum = grid.minimum;
  if (request->maximum != nullptr) *request->maximum = grid.maximum;
  return 1;
}

/*
 * Builds a parallelogram from three corners and answers two questions about it: which columns a
 * row covers, and whether a pixel lies inside. BuildRegion must run first, since the row spans use
 * the corners while the inside test uses the cross product and its own copies of P0 and the edge
 * vectors.
 */
#include "proc/imaging/parallelogram_region.h"

#include <algorithm>

ParallelogramRegion PolyFitRecord;
ParallelogramRegion TrimRecord;

void BuildRegion(ParallelogramRegion* region, RegionPoint p0, RegionPoint p1, RegionPoint p2) {
  ParallelogramRegion& r = *region;
  r.p0 = p0;
  r.p1 = p1;
  r.p2 = p2;
  r.p3 = {p1.x + p2.x - p0.x, p1.y + p2.y - p0.y};
  r.a = {p1.x - p0.x, p1.y - p0.y};
  r.b = {p2.x - p0.x, p2.y - p0.y};
  // The sign tells the turn from a to b: a = (4, 0), b = (0, 3) gives 12, and swapping P1 and P2
  // gives -12.
  r.cross = r.a.x * r.b.y - r.b.x * r.a.y;
  r.minX = std::min({p0.x, p1.x, p2.x, r.p3.x});
  r.maxX = std::max({p0.x, p1.x, p2.x, r.p3.x});
  r.minY = std::min({p0.y, p1.y, p2.y, r.p3.y});
  r.maxY = std::max({p0.y, p1.y, p2.y, r.p3.y});
  r.testP0 = p0;
  r.testA = r.a;
  r.testB = r.b;
}

void GetRegionRowSpan(const ParallelogramRegion* region, i32 y, i32 width, i32* first, i32* last) {
  const ParallelogramRegion& r = *region;
  const RegionPoint edges[4][2] = {{r.p0, r.p1}, {r.p1, r.p3}, {r.p3, r.p2}, {r.p2, r.p0}};
  bool any = false;
  i32 lo = 0, hi = 0;
  for (const auto& e : edges) {
    const RegionPoint pa = e[0], pb = e[1];
    // A horizontal edge would divide by zero; its ends are supplied by the sloping edges that meet
    // it.
    if (pa.y == pb.y) continue;
    if (y < std::min(pa.y, pb.y) || y > std::max(pa.y, pb.y)) continue;
    const i32 x =
        static_cast<i32>(static_cast<i64>(y - pa.y) * (pb.x - pa.x) / (pb.y - pa.y)) + pa.x;
    if (!any) {
      lo = hi = x;
      any = true;
    } else {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  }
  if (!any) {
    *first = 1;
    *last = 0;
    return;
  }
  *first = std::clamp(lo, 0, std::max(width - 1, 0));
  *last = std::clamp(hi, 0, std::max(width - 1, 0));
}

i64 CountRegionPixels(const ParallelogramRegion* region, i32 width, i32 height) {
  i64 count = 0;
  for (i32 y = 0; y < height; ++y) {
    i32 first, last;
    GetRegionRowSpan(region, y, width, &first, &last);
    if (last >= first) count += last - first + 1;
  }
  return count;
}

bool IsInRegion(const ParallelogramRegion* region, i32 x, i32 y) {
  const ParallelogramRegion& r = *region;
  const i64 dx = x - r.testP0.x, dy = y - r.testP0.y;
  // d = s a + t b: a x d = t c and d x b = s c.
  const i64 u = r.testA.x * dy - dx * r.testA.y;
  const i64 w = dx * r.testB.y - r.testB.x * dy;
  const i64 c = r.cross;
  // With c = 12 from a = (4, 0), b = (0, 3), the offset (1, 1) gives u = 4 and w = 3, so it is
  // inside. A negative c reverses both ranges.
  if (c >= 0) return u >= 0 && u <= c && w >= 0 && w <= c;
  return u >= c && u <= 0 && w >= c && w <= 0;
}

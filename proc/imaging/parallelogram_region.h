// The parallelogram region spanned by three corners, used to restrict the
// surface fit and the trim operation to a picked area.
#pragma once
#include "base/types.h"

struct RegionPoint {
  i32 x, y;
};

// Corners P0, P1, P2 and P3 = P1 + P2 - P0; edges P0-P1, P1-P3, P3-P2, P2-P0.
struct ParallelogramRegion {
  i32 minX, maxY, maxX, minY;  // bounding box
  i32 cross;                   // a.x b.y - b.x a.y
  RegionPoint p0, p1, p2, p3;
  RegionPoint a, b;                  // P1 - P0, P2 - P0
  RegionPoint testP0, testA, testB;  // copies used by the inside test
};

// The surface fit's region and the trim operation's.
extern ParallelogramRegion PolyFitRecord;
extern ParallelogramRegion TrimRecord;

// Fills the region from its three corners (pixel coordinates).
void BuildRegion(ParallelogramRegion* region, RegionPoint p0, RegionPoint p1, RegionPoint p2);

// The columns of row y inside the region, clamped to 0..width-1; first 1 and
// last 0 when the row misses it.
void GetRegionRowSpan(const ParallelogramRegion* region, i32 y, i32 width, i32* first, i32* last);

// Pixels of rows 0..height-1 whose row span is not empty.
i64 CountRegionPixels(const ParallelogramRegion* region, i32 width, i32 height);

// Whether P0 + s a + t b with 0 <= s, t <= 1 reaches the point.
bool IsInRegion(const ParallelogramRegion* region, i32 x, i32 y);

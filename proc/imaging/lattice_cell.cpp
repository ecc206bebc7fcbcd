/*
 * Turns three points into a cell with row spans, then sums, scales and places copies of that cell.
 * MakeLatticeCell comes first: its spans drive the loops over image pixels, so the corners of the
 * bounding box outside the parallelogram are neither read from nor written to an image.
 * AddCellCopy adds into a width x height array, ScaleCellSums turns that into pixels and PlaceCell
 * writes them to an image plane.
 */
#include "proc/imaging/lattice_cell.h"

#include <algorithm>
#include <limits>

#include "display/primitives.h"

namespace {

// The lattice coordinates (i, j) of the point (x, y) relative to P0.
void LatticeCoordinates(const LatticeCell& c, i64 det, i32 x, i32 y, i32* i, i32* j) {
  *i = static_cast<i32>((i64{x} * c.by - i64{y} * c.bx) / det);
  *j = static_cast<i32>((i64{y} * c.ax - i64{x} * c.ay) / det);
}

}  // namespace

LatticeCell MakeLatticeCell(const i16 x[3], const i16 y[3], i32 nx, i32 ny, i32 maxSide) {
  LatticeCell c;
  c.ax = x[1] - x[0];
  c.ay = y[1] - y[0];
  c.bx = x[2] - x[0];
  c.by = y[2] - y[0];
  // For a = (20, 5) and b = (-4, 16), a + b is (16, 21), so the box runs from -4 to 20 and from 0
  // to 21, which is 25 x 22 pixels.
  c.xmin = std::min({0, c.ax, c.bx, c.ax + c.bx});
  c.xmax = std::max({0, c.ax, c.bx, c.ax + c.bx});
  c.ymin = std::min({0, c.ay, c.by, c.ay + c.by});
  c.ymax = std::max({0, c.ay, c.by, c.ay + c.by});
  c.width = c.xmax - c.xmin + 1;
  c.height = c.ymax - c.ymin + 1;

  // The index range: the four image corners in lattice coordinates, with
  // (0, 0), widened by 10 each way.
  const i64 det =
      i64{c.ax} * c.by - i64{c.ay} * c.bx == 0 ? 100000 : i64{c.ax} * c.by - i64{c.ay} * c.bx;
  const i32 cx[4] = {0, nx, 0, nx}, cy[4] = {0, 0, ny, ny};
  for (int k = 0; k < 4; ++k) {
    i32 i, j;
    // The division truncates: with a = (20, 5) and b = (-4, 16) the determinant is 340, and a
    // corner at (200, 100) from P0 gives i = 3600 / 340 = 10 and j = 1000 / 340 = 2. Points on one
    // line have the determinant 0, and 100000 then serves as the divisor.
    LatticeCoordinates(c, det, cx[k] - x[0], cy[k] - y[0], &i, &j);
    c.imin = std::min(c.imin, i);
    c.imax = std::max(c.imax, i);
    c.jmin = std::min(c.jmin, j);
    c.jmax = std::max(c.jmax, j);
  }
  c.imin -= 10;
  c.jmin -= 10;
  c.imax += 10;
  c.jmax += 10;
  if (c.width >= maxSide || c.height >= maxSide) return c;

  // The display's scan conversion of the parallelogram in box coordinates:
  // up to four x values per line, a line from its first to its last listed
  // x, a line with four values skipped.
  std::vector<i16> table(static_cast<std::size_t>(kQuadLines) * 4, kQuadEmpty);
  auto* rows = reinterpret_cast<i16(*)[4]>(table.data());
  SetQuadEdgeTable(rows);
  const i32 qx[5] = {-c.xmin, c.ax - c.xmin, c.ax + c.bx - c.xmin, c.bx - c.xmin, -c.xmin};
  const i32 qy[5] = {-c.ymin, c.ay - c.ymin, c.ay + c.by - c.ymin, c.by - c.ymin, -c.ymin};
  SetQuad(qx, qy);
  // The table is local, so the display code must let go of it before this function returns.
  SetQuadEdgeTable(nullptr);
  c.first.assign(c.height, 0);
  // A last column of -1 marks an empty line, which the span loops then pass over.
  c.last.assign(c.height, -1);
  for (i32 r = 0; r < std::min(c.height, kQuadLines); ++r) {
    int n = 0;
    while (n < 4 && rows[r][n] != kQuadEmpty) ++n;
    if (n == 0 || n == 4) continue;
    c.first[r] = rows[r][0];
    c.last[r] = std::min<i32>(rows[r][n - 1], c.width - 1);
  }
  return c;
}

void AddCellCopy(ImageView src, const LatticeCell& c, i32 u, i32 v, i64* sums) {
  for (i32 r = 0; r < c.height; ++r) {
    if (c.first[r] > c.last[r]) continue;
    const u16* in = src.Row(v + c.ymin + r) + u + c.xmin;
    i64* out = sums + static_cast<std::ptrdiff_t>(r) * c.width;
    for (i32 x = c.first[r]; x <= c.last[r]; ++x) out[x] += in[x];
  }
}

std::vector<u16> ScaleCellSums(const LatticeCell& c, const i64* sums) {
  i64 lo = std::numeric_limits<i64>::max(), hi = std::numeric_limits<i64>::min();
  for (i32 r = 0; r < c.height; ++r)
    for (i32 x = c.first[r]; x <= c.last[r]; ++x) {
      lo = std::min(lo, sums[r * c.width + x]);
      hi = std::max(hi, sums[r * c.width + x]);
    }
  std::vector<u16> cell(static_cast<std::size_t>(c.width) * c.height, 0);
  if (lo > hi) return cell;  // no pixel in the cell
  const i64 range = hi == lo ? 1000 : hi - lo;
  // Scaling by the range makes the number of copies drop out: sums of 1000, 3000 and 5000 give 0,
  // 127 and 255 in the high byte. The test for 0 keeps box pixels outside the spans at 0, where
  // subtracting lo could go negative.
  for (std::size_t k = 0; k < cell.size(); ++k)
    if (sums[k] != 0) cell[k] = static_cast<u16>(((sums[k] - lo) * 255 / range) << 8);
  return cell;
}

void PlaceCell(const LatticeCell& c, const u16* cell, i32 u, i32 v, PixelPlane out) {
  for (i32 r = 0; r < c.height; ++r) {
    const i32 y = v + r;
    if (y < 0 || y >= out.ny || c.first[r] > c.last[r]) continue;
    u16* row = out.Row(y);
    // Box pixels outside the span are not written, so a slanted tile does not blank its neighbours
    // where their boxes overlap.
    for (i32 x = c.first[r]; x <= c.last[r]; ++x)
      if (u + x >= 0 && u + x < out.nx) row[u + x] = cell[r * c.width + x];
  }
}

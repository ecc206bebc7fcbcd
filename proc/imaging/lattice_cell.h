// The unit cell of lattice averaging as a kernel on image views: the
// parallelogram spanned by the lattice vectors a = P1 - P0 and b = P2 - P0,
// scan-converted in its bounding box, the range of lattice positions that
// can lie in an image, and the sums of every cell copy that lies wholly in
// the image. No data item, dialog or display; lattice_average.h runs it.
#pragma once
#include <vector>

#include "base/image_view.h"

struct LatticeCell {
  i32 ax = 0, ay = 0, bx = 0, by = 0;          // lattice vectors
  i32 xmin = 0, xmax = 0, ymin = 0, ymax = 0;  // box of 0, a, a + b, b
  i32 width = 0, height = 0;                   // box size
  // Per box line: its first and last column in the cell (first > last: the
  // line is not in the cell).
  std::vector<i32> first, last;
  // Lattice indices i in imin..imax-1 and j in jmin..jmax-1 cover every
  // copy of the cell that can lie in the image.
  i32 imin = 0, imax = 0, jmin = 0, jmax = 0;
};

// The cell of the three points over an nx x ny image; the spans are filled
// only for a box of at most `maxSide` - 1 both ways.
LatticeCell MakeLatticeCell(const i16 x[3], const i16 y[3], i32 nx, i32 ny, i32 maxSide);

// The origin of the copy (i, j): P0 + i a + j b.
inline void CellOrigin(const LatticeCell& c, i32 x0, i32 y0, i32 i, i32 j, i32* u, i32* v) {
  *u = x0 + i * c.ax + j * c.bx;
  *v = y0 + i * c.ay + j * c.by;
}
// Whether the box of the copy at (u, v) lies wholly in the image.
inline bool CellInside(const LatticeCell& c, i32 u, i32 v, i32 nx, i32 ny) {
  return u + c.xmin >= 0 && v + c.ymin >= 0 && u + c.xmax < nx && v + c.ymax < ny;
}

// Adds the pixels of the copy at (u, v) (wholly inside) into `sums`, a
// width x height box, pixel by pixel over the cell's spans.
void AddCellCopy(ImageView src, const LatticeCell& c, i32 u, i32 v, i64* sums);

// The averaged cell as 16-bit values: the sums of the span pixels scaled
// from their smallest (0) to their largest (255) in the high byte (the
// divisor 1000 when all are equal), a sum of 0 giving 0.
std::vector<u16> ScaleCellSums(const LatticeCell& c, const i64* sums);

// Copies the span pixels of the averaged cell to the copy at (u, v) of an
// nx x ny plane, skipping what falls outside it.
void PlaceCell(const LatticeCell& c, const u16* cell, i32 u, i32 v, PixelPlane out);

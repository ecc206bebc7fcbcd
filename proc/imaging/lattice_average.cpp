/*
 * Averages a periodic image over its unit cell and can tile the result over a new image.
 * PickLatticeCell starts the pick of three points, and the operation registered by
 * InstallAreaPickOperations passes the end of that pick to LatticeAverage. The points travel in
 * the globals LatticePointsX and LatticePointsY, so they must be filled before LatticeAverage
 * runs. It walks the lattice with EachCellCopy, first to sum the copies inside the image and then,
 * after a yes to the question, to place the scaled cell.
 */
#include "proc/imaging/lattice_average.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/item_view.h"
#include "base/key_state.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "display/image_layout.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "display/primitives.h"
#include "display/selection_outline.h"
#include "proc/imaging/area_extraction.h"
#include "proc/imaging/image_operations.h"
#include "proc/imaging/lattice_cell.h"
#include "proc/imaging/operation_frame.h"

i16 LatticePointsX[3], LatticePointsY[3];

namespace {

constexpr i32 kMaxCellSide = 2048;
constexpr i32 kMinCellSide = 3;
// A bit of the end flags; when it is set, LatticeAverage returns before it reads the points.
constexpr i16 kPickAborted = 4;

// The outline of the copy at (u, v) on the display.
void DrawCellOutline(const LatticeCell& c, i32 u, i32 v) {
  // The corners follow the vectors from the lattice origin, not the bounding box, and the fifth
  // point repeats the first to close the outline.
  const i32 xs[5] = {u, u + c.ax, u + c.ax + c.bx, u + c.bx, u};
  const i32 ys[5] = {v, v + c.ay, v + c.ay + c.by, v + c.by, v};
  for (int k = 0; k < 5; ++k) {
    u16 dx = 0, dy = 0;
    ImageToDisplayCoords(static_cast<i16>(xs[k]), static_cast<i16>(ys[k]), &dx, &dy);
    if (k == 0)
      MoveToPoint(dx, dy);
    else
      LineToDouble(dx, dy, 1);
  }
}

// Calls `visit` with the origin of every lattice position of the range,
// until Escape is pressed.
template <typename Visit>
void EachCellCopy(const LatticeCell& c, i32 x0, i32 y0, Visit visit) {
  for (i32 j = c.jmin; j < c.jmax; ++j)
    for (i32 i = c.imin; i < c.imax; ++i) {
      // Escape ends just the walk in progress. Pressed while summing, it leaves partial sums,
      // which LatticeAverage still scales and shows.
      if (IsEscPressed()) return;
      i32 u, v;
      // With P0 = (10, 10), a = (20, 0) and b = (0, 30), i = 2 and j = 1 give the origin (50, 40).
      CellOrigin(c, x0, y0, i, j, &u, &v);
      visit(u, v);
    }
}

// The smallest display size of 64, 128, 256 or 512 that holds n points.
i32 DisplaySide(i32 n) { return n <= 64 ? 64 : n <= 128 ? 128 : n <= 256 ? 256 : 512; }

void ShowAveragedCell(const LatticeCell& c, const std::vector<u16>& cell,
                      const ImageHeaderType* src) {
  // A 100 x 70 cell gets a 128 x 128 display filled up with zeros; a cell of more than 512 points
  // is cut off at 512 here, while its data stay whole.
  const i32 w = DisplaySide(c.width), h = DisplaySide(c.height);
  PrepareImageDisplay(w, h, src->displayOption, src);
  std::vector<u16> row(w);
  for (i32 r = 0; r < h; ++r) {
    std::fill(row.begin(), row.end(), 0);
    if (r < c.height)
      std::copy_n(cell.begin() + static_cast<std::ptrdiff_t>(r) * c.width, std::min(c.width, w),
                  row.begin());
    DisplayImageLine(r, row.data());
  }
  DisplayImageFrame();
}

}  // namespace

void PickLatticeCell() {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return;
  if (HasMappingSet(src)) {
    ReportError(err::kMappingImage);
    return;
  }
  DisplayCurrentImage(0);
  SelectImagePoints(kPickLatticeCell, 3, LatticePointsX, LatticePointsY, kRegionLatticeCell, 0, 1,
                    0, 0, 0, 0, kPickHostCode);
}

i32 LatticeAverage(i16 endFlags) {
  if ((endFlags & kPickAborted) != 0) return 0;
  if (!CheckDistinctPoints(LatticePointsX, LatticePointsY, 3, true)) return 0;
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return 0;
  const LatticeCell c =
      MakeLatticeCell(LatticePointsX, LatticePointsY, src->nx, src->ny, kMaxCellSide);
  // This test has to come before the spans are used, because MakeLatticeCell leaves them empty for
  // a box this large.
  if (c.width >= kMaxCellSide || c.height >= kMaxCellSide) {
    ReportError(err::kUnitCellTooLarge);
    return 1;
  }
  if (c.width < kMinCellSide || c.height < kMinCellSide) {
    ReportError(err::kUnitCellTooSmall);
    return 1;
  }
  // The sums of the cell in 64 bits: a large image of many small cells
  // overflows 32-bit sums.
  std::vector<i64> sums;
  // Allocated before the new item is made, so a failure here leaves no item to discard.
  try {
    sums.assign(static_cast<std::size_t>(c.width) * c.height, 0);
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return 0;
  }
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return 0;
  ZeroImageData(im);

  const ImageView view = ViewOfImage(src);
  const i32 x0 = LatticePointsX[0], y0 = LatticePointsY[0];
  EachCellCopy(c, x0, y0, [&](i32 u, i32 v) {
    // AddCellCopy does not clip, so copies that stick out of the image are left out of the sums.
    if (!CellInside(c, u, v, src->nx, src->ny)) return;
    DrawCellOutline(c, u, v);
    AddCellCopy(view, c, u, v, sums.data());
  });
  const std::vector<u16> cell = ScaleCellSums(c, sums.data());
  ShowAveragedCell(c, cell, src);
  SetFSContents(im, 0);

  // The new item is not yet current here, so a no can discard it without choosing another current
  // item.
  if (!AskYesNo("Repeat the averaged cell over the whole image?", true, false)) {
    DiscardNewItem(im);
    StatusClear();
    return 0;
  }
  StatusPrintf("%s", "Please wait");
  SetCurrentData(im);
  AddImProc2List(im, kCodeAverageUnitCell);
  // Each tile is placed at the copy's origin itself; Escape leaves the rest
  // of the image 0.
  const PixelPlane out = PlaneOfImage(im);
  EachCellCopy(c, x0, y0, [&](i32 u, i32 v) {
    // A coarse test that drops distant copies. Unlike in the summing pass, copies cut by the
    // border are kept, and PlaceCell clips them.
    if (u < src->nx && v < src->ny && u + c.width >= 0 && v + c.height >= 0)
      PlaceCell(c, cell.data(), u, v, out);
  });
  RedisplayCurrentImage();
  TracePrintf("Average over lattice of '%s'\n", ItemTitle(im).c_str());
  StatusClear();
  return 0;
}

void InstallAreaPickOperations() {
  // The second registration is not tried when the first fails; either failure leads to the one
  // message below.
  const bool installed = RegisterPickOperation(kPickExtractArea,
                                               [](i16 buttons) -> i16 {
                                                 ExtractArea(buttons);
                                                 return 1;
                                               }) &&
                         RegisterPickOperation(kPickLatticeCell, [](i16 buttons) -> i16 {
                           if (LatticeAverage(buttons) == 0) return 1;
                           // A cell too small or too large: the same three points again.
                           RestartPointCollection();
                           return 0;
                         });
  if (!installed) ReportError(kInternalError, "InstallAreaPickOperations");
}

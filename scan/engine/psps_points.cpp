/*
 * Edits the point list in place in its fixed arrays and keeps it in raster order. Adding and
 * removing check the count and the rectangle first, change the list only with flags bit 0 set, and
 * sort before returning. The order matters to the scan, whose worker searches the list row by row.
 */
#include "scan/engine/psps_points.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "scan/hardware/clock_table.h"

namespace {

// Points a sane count allows: a count read from the settings may be
// anything.
int Count(const CSPSDisplay& psps) { return std::clamp(psps.nPoints, 0, kPSPSMaxPoints); }

// Equal points are not before each other, so the sort leaves duplicates where they are.
bool Before(const CSPSDisplay& p, int a, int b) {
  return p.y[a] < p.y[b] || (p.y[a] == p.y[b] && p.x[a] < p.x[b]);
}

// Both far edges belong to the rectangle.
bool Inside(const CSPSDisplay& psps, i32 x, i32 y) {
  return x >= 0 && x <= psps.rect[2] && y >= 0 && y <= psps.rect[3];
}

}  // namespace

i32 PSPSGetNp(u32 image_size) {
  switch (image_size) {
    case 1: return 64;
    case 2: return 128;
    case 4: return 256;
    case 8: return 512;
    default:
      ReportError(kInternalError, "PSPSGetNp PSPSImageSize=%d", static_cast<int>(image_size));
      return 128;
  }
}

void SortPSPSPoints(CSPSDisplay& psps) {
  const int n = Count(psps);
  for (int i = 1; i < n; ++i) {
    for (int j = i; j > 0 && Before(psps, j, j - 1); --j) {
      std::swap(psps.x[j], psps.x[j - 1]);
      std::swap(psps.y[j], psps.y[j - 1]);
    }
  }
}

i32 PSPS_AddPoint(CSPSDisplay& psps, u32 flags, i32 x, i32 y) {
  i32 result = 0;
  if (psps.nPoints >= kPSPSMaxPoints) {
    ReportError(kInternalError, "dl_SPSParam_PSPS_Add %d", static_cast<int>(psps.nPoints));
  } else if (!Inside(psps, x, y)) {
    ReportError(kInternalError, "dl_SPSParam_PSPS_Add %d %d", static_cast<int>(x),
                static_cast<int>(y));
  } else if (flags & 1) {
    const int n = Count(psps);
    psps.x[n] = x;
    psps.y[n] = y;
    psps.nPoints = n + 1;
    // The 64th point is stored and still gives 0, since no further one fits.
    result = psps.nPoints < kPSPSMaxPoints ? 1 : 0;
  }
  SortPSPSPoints(psps);
  return result;
}

i32 PSPS_RemovePoint(CSPSDisplay& psps, u32 flags, i32 x, i32 y) {
  i32 result = 0;
  if (psps.nPoints < 1) {
    ReportError(kInternalError, "dl_SPSParam_PSPS_Remove %d", static_cast<int>(psps.nPoints));
  } else if (!Inside(psps, x, y)) {
    ReportError(kInternalError, "dl_SPSParam_PSPS_Remove %d %d", static_cast<int>(x),
                static_cast<int>(y));
  } else if (flags & 1) {
    int n = Count(psps);
    for (int i = 0; i < n;) {
      // An offset of 5 and 6 is a distance of 7.8 and is removed; 6 and 6 gives 8.5 and stays.
      if (std::hypot(static_cast<f64>(psps.x[i] - x), static_cast<f64>(psps.y[i] - y)) <= 8.0) {
        // Closing the gap brings the next point to index i, so i does not advance.
        std::move(psps.x + i + 1, psps.x + n, psps.x + i);
        std::move(psps.y + i + 1, psps.y + n, psps.y + i);
        --n;
        psps.x[n] = psps.y[n] = -1;
      } else {
        ++i;
      }
    }
    psps.nPoints = n;
    result = n > 0 ? 1 : 0;
  }
  SortPSPSPoints(psps);
  return result;
}

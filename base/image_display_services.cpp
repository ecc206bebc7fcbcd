/*
 * Compares each pair of points once and stops at the first match, so at most one error is
 * reported.
 */
#include "base/image_display_services.h"

#include "base/errors.h"

bool CheckDistinctPoints(const i16* x, const i16* y, i32 count, bool report) {
  for (i32 i = 0; i < count; ++i)
    for (i32 j = i + 1; j < count; ++j)
      if (x[i] == x[j] && y[i] == y[j]) {
        if (report) ReportError(err::kInvalidDataEntry);
        return false;
      }
  return true;
}

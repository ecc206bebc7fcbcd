// The warnings of the host's plot dialog for logarithmic axes the current
// spectrum cannot use.
#include "base/data_items.h"
#include "base/image_header.h"
#include "base/message_boxes.h"
#include "display/spectrum_plot.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_plot.h"

namespace {

// Recomputes the ranges of the current spectrum on a saved plot state, warns
// for each asked axis that had to be turned off, and restores the state.
void CheckLogAxes(bool checkX, bool checkY) {
  ImageHeaderType* cur = GetCurrentData();
  if (cur == nullptr || !CheckHeaderIsSpecType(cur) || cur->specData == nullptr) return;
  SaveSpecPlotState();
  const bool askedX = SpecPlot.logX != 0, askedY = SpecPlot.logY != 0;
  SetSpecPlotRanges(cur, 0, cur->nx);
  const bool failX = checkX && askedX && SpecPlot.logX == 0;
  const bool failY = checkY && askedY && SpecPlot.logY == 0;
  RestoreSpecPlotState();
  if (failX && failY) {
    MessageOK(
        "Cannot use logarithmic scale for the axis X and Y, because there is value of 0 "
        "and under.",
        true);
    return;
  }
  if (failX)
    MessageOK(
        "Cannot use logarithmic scale for the axis X, because there is value of 0 and "
        "under.",
        true);
  if (failY)
    MessageOK(
        "Cannot use logarithmic scale for the axis Y, because there is value of 0 and "
        "under.",
        true);
}

}  // namespace

void dl_CheckLogAxesX() {
  if (!vorlan::proc::LibraryReady()) return;
  CheckLogAxes(true, false);
}
void dl_CheckLogAxesY() {
  if (!vorlan::proc::LibraryReady()) return;
  CheckLogAxes(false, true);
}
void dl_CheckLogAxesXY() {
  if (!vorlan::proc::LibraryReady()) return;
  CheckLogAxes(true, true);
}

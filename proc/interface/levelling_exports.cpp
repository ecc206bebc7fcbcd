// The host's "Subtract Background" dialog: the three exports over the
// library's one background subtraction.
#include "base/data_items.h"
#include "base/errors.h"
#include "proc/interface/background_dialog.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_levelling.h"

using vorlan::proc::TraceExport;

void dl_GetSubtBckgrndParam(wint_SubtBckgrndParamType* record, std::int32_t action) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_GetSubtBckgrndParam");
  // Only an inactive dialog takes up the current data; while it stays active, later calls work on
  // what it already holds.
  if (!SubtBack.IsActive()) SubtBack.Initialise(GetCurrentData());
  // A nonzero action leaves the record untouched; only action 0 fills it.
  if (action != 0)
    SubtBack.Apply(action);
  else
    SubtBack.GetParam(record);
}

std::int32_t dl_SetSubtBckgrndParam(const wint_SubtBckgrndParamType* record) {
  if (!vorlan::proc::LibraryReady()) return 0;
  TraceExport("dl_SetSubtBckgrndParam");
  // Unlike dl_GetSubtBckgrndParam, this does not initialise on demand: an inactive dialog is
  // reported and gives 0.
  if (!SubtBack.IsActive()) {
    ReportError(kInternalError, "dl_SetSubtBckgrndParam not initialised");
    return 0;
  }
  if (record == nullptr) return 0;
  return SubtBack.SetParam(*record);
}

void dl_SubtBackUpdateImageDisplay(std::int32_t flags) {
  if (!vorlan::proc::LibraryReady()) return;
  // The two bits are independent: 3 updates the display first and then computes.
  if (flags & 1) SubtBack.UpdateDisplay();
  if (flags & 2) SubtBack.Compute();
}

void dl_pb_SubtBckgrnd() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_SubtBckgrnd");
}

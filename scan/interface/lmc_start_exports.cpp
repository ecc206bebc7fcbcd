// The LMC measurement's start button.
#include "base/errors.h"
#include "base/messages.h"
#include "scan/engine/lmc.h"
#include "vorlan/scanlib_calibration.h"

// Starts the thread when no LMC object exists, clears the finish flag of a finished one, and
// otherwise reports a scan in progress.
std::int32_t dl_pb_LMCantilever_Start() {
  ShowMessageOrTrace(2, nullptr, "dl_pb_LMCantilever_Start", "qvwint1", 0);
  CLMC* lmc = LMCObject();
  if (!lmc) {
    (void)StartLMCThread();
  } else if (lmc->GetFinishFlag()) {
    lmc->SetFinishFlag(0);
  } else {
    ReportError(err::kScanInProgress);
  }
  return 0;
}

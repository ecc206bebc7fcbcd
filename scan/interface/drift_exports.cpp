// The host's drift-point buttons.
#include "scan/engine/drift_points.h"
#include "scan/interface/param_values.h"
#include "vorlan/scanlib_live.h"

extern "C" {

void dl_pb_SetDriftPoint() {
  TraceParamExport("dl_pb_SetDriftPoint");
  SetDriftPoint();
}

void dl_pb_ClearDriftPoint() {
  TraceParamExport("dl_pb_ClearDriftPoint");
  // The host passes no argument with this button, so the engine call gets a fixed -1 here.
  ClearDriftPoint(-1);
}

}  // extern "C"

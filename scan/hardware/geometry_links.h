// The answers of the calibration, geometry, sweep and stage modules to the
// controller setters' questions (ControllerLinks): the current scanner's
// piezo voltage and Z sensitivity, the spot at the origin, the stage flag,
// the Z-scan offset writer and the scan-area writer. The start-up installs
// them.
#pragma once
#include "scan/hardware/controller_links.h"

void FillGeometryControllerLinks(ControllerLinks& links);

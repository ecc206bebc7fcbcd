// The data-item and cantilever parameter records exchanged with the host's
// parameter and cantilever dialogs, and the library's calibration block.
#pragma once
#include "vorlan/proclib.h"

// The calibration block: the numeric part of the cantilever record that
// turns raw values of the force, friction and amplitude sources into
// newtons. At load: switches off, factors and the force offset 1.0, the
// fourth group's value 8.0.
const wint_SPMCalType& CantileverCalibration();

// proclib's exports of the spectra attached to an image.
#pragma once
#include "vorlan/export.h"

// With a current item that has attached reference spectra: shows the image
// for the reference-spectrum browser, records the item-selection request
// (reference spectra, the current frame store) and asks the host to open
// its item dialog for them (kind 2). Otherwise only the trace.
VORLAN_EXPORT void dl_ShowSPSSpectrum();

// The lock-in amplifier's and the KFM controller's exports, and the links by
// which the hardware layer's lock-in signal switch and SPM scan-mode setter
// reach them.
#pragma once
#include "base/types.h"
#include "scan/hardware/controller_links.h"
#include "vorlan/scanlib_lockin.h"

// The lock-in signal control of the SPM scan mode to the controller and the
// KFM record's scan-mode hook, into a set of controller links.
void FillLockInControllerLinks(ControllerLinks& links);
// What the lock-in signal switch needs of the lock-in link.
void InstallLockInSignalLinks();

// The AFM mode as the Kelvin-probe mode sees it: 0 in STM, 1 for AFM mode 2,
// 2 for AFM mode 4, 0 for other modes.
i16 AFMModeForSKPM();

// The library's copy of the last KFM record handed over in either direction.
extern wint_KFMParamType KFMParam;

// The KOLT amplifier unit as the hardware layer uses it: the one object
// KOLTParam of the unit's control library (platform/kolt_unit.h). stm_init
// hands it the controller port and its lock; the unit writes its own
// registers only under that lock.
#pragma once
#include "base/types.h"
#include "platform/kolt_unit.h"

// The 16-bit member at byte 60 of KOLTParam: while it is non-zero the
// cantilever frequency and amplitude setters pass their values on, else they
// resend the unit's current values.
inline i16 KoltPassesSettings() { return KOLTParam.passSettings; }

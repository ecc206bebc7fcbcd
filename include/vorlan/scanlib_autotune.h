// scanlib's autotune and sweep exports: the cantilever autotune in AC and
// NC mode, the approach reconfirmation, the frequency and phase sweeps of
// the KOLT amplifier unit and the lock-in amplifier's frequency sweep.
// Each runs its progress dialog modally and returns when it closes.
#pragma once
#include <cstdint>

#include "vorlan/export.h"

// AC (tapping) autotune after the "AC Autotune" dialog chose the approach
// condition; NC autotune after the "NC-AFM Cantilever Autotune" dialog.
VORLAN_EXPORT void dl_pb_AutoTune();
VORLAN_EXPORT void dl_pb_FMAutoTune();
// With the reconfirm-approach option on, asks for the approach set-point
// and sets it; false when the person cancelled.
VORLAN_EXPORT bool dl_SetACApproachCondition();
// The lock-in amplifier's frequency sweep from start to end (kHz) over
// `seconds`, the peak sought in the magnitude when `magnitude` is set;
// returns the frequency of the peak (0.0 when nothing ran, -1.0 when it was
// cancelled).
VORLAN_EXPORT double dl_pb_SweepFreq7265(double start, double end, std::int16_t seconds,
                                         std::int32_t magnitude);
// The amplifier unit's sweeps: frequency sweep (AC or FM by the AFM mode),
// repeated frequency sweep, phase sweep. None runs while a scan does.
VORLAN_EXPORT void dl_pb_DDSScan();
VORLAN_EXPORT void dl_pb_FMScan();
VORLAN_EXPORT void dl_pb_DDSRepeatScan();
VORLAN_EXPORT void dl_pb_FMPhaseScan();

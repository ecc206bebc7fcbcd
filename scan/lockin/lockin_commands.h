// The lock-in amplifier's command set: a setter and a getter for every
// setting mirrored in LockInSettings, the 7265's display page, the set-up for
// a scan mode and the instrument's automatic phase and sensitivity.
//
// A setter converts its value into the instrument's code, stores the value it
// settled on in the live LockInSettings of its lock-in, and sends the command
// (lia_SendCommand). A getter returns the stored value, or with `query` set
// asks the instrument and converts its reply; a queried value is returned,
// not stored. Lock-in numbers outside 0..1 are reported ("<name> n = %d") and
// lock-in 0 is used. The 5110 is model 5110; every other model is a 7265.
#pragma once
#include "base/types.h"

// Coded settings; each returns the value stored.
i32 lia_setDynamicRes(i16 n, i32 value);   // 1..3
i32 lia_setLineReject(i16 n, i32 value);   // 1..4
i32 lia_setFilterType(i16 n, i32 value);   // 1..3
i32 lia_setOutputType(i16 n, i32 value);   // 1 Acos/Asin, 2 Mag/Phase
i32 lia_setRefInternal(i16 n, i32 value);  // 1..3; an invalid value returns 1
i32 lia_setMode_2F(i16 n, i32 value);      // 5110: on; 7265: harmonic 0..2
// Switches; each returns its argument.
i16 lia_setExpand(i16 n, i16 on);  // stored only, never sent
i16 lia_setSlope12DB(i16 n, i16 on);
i16 lia_setTrack(i16 n, i16 on);

// Physical values; each returns the value stored.
f64 lia_setTimeConstant(i16 n, f64 seconds);
f64 lia_setSensitivity(i16 n, f64 volts);
f64 lia_setFilterFreq(i16 n, f64 khz);
f64 lia_setOffsetCh1(i16 n, i16 on, f64 fraction);
f64 lia_setOffsetCh2(i16 n, i16 on, f64 fraction);
f64 lia_setRefPhase(i16 n, f64 degrees);
f64 lia_setOscFreq(i16 n, f64 khz);
f64 lia_setOscLevel(i16 n, f64 volts);

i32 lia_getDynamicRes(i16 n, i16 query);
i32 lia_getLineReject(i16 n, i16 query);
i32 lia_getFilterType(i16 n, i16 query);
i32 lia_getOutputType(i16 n, i16 query);
i32 lia_getRefInternal(i16 n, i16 query);
i16 lia_getExpand(i16 n, i16 query);  // never queries
i16 lia_getSlope12DB(i16 n, i16 query);
i16 lia_getMode_2F(i16 n, i16 query);
i16 lia_getTrack(i16 n, i16 query);
f64 lia_getTimeConstant(i16 n, i16 query);
f64 lia_getSensitivity(i16 n, i16 query);
f64 lia_getFilterFreq(i16 n, i16 query);
i16 lia_getOffset(i16 n, i16 query);
f64 lia_getOffsetCh1(i16 n, i16 query);
f64 lia_getOffsetCh2(i16 n, i16 query);
f64 lia_getRefPhase(i16 n, i16 query);
f64 lia_getOscFreq(i16 n, i16 query);
f64 lia_getOscLevel(i16 n, i16 query);

// The 7265's front-panel display page ("DISP 3 %d", lock-in 0).
void lia_setDisplay(i16 page);
// Output type 1 and the reference harmonic of an SPM mode number (2 for mode
// 30, else 0) on lock-in 0, under the status text "Now communicating".
void lia_SetupForMode(u32 mode);
// The instrument's automatic adjustment: mode 0 phase and sensitivity, 1
// sensitivity only, 2 phase only; then the phase, sensitivity and slope are
// read back and stored. The port waits up to 30 s for each adjustment.
void lia_AutoConfigure(i16 n, i16 mode);
void lia_AutoSensitivityConfigure();
void lia_AutoPhaseConfigure();

// The present model's sensitivity ranges: the full scale of a code (V) and
// the first and last code the instrument accepts.
f64 LiaSensitivityVolts(int code);
int LiaFirstSensitivityCode();
int LiaLastSensitivityCode();
// The 5110's phase form: quadrant q and millidegrees m of degrees -180..180.
void LiaPhaseQuadrant(f64 degrees, int* q, i32* m);

// Lift height of two-pass measurements in its three controller forms
// (registers 74/75, 104/105, 106/107), the Z sensitivity (108/109), the
// external offset (76/77), the external Z-control switch (59 bit 7), the lift
// oscillation amplitude through the amplifier unit, and the approach Z step
// of a speed. All Z values come from the scanner calibration in use.
#pragma once
#include "base/types.h"

void stm_setLiftHeight(f64 height_nm);
f64 stm_getLiftHeight();
void stm_setZSensitivity(f64 nm_per_volt);
f64 stm_getZSensitivity();
void stm_setLiftAmp(f64 volts);
f64 stm_getLiftAmp();
void stm_setExtOffset(i16 mv);
i32 stm_getExtOffset();
void stm_setExtZControl(i16 on);
i16 stm_getExtZControl();

// Z step (1..16383) of a speed and back, through the piezo voltage PV and
// the Z sensitivity Zs of the scanner in use.
i16 ZStepFromSpeed(f64 speed);
f64 ZStep2Speed(u16 step);

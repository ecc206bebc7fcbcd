// The controller's scan generator (pause, reset, restart and finish on
// registers 52 and 53), the SPM scan mode (normal, lift and the other
// two-pass variants in registers 46, 57 and 126), single-bit switches of
// registers 46, 52, 53, 59 and 127, the state tests other modules ask, and
// the display values kept with the controller settings.
#pragma once
#include "base/types.h"

void stm_setPause(i16 on);  // register 53 bit 6
i16 stm_getPause();
void stm_resetScan(i16 on);  // register 53 bit 5
i16 stm_getResetScan();
void stm_pulseControlBit7();
void stm_restartScan();
void stm_finishScan();
void stm_setPSPS(i16 on);  // register 53 bit 4
void stm_setControlBit2(i16 on);
void stm_setSPSBit3(i16 on);  // register 52 bit 3, active low
i16 stm_getSPSBit3();
void stm_setSPSBit4(i16 on);
i16 stm_getSPSBit4();
void stm_setSPSBit5(i16 on);
i16 stm_getSPSBit5();
void stm_setScanModeBit2(i16 on);  // register 46 bit 2
void stm_setMisc1Bit0(i16 on);     // register 59 bit 0
i16 stm_getMisc1Bit0();
void stm_setMisc1Bit1(i16 on);  // register 59 bit 1
i16 stm_getMisc1Bit1();
void stm_setDspDebugBit7(u8 on);  // register 127 bit 7

// SPM scan mode word: 1, 2, 4, 8 (SKPM), 64, 128 (lift) or 256.
void stm_setSPMScanMode(u32 mode);
u32 stm_getSPMScanMode();

i16 stm_isLiftScanAcq(i32 acq_mode);
i16 stm_isScanning();
i16 stm_isLineAcqMode(i32 mode);
i16 stm_isCurveAcqMode(i32 mode);
i16 stm_isCurveOrLMCMode(i32 mode);

// Display values of the controller-state record.
void stm_setDisplayMode(u32 mode);
u32 stm_getDisplayMode();
void stm_setContrast(f64 speed);  // kept as the Z step of the speed
f64 stm_getContrast();
void stm_setBrightness(f64 value);  // -2048..2047
i32 stm_getBrightness();
void stm_setTiltX(f64 degrees);  // -20..20
f64 stm_getTiltX();
void stm_setTiltY(f64 degrees);
f64 stm_getTiltY();

// Where and how large the scanned area is and where the probe stands when
// it is not scanning: scan size, angle and rotation, X/Y offset (the
// scanner's fine offset), the spot (the parking position 0..1023 in each
// direction), the scan-enable bit and the piezo high-voltage range. The
// physical settings are library state; the calibration turns them into
// register values. While the maintenance calibration is on, the setters
// that would overwrite its test pattern only store their values.
#pragma once
#include "base/types.h"

// Library state, captured by the scan engine into the controller state.
struct ScanGeometryState {
  f64 maxScanSize = 0.0;        // nm, from stm_updateScanRange
  f64 requestedScanSize = 0.0;  // nm
  f64 currentScanSize = 0.0;    // nm, the achievable size programmed
  f64 scanAngle = 0.0;          // whole degrees
  f64 xOffset = 0.0;            // nm
  f64 yOffset = 0.0;            // nm
};
extern ScanGeometryState& ScanGeometry;

void stm_setPiezoVoltage(i32 volts);  // 150 or 200
i32 stm_getPiezoVoltage();

void stm_setScanAngle(f64 degrees);
i32 stm_getScanAngle();
void stm_setScanRotation(f64 degrees);

void stm_setScanSize(f64 nm);
f64 stm_getScanSize();
f64 CalcAchievableScanSize(f64 nm, i16 speed_correction);
// Per axis the quadratic (a) and linear (b) term of d = a V^2 + b V, d in nm.
void GetScanSizeCoefficients(f64 nm, i16 speed_correction, f64* ax, f64* bx, f64* ay, f64* by);
void stm_updateScanRange();

void stm_setXOffset(f64 nm);
void stm_setYOffset(f64 nm);
f64 stm_getXOffset();
f64 stm_getYOffset();
// The four controller words of the fine offset (X low, X high, Y low, Y
// high); the code bytes also go into the shadow cells 112..115.
void stm_calcFineXYWords(f64 x_nm, f64 y_nm, u16 words[4]);
void stm_setfinexy(f64 x_nm, f64 y_nm);
void stm_setfinexy_slow(f64 x_nm, f64 y_nm);

u16 stm_getspotx();
u16 stm_getspoty();
void stm_setspotx(u16 spot);
void stm_setspoty(u16 spot);
i16 stm_isSpotInRange(i16 x, i16 y);
// delay_us -1 means 500 us; a step below 1 means 1.
void SlowSetSpot(i16 x, i16 y, i64 delay_us, i32 step, u8 progress);

void stm_setScanEnable(i32 on);
i16 stm_getScanEnable();

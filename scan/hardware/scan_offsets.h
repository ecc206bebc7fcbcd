// The scan generator's raw numbers from physical settings: piezo drives
// through the current scanner's calibration (static, or speed-dependent with
// creep compensation), the eight scan-area and compensation codes, the fine
// X/Y offset codes, the raster masks, the largest scan size and the two
// fixed test patterns of the maintenance calibration.
#pragma once
#include "base/types.h"

// Drives of one axis (volts of the drive span) and the creep compensations.
struct PiezoDrive {
  f64 fast = 0.0;
  f64 slow = 0.0;
  f64 fastComp = 0.0;
  f64 slowComp = 0.0;
};

// Scan lines of an acquisition mode, as the speed calibration counts them.
i32 ScanLinesOfMode(u32 mode);

// Ranges in micrometres, clock period in milliseconds, `c` the axis's
// coefficients c0..c13. A calibration that yields no drive reports 0x8032
// (negative discriminant) or 0x8033 (no usable coefficient) and drives 0.
PiezoDrive CalcPiezoDrive(f64 fast_um, f64 slow_um, f64 clock_ms, const f64* c,
                          i16 speed_correction);

// q0..q9 of a scan area (size in nm, angle in degrees, R the drive span).
void CalcScanAreaDrive(f64 size_nm, f64 clock_ms, f64 angle, f64 span, const f64* cx, const f64* cy,
                       i16 speed_correction, f64 q[10]);

// The eight codes; returns how many were clamped.
i32 CalcScanAreaCodes(f64 size_nm, u8 clock_index, f64 angle, f64 span, const f64* cx,
                      const f64* cy, const f64* gains, i16 speed_correction, i32 codes[8]);

// Computes the codes with the current scanner and writes the eight
// scan-area and compensation registers; returns the clamp count.
i32 SetScanAreaRegs(f64 size_nm, f64 angle, u8 clock_index);

// Offsets (nm) to drives with the static calibration and to the fractions
// of the span (fx = 0.5 - Vx / R, fy = 0.5 + Vy / R).
void SolvePiezoCalibration(f64 span, const f64* cx, const f64* cy, f64 x_nm, f64 y_nm, f64* vx,
                           f64* vy, f64* fx, f64* fy);
// Fine-offset codes 0..65535; returns the clamp count.
i32 CalcFineOffsetCodes(f64 span, const f64* cx, const f64* cy, f64 x_nm, f64 y_nm, i32* x_code,
                        i32* y_code);
// Sends the fine-offset registers of the axes whose code changed.
i32 UpdateFineOffsetRegs(f64 x_nm, f64 y_nm);

// The largest scan size (nm) at a drive voltage.
f64 CalcMaxScanSize(f64 volts, const f64* cx, const f64* cy);

void stm_sethmask(i32 mask);
void stm_setvmask(i32 mask);

// Maintenance calibration patterns (modes 1..8 and 1..4).
void Maintenance1_SetRegs(i32 mode);
void Maintenance2_SetRegs(i32 mode);

// The folded-angle factor tables, filled on each scan area at an oblique
// angle: T[k] and its mirror M[k] = T[90 - k] (entry 0 unused, 0).
extern f64 RotationFactorTable[90];
extern f64 MirroredRotationFactorTable[90];
void InitRotationFactorTable();
void MirrorRotationFactorTable();

// Conversions between the instrument's raw codes and physical values:
// averaging raw A/D samples into 16-bit pixels in the board's encoding, ADC
// codes to volts and to the quantity of each data source, Z codes and Z
// volts to nanometres, the display brightness code, the spectroscopy settle
// time and the scan-time and tip-velocity estimate of a scan. They keep no
// state of their own but the scan time kept for the status line. The set-point
// DAC scale lives in scan/hardware/setpoint_scale.h, the approach Z step in
// scan/hardware/lift_z.h.
#pragma once
#include "base/types.h"

// What the conversions ask of the LMC mapping object: the LMC mode of a
// present object (1, 2, 4 or 8), or 0 when there is none. The LMC module
// installs it; until then there is no object.
void SetLMCModeQuery(i32 (*lmc_mode)());
i32 LMCModeOfObject();

// One A/D code as a signed value: offset-binary codes (board encoding 200)
// through OffsetBinary2SignedN, others unchanged.
i32 ConvertADCEncoding(i32 code);

// ((code << ADC shift, as a signed value) x 10000 / 32768 / gain + offset mV)
// / 1000; a gain of 0 counts as 1.
f32 ADC2Volts(u32 code, i32 gain, i32 offset);
f32 ADC2Percent(u32 code, i32 gain, i32 offset, i32 reference);
f32 ADC2Height(u32 code, i32 gain, i32 offset);
// The physical value of a code of a data source (wint_SourceType bit); a
// source outside the table reports 0x8003 "ADC2real %d" and gives 0.
f32 ADC2real(u32 code, i32 source, i32 gain, i32 offset, i32 reference);

// Z codes (1/16 V) and Z volts to nm and back, through the piezo voltage and
// the Z sensitivity of the scanner in use.
f64 ZCode2nm(f64 code);
f64 nm2ZCode(f64 nm);
f64 ZVolts2nm(f64 volts);
f64 nm2ZVolts(f64 nm);
f64 ScaleBySensitivity(f64 value);
// Z volts to nm through the scanner's quadratic non-linearity (its two
// coefficients after the Z sensitivity, linear then quadratic, in um per
// volt of piezo drive); the quadratic term keeps the sign of the drive.
f64 ZVolts2nmNonLinear(f64 volts);
// Its inverse through the scanner's static piezo calibration: the Y drive
// that moves the tip by `nm` (the friction curve's lateral ramp), as volts
// of the Z signal (drive / (PV / 10)).
f64 nm2ZVoltsNonLinear(f64 nm);

// The spectroscopy displacement limits (nm), 10 and 20 until the scanner
// calibration sets them.
extern f64& SPSZLimit1;
extern f64& SPSZLimit2;
// Clamps the first end point of the I-S curve to 0 .. SPSZLimit1 and that of
// the force curve to 0 .. SPSZLimit1, or 0 .. SPSZLimit2 with its extended
// range flag.
void ClampSPSDisplacement();
// The limits of a scanner driven at `piezo_voltage`: Z2 the full Z range
// (PV / 10 x 10 V of Z signal), Z1 the narrow one (PV / 10 x 0.625 V), in nm
// through the Z sensitivity; then the displacements are clamped to them.
void SetSPSDisplacementLimits(f64 piezo_voltage);

// Averages groups of pa raw samples into n / pa pixels (pa >= 1; a smaller
// pa is refused with 0x8003 and nothing is written). n not a multiple of pa
// reports 0x8003 "ConvertRawData2Im n=%d pa=%d" and converts n / pa pixels.
// Offset-binary pixels; out may equal raw.
void ConvertRawData2Im(u16* out, const u16* raw, u32 n, i32 pa);
u16 ConvertRawSample2Im(u16 raw);
// The same into two's-complement pixels (signed division truncating
// towards zero).
void ConvertRawData2ImSigned(u16* out, const u16* raw, u32 n, i32 pa);

// The controller state's brightness code to the live display offset.
f64 BrightnessCode2Value(f64 code);
// Settle time of a spectroscopy point (s): 0.0001 with the controller's
// fast bit (register 52 bit 3) set, else 0.0017.
f64 SPSSettleTime();
// 16383 x 102 / 4095 / ZStepFromSpeed(speed).
f64 ZStepPeriod(f64 speed);

// The tip velocity (scan-size units per second) of a scan of a mode at a
// sampling period (ms); the scan time (s) goes to *time when given and,
// doubled for a two-way scan, into TipVelocityScanTime. Unlisted modes report
// 0x8003 "Tip Velocity %d" and give 0.
f64 TipVelocity(i32 mode, f64 period_ms, f64 size, i16 curves, f64* time, i32 points);
// The last scan time for the status line (s).
extern f64 TipVelocityScanTime;

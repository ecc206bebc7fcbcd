// Raw-to-physical conversion of image values: a raw u16 becomes the value of
// the item's data source (linear, or logarithmic for the logarithmic current
// channel), optionally converted on into a force, friction force or
// oscillation quantity by the calibration in use, forward or back. Every
// read-out of an image value goes through here, so a raw value reads the
// same everywhere.
#pragma once
#include "base/types.h"
#include "vorlan/proclib.h"

struct ImageHeaderType;

// The calibration the conversions and the unit texts read: in proclib the
// numeric block of the cantilever record, in scanlib the force and friction
// groups of the scanner in use (same layout). At load: every switch off,
// factors, divisors and the force offset 1.0. The library's calibration
// exports hand every new block in here.
const wint_SPMCalType& ConversionCalibration();
void SetConversionCalibration(const wint_SPMCalType& calibration);
void ResetConversionCalibration();

// The physical value of a raw value; apply non-zero converts it forward.
f32 GetImageDataValue(i16 apply, i32 raw, const ImageHeaderType* header);
// Signal to physical (inverse 0) or back (inverse non-zero).
f64 ConvertPhysicalUnits(const ImageHeaderType* header, f64 value, i16 inverse);
// GetImageDataValue(1, ...) of the current item's raw value at (x, y), rows
// being the given header's nx long; 0 outside the pixel plane.
f32 GetPixelValue(i16 x, i16 y, const ImageHeaderType* header);
// ConvertPhysicalUnits only for a grey-level histogram (kind 4) / only for
// anything else; a null header returns the value unchanged.
f64 ConvertValueIfHistogram(const ImageHeaderType* header, f64 value, u16 inverse);
f64 ConvertValueUnlessHistogram(const ImageHeaderType* header, f64 value, u16 inverse);

// True for an LMC item (mode 51, or mode 11 with LM sub-mode 8) of source 4
// with both twist-force flags set: its values are twist forces.
bool IsTwistForceItem(const ImageHeaderType* header);

// Conversions between the codes and raw values stored in data items and
// physical quantities.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// D/A counts to volts: ((counts * 10000 / 32768) / gain + offset) / 1000,
// offset in mV, computed in single precision.
f32 DacCountsToValue(i32 counts, f32 gain, f32 offsetMv);

// value * calib1 * calib4 * 0.14142135 * calib2 / calib3 of the record.
f64 HeaderScaleToUnits(const ImageHeaderType* h, f64 value);
// The inverse; each of calib1, calib4 and calib2 that is not positive counts
// as 1.0.
f64 HeaderUnitsToScale(const ImageHeaderType* h, f64 value);
// value / calib0 and value * calib0.
f64 HeaderCalib0Divide(const ImageHeaderType* h, f64 value);
f64 HeaderCalib0Multiply(const ImageHeaderType* h, f64 value);

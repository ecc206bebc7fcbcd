// The vocabulary that names a data item wherever it is shown: acquisition,
// mapping, AFM-mode and bias-target texts, the title of the data source,
// unit texts by power of ten and the number of decimals to print. Pure
// look-ups over one header and the conversion switches of the calibration
// in use (base/physical_values.h); nothing is drawn.
//
// Out-of-range inputs are reported as internal errors (0x8003) naming the
// routine and its argument, and give the empty text.
#pragma once
#include <string>

#include "base/types.h"

struct ImageHeaderType;

// Acquisition-mode, mapping-mode and AFM-mode texts.
const char* GetAcquisitionModeStr(const ImageHeaderType* header);
// The names of the scan modes whose name needs nothing but the mode
// (modes 24 and 51 depend on more); null for the others.
const char* ImageScanModeName(u32 mode);
const char* GetMappingModeStr(u32 mappingMode);
const char* GetAFMModeStr(i16 spmType, u32 afmMode);
// "", "(Tip)", "(Sample)" for 0, 1, 2.
const char* GetBiasSelectStr(i32 biasTarget);

// The descriptive mode line of an item, for example
// "Image(512):AFM AC:FFT of Topography(FW)".
void GetMeasurementModeStr(const ImageHeaderType* header, std::string& out);

// The item's title (source title, kind suffix, scan direction) in one
// library-wide buffer of 80 characters that every call overwrites.
const char* GetImageTitleStr(const ImageHeaderType* header);

// Unit text of the item's data at a power of ten relative to the stored
// unit; empty for raw values (no scan parameters, FFT data).
const char* GetImageUnitStr(const ImageHeaderType* header, i32 power, u32 flag = 0);

// Unit texts by power (-6, -3, 0, 3, 6, 9; degrees 0 and -3). The flag of
// UnitsZ and UnitsI changes no text; it appears in the error report only.
const char* UnitsZ(i32 power, u32 flag = 0);
const char* UnitsI(i32 power, u32 flag = 0);
const char* UnitsV(i32 power);
const char* UnitsForce(i32 power);
const char* UnitsFriction(i32 power);
const char* UnitsRMS(i32 power);
const char* UnitsDegrees(i32 power);
// scanlib's frequency units.
const char* UnitsHz(i32 power);

// 6, 3 or 0 for values from 1000000, from 1000, below; the factor receives
// 1000000.0, 1000.0 or 1.0. proclib compares the value itself (a negative
// value gives 0), scanlib its magnitude.
i32 GetUnitPrefixPower(f64 value, f64* factor);
// Decimals for printing a value: 1 from 10, 2 from 1, else 3 (scanlib: 0
// from 100).
i32 GetDecimalPlaces(f64 value);

// The lock-in amplifier's settings as their texts: the sensitivity in volts
// ("100nV" ... "1V"; empty for a value not in the list) and the time
// constant in seconds ("10us" ... "300s"; "Min" otherwise).
const char* SensitivityText(f64 volts);
const char* TimeConstantText(f64 seconds);
// "%.1f [unit]" of a temperature in the controller's unit (0 Celsius, 1
// Kelvin, which adds 273.15 unless the value is an offset); empty for
// another unit.
std::string TemperatureText(f32 value, i16 unit, bool offset);

// Data sources: the signal bits with which the host and the acquisition name
// a signal (`wint_SourceType`, `adcSourceBit`), the source codes a data item
// keeps (`source`, 1..27), and the one table that joins them. Code compares
// and reports these names (`src::kLinearCurrent`, `srcid::kForce`), never the
// numbers.
#pragma once
#include "base/types.h"

namespace vorlan::src {

// Signal bits. The three 0x6000xx values are not bits: they mark the images
// that an F-V mapping calculates.
inline constexpr i32 kNone = 0;
inline constexpr i32 kTopography = 1;
inline constexpr i32 kBiasVoltage = 2;
inline constexpr i32 kLinearCurrent = 4;
inline constexpr i32 kLogCurrent = 8;
inline constexpr i32 kForce = 16;
inline constexpr i32 kFriction = 32;
inline constexpr i32 kAdc6 = 64;
inline constexpr i32 kAmplitude = 128;  // RMS amplitude
inline constexpr i32 kFrequency = 256;  // FM demodulator
inline constexpr i32 kPhase = 512;
inline constexpr i32 kAux1 = 1024;  // lock-in amplifier 1
inline constexpr i32 kAux2 = 2048;  // lock-in amplifier 2
inline constexpr i32 kAux3 = 4096;  // contact potential difference
inline constexpr i32 kAdc13 = 8192;
inline constexpr i32 kAdc14 = 16384;
inline constexpr i32 kAdc15 = 32768;
inline constexpr i32 kAdc4Extra = 0x10000;
inline constexpr i32 kForce2 = 0x20000;
inline constexpr i32 kPreScan = 0x40000;
inline constexpr i32 kNotASource = 0x80000;  // the one bit no channel carries
inline constexpr i32 kAdc5Extra = 0x100000;
inline constexpr i32 kNoSignal = 0x200000;
inline constexpr i32 kDissipation = 0x400000;  // the second-generation amplifier unit's FM signal
inline constexpr i32 kCalcCoefficient = 0x600000;
inline constexpr i32 kCalcSurfacePotential = 0x600001;
inline constexpr i32 kCalcAdhesiveForce = 0x600002;

}  // namespace vorlan::src

namespace vorlan::srcid {

// Source codes of a data item (`source`) and scanlib's source indices; the
// titles are the display's.
inline constexpr i32 kTopography = 1;         // "Topography"
inline constexpr i32 kLinearCurrent = 2;      // "Linear Current"
inline constexpr i32 kLogCurrent = 3;         // "Log Current"
inline constexpr i32 kAux1 = 4;               // "LIA1(Aux1)"
inline constexpr i32 kAux2 = 5;               // "LIA2(Aux2)"
inline constexpr i32 kAux3 = 6;               // "CPD(Aux3)"
inline constexpr i32 kVoltage = 7;            // "Voltage"
inline constexpr i32 kForce = 8;              // "Force"
inline constexpr i32 kForce2 = 9;             // "Force"
inline constexpr i32 kFrictionForce = 10;     // "Friction Force"
inline constexpr i32 kPhase = 11;             // "Phase"
inline constexpr i32 kMagnetic = 12;          // "Magnetic"
inline constexpr i32 kElasticity = 13;        // "Elasticity"
inline constexpr i32 kViscosity = 14;         // "Viscosity"
inline constexpr i32 kFfmFriction = 15;       // "FFM Friction"
inline constexpr i32 kSurfacePotential = 16;  // "Surface Potential"
inline constexpr i32 kPreScan = 17;           // "Pre-scan"
inline constexpr i32 kAmplitude = 18;         // "Amplitude"
inline constexpr i32 kFrequency = 19;         // "Frequency"
inline constexpr i32 kCapacitanceForce = 20;  // "Capacitance Force"
// 21 is "Bias Voltage" in proclib's items and "Dissipation" in scanlib's,
// whose acquisition gives the dissipation signal that index.
inline constexpr i32 kBiasVoltage = 21;
inline constexpr i32 kDissipation = 21;
inline constexpr i32 kCalcCoefficient = 22;       // "Numerical Calculation"
inline constexpr i32 kCalcSurfacePotential = 23;  // "Suface Electrical Potential(Calc.)"
inline constexpr i32 kCalcAdhesiveForce = 24;     // "Adhesive Force(Calc.)"
inline constexpr i32 kNoise = 25;                 // "Noise"
inline constexpr i32 kThreshold = 26;             // "Threshold"
inline constexpr i32 kElasticModulus = 27;        // "Elastic Modulus"

}  // namespace vorlan::srcid

namespace src = vorlan::src;
namespace srcid = vorlan::srcid;

// One row per signal bit. A data item converted from a signal bit (a file of
// an older revision, a parameter record) takes `itemCode`; scanlib's
// acquisition takes `acqIndex` (before its mode column). The two columns
// differ where the signal has a meaning in one library only: the bias
// voltage (bit 2) and the calculated F-V images are proclib's, the
// dissipation signal scanlib's. 0 in a code column: not listed there.
struct DataSourceRow {
  i32 bit;
  i32 itemCode;
  i32 acqIndex;
  const char* label;  // name of a mapping plane file; empty for none
  const char* unit;   // unit text; null where the signal has no unit
};

// The row of a signal bit; null for a value that is no signal.
const DataSourceRow* FindDataSource(i32 bit);

// Source code (1..24) of a signal bit; 4 for an unknown bit.
u32 AdcSource2Channel(u32 sourceBit);

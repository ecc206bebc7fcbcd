// The LM-cantilever (LMC) parameter record: the two clock tables, sweep
// ranges, sources, thresholds and drive settings of the LMC measurements.
// The host exchanges it whole and it is stored as the user setting
// "LMC Parameters", so its layout is fixed.
#pragma once
#include <cstddef>

#include "base/types.h"
#include "scan/hardware/clock_table.h"
#include "vorlan/scanlib_calibration.h"

#pragma pack(push, 1)

// Thresholds of a mapping sweep; also copied into each LMC image header.
struct LMCThresholdType {
  u8 enabled1;
  u8 enabled2;
  f64 threshold1;  // physical units of the source
  f64 threshold2;
  u32 comparison1;  // 1: hit when rising above, 3: hit when falling below
  u32 comparison2;
  u32 sourceCode1;  // recorded with a hit
  u32 sourceCode2;
  u8 reserved34[28];
};
static_assert(sizeof(LMCThresholdType) == 62);
static_assert(offsetof(LMCThresholdType, threshold1) == 2 &&
              offsetof(LMCThresholdType, threshold2) == 10 &&
              offsetof(LMCThresholdType, comparison1) == 18 &&
              offsetof(LMCThresholdType, comparison2) == 22 &&
              offsetof(LMCThresholdType, sourceCode1) == 26 &&
              offsetof(LMCThresholdType, sourceCode2) == 30 &&
              offsetof(LMCThresholdType, reserved34) == 34);

struct wint_LMCantileverType {
  CClockTable lmcClock;   // sweep point period
  CClockTable topoClock;  // topography pixel period
  u32 rampDelay;          // us
  f64 zHalfRange;         // nm
  f64 zCentre;            // nm
  f64 biasStart;          // V
  f64 biasEnd;            // V
  u32 rampCode;
  u32 rampMask;
  u32 source1;
  u32 source2;
  u32 source3;
  u32 value6862;
  u32 sourceMask[4];
  u32 sweepsToAverage;
  u32 pointsPerSweep;
  i16 imageSize;
  u32 LMCMode;     // 1, 2, 4, 8
  u32 spsAcqMode;  // 1 Z (force curve), 2 bias
  u32 spsAcqModeMask;
  u32 value6904;
  u16 holdFlag;
  f64 driveFrequency;  // kHz
  f64 freqSweepStart;
  f64 freqSweepEnd;
  f64 driveAmplitude;  // nm
  f64 ampSweepStart;
  f64 ampSweepEnd;
  LMCThresholdType threshold;
  i16 hmask;
  i16 vmask;
  f64 vibrationSensitivity;  // nm per V of drive
  f64 factorA;
  f64 factorB;
  f64 divisorC;
  u8 value7056;
  f64 values7057[5];
  u8 softForceCurve;
  u8 oscillatorOn;
};

#pragma pack(pop)

static_assert(sizeof(wint_LMCantileverType) == 7099);
#define VORLAN_AT(field, offset) \
  static_assert(offsetof(wint_LMCantileverType, field) == (offset), #field)
VORLAN_AT(lmcClock, 0);
VORLAN_AT(topoClock, 3403);
VORLAN_AT(rampDelay, 6806);
VORLAN_AT(zHalfRange, 6810);
VORLAN_AT(zCentre, 6818);
VORLAN_AT(biasStart, 6826);
VORLAN_AT(biasEnd, 6834);
VORLAN_AT(rampCode, 6842);
VORLAN_AT(rampMask, 6846);
VORLAN_AT(source1, 6850);
VORLAN_AT(source2, 6854);
VORLAN_AT(source3, 6858);
VORLAN_AT(value6862, 6862);
VORLAN_AT(sourceMask, 6866);
VORLAN_AT(sweepsToAverage, 6882);
VORLAN_AT(pointsPerSweep, 6886);
VORLAN_AT(imageSize, 6890);
VORLAN_AT(LMCMode, 6892);
VORLAN_AT(spsAcqMode, 6896);
VORLAN_AT(spsAcqModeMask, 6900);
VORLAN_AT(value6904, 6904);
VORLAN_AT(holdFlag, 6908);
VORLAN_AT(driveFrequency, 6910);
VORLAN_AT(freqSweepStart, 6918);
VORLAN_AT(freqSweepEnd, 6926);
VORLAN_AT(driveAmplitude, 6934);
VORLAN_AT(ampSweepStart, 6942);
VORLAN_AT(ampSweepEnd, 6950);
VORLAN_AT(threshold, 6958);
VORLAN_AT(hmask, 7020);
VORLAN_AT(vmask, 7022);
VORLAN_AT(vibrationSensitivity, 7024);
VORLAN_AT(factorA, 7032);
VORLAN_AT(factorB, 7040);
VORLAN_AT(divisorC, 7048);
VORLAN_AT(value7056, 7056);
VORLAN_AT(values7057, 7057);
VORLAN_AT(softForceCurve, 7097);
VORLAN_AT(oscillatorOn, 7098);
#undef VORLAN_AT

// The live record (its clock tables built when the library loads).
extern wint_LMCantileverType LMCantileverParam;

// Fills the defaults of an LMC record.
void InitLMCantileverDefaults(wint_LMCantileverType* record);

// The side of a force map as it is measured: a map file holds square sets
// of 16, 32, ... 512 pixels a side, so a size asked between them goes up to
// the next and one outside to the nearest end; a map is never measured at a
// size whose file cannot be written.
i16 MapSideForFile(i16 asked);

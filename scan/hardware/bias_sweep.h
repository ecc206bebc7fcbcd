// The sample bias, the back bias, the spectroscopy sweep (offset,
// amplitude, Z-scan offset of distance sweeps, point counts, direction) and
// the large-STS bias table of up to 2048 sweep points with smooth lead-in
// and lead-out; and, for data conversion, the bias or Z value at a point of
// a sweep. Curve modes: 11 SPS mapping (I-V rules), 12 I-V, 13 S-V, 14 I-S,
// 15 force and 16 friction-force curves; 19 single SPS.
#pragma once
#include "base/types.h"

inline constexpr int kLargeSTSTableSize = 2113;

// Library state (mV); bias and back bias are what was last written.
struct BiasState {
  i32 bias = 0;
  i32 backBias = 0;
  i32 biasOffset = 0;
  i32 bias2 = 0;
  i32 tipBias = 0;
};
extern BiasState& BiasValues;
extern f32 LargeSTSBiasTable[kLargeSTSTableSize];

// Forgets the stored bias and back bias so that the next set writes them
// (controller reset).
void InvalidateStoredBias();

u16 SetBias(i32 mv);  // the bias code; out of range: 16384
void stm_writeBiasCode(u16 code);
void stm_setbias(i32 mv);
void stm_setbias_check(i32 mv);
i16 stm_getbias();
void SetBackBias(i32 mv);
i32 stm_getBackBias();
void stm_setBiasOffset(i32 mv);
i32 stm_getBiasOffset();
void stm_setBias2(i32 mv);
i32 stm_getBias2();
void stm_setTipBias(i32 mv);
i32 stm_getTipBias();

void stm_setBiasScanOffset(u32 mv);  // taken as a signed value
void stm_setBiasScanAmp(u32 mode, f64 amplitude_mv);
void stm_setBiasControlBit4(u32 flag);
i16 stm_getSweepDownwards();
void setbiasno(u16 points);
void stm_setHighBias(i16 on);
i16 stm_getHighBias();
void stm_setBiasSelect(i32 select);  // 1 or 2
i32 stm_getBiasSelect();
void stm_setBiasControlBit3(i16 on);
void stm_setLSTSEnable(i16 on);
i16 stm_getBiasControlBit2();

// Writes one large-STS value; returns the volts the code stands for.
f64 stm_setLargeSTSBias(f64 volts);
void stm_setLargeSTSBiasScanValues(u32 mode, f64 start, f64 end, f64 rest, u16 points);
f32 stm_getLargeSTSBiasScanValues(i32 index);

f64 stm_getZscan_ofsV(u32 mode);
void stm_setZscan_ofsV(u32 mode, f64 value);

// The level of point i of n in a sweep: volts (modes 11..13) or nm.
f32 stm_getbias_scan_lvl(u32 mode, i32 index, i32 points);
f64 stm_getBiasScanLevel(u32 mode, i32 index, i32 points);

// The curve count of a spectroscopy mode's record (12..16; 60 counts as
// 12), -1 for other modes.
i32 GetSPSModeSetting(i32 mode);

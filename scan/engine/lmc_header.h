// The LMC settings an LMC image carries in its header: the LMC parameter
// block (oscillator, vibration sensitivity and the amplitude factors that
// the display's LMC unit conversions read, mode and drive), the threshold
// block and the LMC acquisition block (periods, sweep range, image size).
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// The hardware layer's amplifier factor D of the LMC amplitude conversion.
inline constexpr f64 kLMCAmplifierFactor = 1.0;

// The LMC acquisition block at the start of the header's LMC settings.
#pragma pack(push, 1)
struct LMCAcquisitionBlock {
  u16 hold;
  f32 lmcPeriodMs;
  f32 topoPeriodMs;
  f32 sweepStart;  // Z half range (SPS acquisition mode 1) or bias start
  f32 sweepEnd;    // Z centre or bias end
  u16 imageSize;
  u32 spsAcqMode;
  u32 rampDelay;
};
#pragma pack(pop)
static_assert(sizeof(LMCAcquisitionBlock) == 28);

// Fills the three blocks from LMCantileverParam; the live record's threshold
// source codes become its sources 1 and 2 first. A null header is reported.
void StoreLMCParamInHeader(ImageHeaderType* im);
// The acquisition block of a header.
LMCAcquisitionBlock LMCAcquisitionOf(const ImageHeaderType* im);

// The conversions of LMC data values by the header's LMC parameter block
// (P the vibration sensitivity, A and B the factors, C the divisor, D the
// amplifier factor): the drive in volts to the amplitude in nm,
// A x v x D x 0.14142135 x B / C; the signal to the force, its inverse, with
// each of A, D and B that is not positive counting as 1; nm to volts of
// drive, v / P, and back, v x P.
f64 LMC_AmpVolt2nm(const ImageHeaderType* im, f64 v);
f64 LMC_Signal2Force(const ImageHeaderType* im, f64 v);
f64 LMC_nm2Volt(const ImageHeaderType* im, f64 v);
f64 LMC_Volt2nm(const ImageHeaderType* im, f64 v);

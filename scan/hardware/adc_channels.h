// The ADC channel set: the four acquisition channels (data source and
// bandwidth flag each) and the sixteen ADC inputs of the controller with
// their gain, low-pass filter, offset and autoset flag. Setting an ADC stores
// its values and writes them to the controller: filter and gain as fields of
// shared registers, the offset as a register byte or, for ADC 0, as a voltage
// on D/A channel 1. Copies of the whole object are stored byte for byte in
// controller-state records, so its layout is fixed.
#pragma once
#include <cstddef>

#include "base/types.h"

#pragma pack(push, 1)

struct ADCSetting {
  u32 gain;    // 1, 2, 4, 8, 16 or 32
  f64 filter;  // corner frequency (Hz); 0.0 without filter
  i32 offset;  // mV, -10000..10000; 0 without offset
  u8 autoset;  // the scan engine's automatic set-up of this ADC
};
static_assert(sizeof(ADCSetting) == 17);
static_assert(offsetof(ADCSetting, gain) == 0 && offsetof(ADCSetting, filter) == 4 &&
              offsetof(ADCSetting, offset) == 12 && offsetof(ADCSetting, autoset) == 16);

class CADCChannel {
 public:
  static constexpr int kChannels = 4;
  static constexpr int kADCs = 16;

  CADCChannel();
  void Init();

  void SetSrc(i32 source, i32 channel);
  i32 GetSrc(i32 channel) const;
  void SetAllSrc(i32 source, u8 bandwidth);
  void SetSrcBW(i32 source, u8 bandwidth, i32 channel);
  void SetSrcBW(i32 source, u16 bandwidth, i32 channel);  // stored as 1 when non-zero
  void GetSrcBW(i32* source, u8* bandwidth, i32 channel) const;
  void GetSrcBW(i32* source, u16* bandwidth, i32 channel) const;
  void SetBW(u8 bandwidth, i32 channel);
  u8 GetBW(i32 channel) const;

  void SetADCSetting(u32 gain, f64 filter, i32 offset, u8 autoset, i32 adc);
  void GetADCSeting(u32* gain, f64* filter, i32* offset, u8* autoset, i32 adc) const;
  void SetADCSettingForward(u32 gain, f64 filter, i32 offset, u8 autoset, i32 adc);
  void GetADCSettingBySource(u32* gain, f64* filter, i32* offset, u8* autoset, i32 source) const;
  void GetADCSettingRecord(ADCSetting* out, i32 source) const;
  void SetADCSettingBySource(u32 gain, f64 filter, i32 offset, u8 autoset, i32 source);

  u32 GetGain(i32 source) const;
  i32 GetOffset(i32 source) const;
  f64 GetFilter(i32 source) const;
  u8 GetAutoset(i32 source) const;
  void GetGainOffset(u32* gain, i32* offset, i32 source) const;
  void SetGain(u32 gain, i32 source);
  void SetOffset(i32 offset, i32 source);
  void SetFilter(f64 filter, i32 source);
  void SetAutoset(u8 autoset, i32 source);
  void SetGainOffset(u32 gain, i32 offset, i32 source);
  void SetGainOffsetAutoset(u32 gain, i32 offset, u8 autoset, i32 source);

  // The ADC (also the board's A/D channel) that carries a data source.
  static i32 Source2Channel(i32 source);
  void ApplyAll();
  static bool CanSetOffset(i32 source);
  static bool CanSetOffsetCh(i32 adc);  // true when the ADC has a filter field
  static u8 Filter2Reg(f64 frequency, i32 adc);
  static u8 Offset2Reg(i32 offset_mv);

  i32 nChannels;
  i32 source[kChannels];
  u8 bandwidth[kChannels];
  ADCSetting adc[kADCs];
};
static_assert(sizeof(CADCChannel) == 296);
static_assert(offsetof(CADCChannel, nChannels) == 0 && offsetof(CADCChannel, source) == 4 &&
              offsetof(CADCChannel, bandwidth) == 20 && offsetof(CADCChannel, adc) == 24);

#pragma pack(pop)

// The live channel set, built when the library loads.
extern CADCChannel ADCChannels;

/*
 * Keeps a data source and bandwidth flag per acquisition channel and a settings record per ADC
 * input, and turns those records into register fields, register bytes and a D/A voltage. Calls
 * that name a data source go through Source2Channel to an ADC number, and all changes to a record
 * after Init end in SetADCSetting, which stores it and writes the hardware. The setters for single
 * values read the whole record back first, because SetADCSetting replaces all four values.
 * ApplyAll writes the stored records again, but only while ControllerOpen is true. No lock is
 * taken here.
 */
#include "scan/hardware/adc_channels.h"

#include <cmath>

#include "base/data_sources.h"
#include "base/errors.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/register_fields.h"

// The constructor runs Init during static initialization, so whatever Init calls must work that
// early; while ControllerOpen is false, ApplyAll returns before any register is written.
CADCChannel ADCChannels;

namespace {

constexpr u8 kDacOffsetChannel = 1;

// Where each ADC's filter and offset live in the controller.
struct FilterField {
  u8 reg;
  u8 shift;
  u8 mask;  // in place
};
constexpr FilterField kNoFilter{0, 0, 0};
// Indexed by ADC number; a zero mask marks an ADC without a filter. Each register listed serves
// two ADCs, so a write has to stay within its mask: code 3 for ADC 2 becomes 3 << 4 = 0x30 in
// register 61, beside the low three bits that belong to ADC 0. The mask widths must agree with the
// codes of Filter2Reg, 0 to 7 for ADC 0 and 0 to 3 for the others.
constexpr FilterField kFilterField[CADCChannel::kADCs] = {
    {61, 0, 0x07}, kNoFilter,     {61, 4, 0x30}, {62, 0, 0x03}, {62, 4, 0x30}, {63, 0, 0x03},
    kNoFilter,     {63, 4, 0x30}, {64, 0, 0x03}, {64, 4, 0x30}, kNoFilter,     kNoFilter,
    kNoFilter,     kNoFilter,     kNoFilter,     kNoFilter};
// Offset register per ADC; 0: none (ADC 0 uses D/A channel 1 instead).
constexpr u8 kOffsetRegister[CADCChannel::kADCs] = {0,  0,  0,  0,  65, 66, 0, 67,
                                                    68, 69, 70, 71, 72, 0,  0, 0};

bool HasOffset(int adc) { return adc == 0 || kOffsetRegister[adc] != 0; }

// Apart from kNone, a source may have at most one bit set: s & (s - 1) drops the lowest set bit,
// so 4 & 3 = 0 passes and 6 & 5 = 4 is refused. Negative values leave earlier, which also keeps s
// - 1 from overflowing.
bool ValidSource(i32 s) {
  if (s == src::kNone) return true;
  if (s == src::kNotASource) return false;
  if (s < 0 || s > src::kDissipation) return false;
  if ((s & (s - 1)) != 0) return false;
  return true;
}

}  // namespace

CADCChannel::CADCChannel() { Init(); }

void CADCChannel::Init() {
  // Must be set before any source, because SetSrc checks the channel number against it.
  nChannels = kChannels;
  SetAllSrc(src::kNoSignal, 0);
  // The cast selects the u8 overload; a plain 0 would fit the u8 and u16 versions equally well and
  // not compile.
  SetSrcBW(1, static_cast<u8>(0), 0);
  for (ADCSetting& a : adc) a = ADCSetting{1, 50000.0, 0, 0};
  adc[0].autoset = 1;
  ApplyAll();
}

// Bad input is reported and replaced, not refused: a bad channel becomes 0 and a bad source
// becomes topography. Both limits are checked because nChannels is a plain public member, while
// kChannels is the real size of the array.
void CADCChannel::SetSrc(i32 src, i32 channel) {
  if (channel < 0 || channel >= nChannels || channel >= kChannels) {
    ReportError(kInternalError, "CADCChannel::SetSrc %d %d", channel, src);
    channel = 0;
  }
  if (ValidSource(src)) {
    source[channel] = src;
  } else {
    ReportError(kInternalError, "CADCChannel::SetSrc1 %d %d", channel, src);
    source[channel] = src::kTopography;
  }
}

i32 CADCChannel::GetSrc(i32 channel) const {
  if (channel < 0 || channel >= kChannels) {
    ReportError(kInternalError, "CADCChannel::GetSrc %d", channel);
    return 0;
  }
  return source[channel];
}

void CADCChannel::SetAllSrc(i32 src, u8 bw) {
  for (i32 ch = 0; ch < kChannels; ++ch) SetSrcBW(src, bw, ch);
}

void CADCChannel::SetSrcBW(i32 src, u8 bw, i32 channel) {
  SetSrc(src, channel);
  SetBW(bw, channel);
}

void CADCChannel::SetSrcBW(i32 src, u16 bw, i32 channel) {
  // Tested against zero before narrowing, since a plain cast would turn a flag such as 256 into 0.
  SetSrcBW(src, static_cast<u8>(bw ? 1 : 0), channel);
}

void CADCChannel::GetSrcBW(i32* src, u8* bw, i32 channel) const {
  if (src) *src = GetSrc(channel);
  if (bw) *bw = GetBW(channel);
}

void CADCChannel::GetSrcBW(i32* src, u16* bw, i32 channel) const {
  if (src) *src = GetSrc(channel);
  if (bw) *bw = GetBW(channel);
}

void CADCChannel::SetBW(u8 bw, i32 channel) {
  if (channel < 0 || channel >= kChannels) {
    ReportError(kInternalError, "CADCChannel::SetBW %d %d", channel, bw);
    return;
  }
  bandwidth[channel] = bw;
}

u8 CADCChannel::GetBW(i32 channel) const {
  if (channel < 0 || channel >= kChannels) {
    ReportError(kInternalError, "CADCChannel::GetBW %d", channel);
    return 0;
  }
  return bandwidth[channel];
}

// Stores the record of ADC n and writes what its hardware supports. An ADC number out of range is
// reported and changes nothing. The gain reaches a register for ADC 0 only; for the other ADCs it
// is just kept in the record.
void CADCChannel::SetADCSetting(u32 gain, f64 filter, i32 offset, u8 autoset, i32 n) {
  if (n < 0 || n >= kADCs) {
    ReportError(kInternalError, "SetADCSetting gain %d filter %f ofs %d autoset %d", gain, filter,
                offset, autoset);
    return;
  }
  const u8 filter_code = Filter2Reg(filter, n);
  const u8 offset_byte = Offset2Reg(offset);
  // The limit also protects the D/A arithmetic below: 10000 * 65535 still fits an i32, while an
  // unlimited offset could overflow. Offset2Reg takes the raw value and limits its own result.
  const i32 clamped = offset < -10000 ? -10000 : offset > 10000 ? 10000 : offset;
  ADCSetting& a = adc[n];
  a = ADCSetting{gain, filter, clamped, autoset};

  const FilterField& f = kFilterField[n];
  if (f.mask) SetRegisterBits(f.reg, f.mask, static_cast<u8>(filter_code << f.shift));
  if (n == 0) {
    if (ControllerOpen.load()) {
      // Maps -10000..10000 mV to the codes 1..65535 around the midpoint: 0 gives 32768, 10000
      // gives 32768 + 32767 = 65535 and -10000 gives 32768 - 32767 = 1.
      const i32 code = 32768 + (clamped * 65535 / 2) / 10000;
      AL_DAC_VALUE(kDacOffsetChannel, &code);
    }
    u8 field;
    // Gains 1 to 8 share field value 0, so the register does not tell them apart; only the stored
    // record does. Gain 32 gives 2 << 4 = 0x20 within the mask 0x30. An unlisted gain is reported
    // and written as 0.
    switch (gain) {
      case 1:
      case 2:
      case 4:
      case 8: field = 0; break;
      case 16: field = 1; break;
      case 32: field = 2; break;
      default: ReportError(kInternalError, "CADCChannel::SetADCSetting zg=%d", gain); field = 0;
    }
    SetRegisterBits(58, 0x30, static_cast<u8>(field << 4));
  } else if (kOffsetRegister[n]) {
    stm_setreg8_and_store(kOffsetRegister[n], offset_byte);
  }

  // Cleared after the record was stored, so that the getters return 0 for a filter or offset this
  // ADC does not have, whatever the caller passed.
  if (!f.mask) a.filter = 0.0;
  if (!HasOffset(n)) a.offset = 0;
}

// Null pointers are skipped, which lets the single-value getters share this method. Unlike the
// setter, a bad ADC number is reported and then answered with the record of the ADC that carries
// source 1.
void CADCChannel::GetADCSeting(u32* gain, f64* filter, i32* offset, u8* autoset, i32 n) const {
  if (n < 0 || n >= kADCs) {
    ReportError(kInternalError, "CADCChannel::GetADCSeting %d", n);
    n = Source2Channel(1);
  }
  const ADCSetting& a = adc[n];
  if (gain) *gain = a.gain;
  if (filter) *filter = a.filter;
  if (offset) *offset = a.offset;
  if (autoset) *autoset = a.autoset;
}

void CADCChannel::SetADCSettingForward(u32 gain, f64 filter, i32 offset, u8 autoset, i32 n) {
  SetADCSetting(gain, filter, offset, autoset, n);
}

void CADCChannel::GetADCSettingBySource(u32* gain, f64* filter, i32* offset, u8* autoset,
                                        i32 src) const {
  GetADCSeting(gain, filter, offset, autoset, Source2Channel(src));
}

void CADCChannel::GetADCSettingRecord(ADCSetting* out, i32 src) const {
  if (!out) return;
  ADCSetting a{};
  GetADCSettingBySource(&a.gain, &a.filter, &a.offset, &a.autoset, src);
  *out = a;
}

void CADCChannel::SetADCSettingBySource(u32 gain, f64 filter, i32 offset, u8 autoset, i32 src) {
  SetADCSetting(gain, filter, offset, autoset, Source2Channel(src));
}

u32 CADCChannel::GetGain(i32 src) const {
  u32 g = 0;
  GetADCSettingBySource(&g, nullptr, nullptr, nullptr, src);
  return g;
}
i32 CADCChannel::GetOffset(i32 src) const {
  i32 o = 0;
  GetADCSettingBySource(nullptr, nullptr, &o, nullptr, src);
  return o;
}
f64 CADCChannel::GetFilter(i32 src) const {
  f64 f = 0.0;
  GetADCSettingBySource(nullptr, &f, nullptr, nullptr, src);
  return f;
}
u8 CADCChannel::GetAutoset(i32 src) const {
  u8 a = 0;
  GetADCSettingBySource(nullptr, nullptr, nullptr, &a, src);
  return a;
}
void CADCChannel::GetGainOffset(u32* gain, i32* offset, i32 src) const {
  GetADCSettingBySource(gain, nullptr, offset, nullptr, src);
}

// As in the setters below, the untouched values are read and written back, so the filter and
// offset hardware of the ADC is written again too. The change belongs to the ADC, not the source:
// kForce and kForce2 both map to ADC 4 and so share one gain.
void CADCChannel::SetGain(u32 gain, i32 src) {
  ADCSetting a{};
  GetADCSettingRecord(&a, src);
  SetADCSettingBySource(gain, a.filter, a.offset, a.autoset, src);
}
void CADCChannel::SetOffset(i32 offset, i32 src) {
  ADCSetting a{};
  GetADCSettingRecord(&a, src);
  SetADCSettingBySource(a.gain, a.filter, offset, a.autoset, src);
}
void CADCChannel::SetFilter(f64 filter, i32 src) {
  ADCSetting a{};
  GetADCSettingRecord(&a, src);
  SetADCSettingBySource(a.gain, filter, a.offset, a.autoset, src);
}
void CADCChannel::SetAutoset(u8 autoset, i32 src) {
  ADCSetting a{};
  GetADCSettingRecord(&a, src);
  SetADCSettingBySource(a.gain, a.filter, a.offset, autoset, src);
}
// Sets both values in one pass; SetGain followed by SetOffset would write the hardware twice, with
// the old offset in between.
void CADCChannel::SetGainOffset(u32 gain, i32 offset, i32 src) {
  ADCSetting a{};
  GetADCSettingRecord(&a, src);
  SetADCSettingBySource(gain, a.filter, offset, a.autoset, src);
}
void CADCChannel::SetGainOffsetAutoset(u32 gain, i32 offset, u8 autoset, i32 src) {
  ADCSetting a{};
  GetADCSettingRecord(&a, src);
  SetADCSettingBySource(gain, a.filter, offset, autoset, src);
}

i32 CADCChannel::Source2Channel(i32 source) {
  i32 n;
  switch (source) {
    case src::kNone:
    case src::kTopography: n = 0; break;
    case src::kBiasVoltage:
    case src::kPreScan: n = 1; break;
    case src::kLinearCurrent: n = 2; break;
    case src::kLogCurrent: n = 3; break;
    case src::kForce:
    case src::kAdc4Extra:
    case src::kForce2: n = 4; break;
    case src::kFriction:
    case src::kAdc5Extra: n = 5; break;
    case src::kAdc6: n = 6; break;
    case src::kAmplitude: n = 7; break;
    case src::kFrequency: n = 8; break;
    // Phase shares ADC 9 with dissipation, except on a second-generation unit, where it shares ADC
    // 8 with frequency.
    case src::kPhase: n = SecondGenerationKolt() ? 8 : 9; break;
    case src::kAux1: n = 10; break;
    case src::kAux2: n = 11; break;
    case src::kAux3: n = 12; break;
    case src::kAdc13: n = 13; break;
    case src::kAdc14: n = 14; break;
    case src::kAdc15: n = 15; break;
    case src::kDissipation: n = 9; break;
    default: ReportError(kInternalError, "CADCChannel::Source2Channel  s=%d", source); n = 0;
  }
  // These two boards fold the number onto four inputs, so several sources can meet on one:
  // amplitude, 7, becomes 3 on a DT2827 and 3 * 2 = 6 on a DT2821.
  if (DAQBoard.type == kDT2827) return n & 3;
  if (DAQBoard.type == kDT2821) return (n & 3) * 2;
  return n;
}

void CADCChannel::ApplyAll() {
  if (!ControllerOpen.load()) return;
  for (i32 n = 0; n < kADCs; ++n) {
    const ADCSetting a = adc[n];
    SetADCSetting(a.gain, a.filter, a.offset, a.autoset, n);
  }
}

// Answers by source, not by ADC: kForce and kForce2 share ADC 4 but get different answers. An
// unknown source is reported and gets false.
bool CADCChannel::CanSetOffset(i32 source) {
  switch (source) {
    case src::kTopography:
    case src::kLinearCurrent:
    case src::kLogCurrent:
    case src::kForce:
    case src::kFriction:
    case src::kAmplitude:
    case src::kFrequency:
    case src::kPhase:
    case src::kDissipation: return true;
    case src::kNone:
    case src::kBiasVoltage:
    case src::kAdc6:
    case src::kAux1:
    case src::kAux2:
    case src::kAux3:
    case src::kAdc13:
    case src::kAdc14:
    case src::kAdc15:
    case src::kAdc4Extra:
    case src::kForce2:
    case src::kPreScan:
    case src::kAdc5Extra:
    case src::kNoSignal: return false;
    default: ReportError(kInternalError, "CanSetOffset s=%d", source); return false;
  }
}

bool CADCChannel::CanSetOffsetCh(i32 n) {
  switch (n) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9: return true;
    case 1:
    case 6:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: return false;
    default: ReportError(kInternalError, "CanSetOffset ch=%d", n); return false;
  }
}

// Returns the index of the frequency in the step list as the register code, so the order of each
// list is fixed by the hardware field. An ADC without a filter gets 0 with no report, which lets
// the stored 0.0 pass when another value of that ADC is set.
u8 CADCChannel::Filter2Reg(f64 frequency, i32 n) {
  if (!CanSetOffsetCh(n)) return 0;
  // Rounded by adding 0.5 and truncating; a value beyond i32 (stored bytes
  // can hold anything) counts as no listed frequency.
  const f64 r = frequency + 0.5;
  // The range test comes before the cast because converting an out-of-range double is undefined;
  // NaN fails both comparisons and also gives -1. A value of 49999.6 becomes 50000 and matches.
  const i32 f = r > -2147483648.0 && r < 2147483647.0 ? static_cast<i32>(r) : -1;
  if (n == 0) {
    static constexpr i32 kSteps[8] = {10, 50, 100, 500, 1000, 5000, 10000, 50000};
    for (u8 c = 0; c < 8; ++c)
      if (kSteps[c] == f) return c;
    ReportError(kInternalError, "Filter2Reg f=%d ch=%d", f, n);
    // The fallback code 3 stands for 500 Hz in this list; for the other ADCs, code 1 below stands
    // for 100 Hz.
    return 3;
  }
  static constexpr i32 kSteps[4] = {10, 100, 1000, 50000};
  for (u8 c = 0; c < 4; ++c)
    if (kSteps[c] == f) return c;
  ReportError(kInternalError, "Filter2Reg1 f=%d ch=%d", f, n);
  return 1;
}

// The byte runs against the voltage: 0 mV gives 255 - 128 = 127, 10000 mV gives 255 - 255 = 0 and
// -10000 mV gives 255 - 1 = 254. The 64-bit product cannot overflow for any i32, and the limits
// hold larger offsets at the end codes.
u8 CADCChannel::Offset2Reg(i32 offset_mv) {
  i64 v = static_cast<i64>(offset_mv) * 127 / 10000 + 128;
  v = v < 0 ? 0 : v > 255 ? 255 : v;
  return static_cast<u8>(255 - v);
}

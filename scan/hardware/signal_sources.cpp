#include "scan/hardware/signal_sources.h"

#include "base/acquisition_modes.h"
#include "base/errors.h"
#include "base/strings.h"
#include "base/timers.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_mode.h"

namespace {

constexpr u8 kRegOutSrc = 60;

constexpr i32 kSrcCurrent = 1, kSrcRMS = 128, kSrcFMD = 256, kSrcPhase = 512;

// Output-source code of a source bit, -1 when unlisted.
i32 OutputCode(i32 s) {
  if (s == 512) return SecondGenerationKolt() ? 8 : 9;
  if (s == 0x400000) return 9;
  for (i32 bit = 0; bit <= 15; ++bit)
    if (s == 1 << bit) return bit;
  return -1;
}

bool Offline() { return AllInternalFlag.load() != 0; }

// The physical value of an indicator source at gain 1 and offset 0: the
// tunnel-current reading stays in volts.
f64 IndicatorValue(i32 source, i32 code) {
  const u32 c = static_cast<u32>(code);
  return source == kSrcCurrent ? ADC2Volts(c, 1, 0) : ADC2real(c, source, 1, 0, 1);
}

// The board steps of one reading: the ADC serving the source at gain 1 and
// offset 0, two reads (the second counts), the ADC restored. False when the
// A/D could not be had.
bool ReadSource(i32 source, f64* value) {
  u32 gain = 1;
  i32 offset = 0;
  ADCChannels.GetGainOffset(&gain, &offset, source);
  ADCChannels.SetGainOffset(1, 0, source);
  const u16 channel = static_cast<u16>(CADCChannel::Source2Channel(source));
  Delay_us(500);
  i32 code = 0;
  ReadADCValue(channel, 1, &code);
  const bool read = ReadADCValue(channel, 1, &code) == 0;
  if (read) *value = IndicatorValue(source, code);
  ADCChannels.SetGainOffset(gain, offset, source);
  return read;
}

// Step 1 of every reading: the state tests; `board` adds the scan and
// oscilloscope tests, `lmc` the LMC test.
bool MayRead(bool board, bool lmc) {
  const i32 state = ScanMode.load();
  if (state == kScanAllPoints || state == kScanNoise || state == kScanNoiseAborting) return false;
  if (board && (stm_isScanning() || LinkedOscilloscopeAcquiring())) return false;
  if (lmc && LinkedLMCMappingExists()) return false;
  return true;
}

template <typename T>
i16 ReadIndicator(T* out, i32 source, f64 offline_value, int passes) {
  if (!out) return 0;
  const bool current = source == kSrcCurrent;
  if (Offline()) {
    if (!MayRead(!current, current)) return 0;
    *out = static_cast<T>(offline_value);
    return 1;
  }
  if (!MayRead(true, current)) return 0;
  f64 value = 0.0;
  bool read = false;
  for (int i = 0; i < passes; ++i) read = ReadSource(source, &value);
  if (!read) return 0;
  *out = static_cast<T>(value);
  return 1;
}

}  // namespace

void stm_setOutputSource(i32 source) {
  i32 code = OutputCode(source);
  if (code < 0) {
    ReportError(kInternalError, "stm_getOutputSource %d", source);
    code = 0;
  }
  SetRegisterBits(kRegOutSrc, 0x0F, static_cast<u8>(code));
}

i32 stm_getOutputSource() {
  const i32 code = RegisterBits(kRegOutSrc, 0x0F);
  if (code == 8) {
    if (SecondGenerationKolt()) return KOLTParam.IsFMMode() ? 256 : 512;
    return 256;
  }
  if (code == 9) return SecondGenerationKolt() ? 0x400000 : 512;
  return 1 << code;  // every other code 0..15 names its bit
}

void stm_setOutSrcBit7(u8 on) { SetRegisterBit(kRegOutSrc, 7, on != 0); }

i32 DataSource2Index(i32 source) {
  switch (source) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 8;
    case 32: return 10;
    case 128: return 18;
    case 256: return 19;
    case 512: return 11;
    case 1024: return 4;
    case 2048: return 5;
    case 4096: return 6;
    case 0x20000: return 9;
    case 0x40000: return 17;
    case 0x400000: return 21;
    default: return 4;
  }
}

i32 GetDataSource(i32 source, i32 mode) {
  switch (source) {
    case 512: return mode == acq::kMfm || mode == acq::kMfmLiftLine ? 12 : 11;
    case 1024:
      switch (mode) {
        case acq::kVeAfm: return 13;
        case acq::kSkpm: return 16;
        case acq::kScfm: return 20;
        case acq::kLmFfm: return 15;
        default: return 4;
      }
    case 2048: return mode == acq::kVeAfm ? 14 : 5;
    case 1:
    case 4:
    case 8:
    case 16:
    case 32:
    case 128:
    case 256:
    case 4096:
    case 0x20000:
    case 0x40000:
    case 0x400000: return DataSource2Index(source);
    default: ReportError(kInternalError, "GetDataSource %d", source); return 1;
  }
}

void SetSourceUnitStr(char* buffer, i32 source, i16 length) {
  if (!buffer) return;
  const char* unit;
  switch (source) {
    case 0: unit = ""; break;
    case 1: unit = "nm"; break;
    case 4:
    case 8: unit = "nA"; break;
    case 512: unit = "deg"; break;
    case 2:
    case 16:
    case 32:
    case 64:
    case 128:
    case 256:
    case 1024:
    case 2048:
    case 4096:
    case 8192:
    case 16384:
    case 32768:
    case 0x10000:
    case 0x20000:
    case 0x40000:
    case 0x100000:
    case 0x400000: unit = "V"; break;
    default: ReportError(kInternalError, "SetSourceUnitStr source=%d", source); unit = "";
  }
  strncpy0(buffer, unit, length);
}

i16 stm_readCurrentIndicator(f64* volts) {
  const f64 offline = stm_getHold() ? 10.0 : LinkedApproached() ? 0.0 : -10.0;
  return ReadIndicator(volts, kSrcCurrent, offline, 1);
}

i16 stm_readPhaseIndicator(f32* degrees) { return ReadIndicator(degrees, kSrcPhase, -90.0, 2); }
i16 stm_readFMDIndicator(f32* volts) { return ReadIndicator(volts, kSrcFMD, -5.0, 1); }
i16 stm_readRMSIndicator(f32* volts) { return ReadIndicator(volts, kSrcRMS, -5.0, 1); }

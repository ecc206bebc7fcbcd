#include "scan/hardware/signal_sources.h"

#include "base/acquisition_modes.h"
#include "base/data_sources.h"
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

// The indicator sources; the tunnel current is read on the feedback's
// converter, the one of source 1.
constexpr i32 kSrcCurrent = src::kTopography;
constexpr i32 kSrcRMS = src::kAmplitude;
constexpr i32 kSrcFMD = src::kFrequency;
constexpr i32 kSrcPhase = src::kPhase;

// Output-source code of a source bit, -1 when unlisted.
i32 OutputCode(i32 s) {
  if (s == src::kPhase) return SecondGenerationKolt() ? 8 : 9;
  if (s == src::kDissipation) return 9;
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
    const bool phase = SecondGenerationKolt() && !KOLTParam.IsFMMode();
    return phase ? src::kPhase : src::kFrequency;
  }
  if (code == 9) return SecondGenerationKolt() ? src::kDissipation : src::kPhase;
  return 1 << code;  // every other code 0..15 names its bit
}

void stm_setOutSrcBit7(u8 on) { SetRegisterBit(kRegOutSrc, 7, on != 0); }

i32 DataSource2Index(i32 source) {
  const DataSourceRow* row = FindDataSource(source);
  return row && row->acqIndex != 0 ? row->acqIndex : srcid::kAux1;
}

i32 GetDataSource(i32 source, i32 mode) {
  switch (source) {
    case src::kPhase: return acq::IsMfmMode(mode) ? srcid::kMagnetic : srcid::kPhase;
    case src::kAux1:
      switch (mode) {
        case acq::kVeAfm: return srcid::kElasticity;
        case acq::kSkpm: return srcid::kSurfacePotential;
        case acq::kScfm: return srcid::kCapacitanceForce;
        case acq::kLmFfm: return srcid::kFfmFriction;
        default: return srcid::kAux1;
      }
    case src::kAux2: return mode == acq::kVeAfm ? srcid::kViscosity : srcid::kAux2;
    default: break;
  }
  const DataSourceRow* row = FindDataSource(source);
  if (row && row->acqIndex != 0) return row->acqIndex;
  ReportError(kInternalError, "GetDataSource %d", source);
  return srcid::kTopography;
}

void SetSourceUnitStr(char* buffer, i32 source, i16 length) {
  if (!buffer) return;
  const DataSourceRow* row = FindDataSource(source);
  const char* unit = row ? row->unit : nullptr;
  if (!unit) {
    ReportError(kInternalError, "SetSourceUnitStr source=%d", source);
    unit = "";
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

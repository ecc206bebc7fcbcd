/*
 * Forwards the host's oscilloscope commands to the engine and exchanges the settings record with
 * it. Each command export traces its name and returns the engine's answer. The settings live in
 * the shared OscilParam: the set export stores the host's record after limiting the offsets, and
 * the get export first brings sources, sensitivities and time base in line with what is available,
 * then copies the whole record out. A setting that is not available is therefore corrected on the
 * next read, not when it is stored.
 */
#include "scan/hardware/stored_blocks.h"
#include "vorlan/scanlib_oscilloscope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/data_sources.h"
#include "base/messages.h"
#include "scan/engine/noise_analysis.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feature_mask.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/signal_sources.h"

namespace {

void TraceExport(const char* name) { ShowMessageOrTrace(2, nullptr, name, "", 0); }

// The time bases the settings offer (codes 1..19) and the largest A/D clock
// they may ask for.
constexpr i32 kOfferedTimeBases = 19;
constexpr f64 kMaxOscilClockHz = 100000.0;

// A source the instrument does not offer becomes its sibling current
// channel when that one is offered, else none.
u32 OfferedSource(u32 source, u32 mask) {
  // Source 0 means none and passes unchanged. Only the linear and logarithmic current channels can
  // stand in for each other.
  if (source == 0 || (source & mask) != 0) return source;
  if (source == src::kLinearCurrent && (mask & src::kLogCurrent)) return src::kLogCurrent;
  if (source == src::kLogCurrent && (mask & src::kLinearCurrent)) return src::kLinearCurrent;
  return 0;
}

// Bit n for every sensitivity code whose units per division lie within the
// physical range the source's A/D can read.
u32 SensitivityMask(u32 source) {
  if (source == 0) return 0;
  const i32 s = static_cast<i32>(source);
  const u32 gain = ADCChannels.GetGain(s);
  const i32 amp = static_cast<i32>(getHAgain());
  const auto low_code = static_cast<u32>(ConvertADCEncoding(DAQBoard.ad_format.low_code));
  const auto high_code = static_cast<u32>(ConvertADCEncoding(DAQBoard.ad_format.high_code));
  // The two ends of the A/D code range are converted with the present gains. They are then ordered
  // with min and max, since the low code need not give the lower physical value.
  const f64 a = ADC2real(low_code, s, static_cast<i32>(gain), 0, amp);
  const f64 b = ADC2real(high_code, s, static_cast<i32>(gain), 0, amp);
  const f64 lo = std::min(a, b), hi = std::max(a, b);
  u32 mask = 0;
  for (u32 code = 1; code <= 25; ++code) {
    const f64 units = ConvertOscilSesitivity(code);
    if (units >= lo && units <= hi) mask |= 1u << code;
  }
  return mask;
}

void UpdateTrace(OscilTraceParam& t) {
  // Once a scan has started the allowed sources are left as they were, and the source is still
  // checked against them.
  if (!ScanStartedFlag) t.allowedSources = GetFeatureMask();
  t.source = OfferedSource(t.source, t.allowedSources);
  SetSourceUnitStr(t.unit, static_cast<i32>(t.source), static_cast<i16>(sizeof t.unit));
  t.validSensitivities = SensitivityMask(t.source);
  // These starting values cover an empty mask: an index in 0..31 is then not below first, so the
  // choice ends at 25.
  u32 first = 0, last = 25;
  for (u32 code = 1; code <= 25; ++code)
    if (t.validSensitivities & (1u << code)) {
      if (first == 0) first = code;
      last = code;
    }
  // The test against 31 comes first because a larger shift would be undefined. With codes 5 to 12
  // valid, an index of 3 becomes 5 and an index of 20 becomes 12.
  if (t.sensitivityIndex > 31 || !(t.validSensitivities & (1u << t.sensitivityIndex)))
    t.sensitivityIndex = t.sensitivityIndex < first ? first : last;
}

}  // namespace

std::int32_t dl_InitOscil(std::uint32_t window) {
  TraceExport("dl_InitOscil");
  return InitOscil(window);
}

std::int16_t dl_StartOscilDA(wint_OscilParamType* param) {
  TraceExport("dl_StartOscilDA");
  return StartOscilDA(param);
}

std::int16_t dl_GetOscilData(std::int16_t* data, wint_OscilParamType* param) {
  TraceExport("dl_GetOscilData");
  return GetOscilData(data, param);
}

std::uint16_t dl_pb_OscilPause(std::uint16_t pause) {
  TraceExport("dl_pb_OscilPause");
  return OscilPause(pause);
}

std::int16_t dl_FinishOscil() {
  TraceExport("dl_FinishOscil");
  return FinishOscil();
}

void dl_GetOscilParam(wint_OscilParamType* param) {
  if (!param) return;
  for (auto& t : OscilParam.trace) UpdateTrace(t);
  // The trace count is taken from the caller's record, so it must be read before the copy at the
  // end overwrites that record.
  const i32 traces = OscilTraceCount(param);
  u32 allowed = 0;
  i32 first = 0;
  // Each time base is judged at the largest point count, so an offered one stays within the clock
  // limit at that size.
  for (i32 code = 1; code <= kOfferedTimeBases; ++code)
    if (GetOscilClockFrequency(code, kOscilMaxPoints, traces) <= kMaxOscilClockHz) {
      allowed |= 1u << code;
      if (first == 0) first = code;
    }
  OscilParam.allowedTimeBases = allowed;
  const i32 tb = OscilParam.timeBaseIndex;
  // A time base that is not allowed falls back to the lowest allowed code; if none is allowed, the
  // stored one stays.
  if (first != 0 && (tb < 1 || tb > 31 || !(allowed & (1u << tb))))
    OscilParam.timeBaseIndex = first;
  OscilParam.fixedWord = 0xFE0000;
  std::memcpy(param, &OscilParam, sizeof OscilParam);
}

void dl_SetOscilParam(wint_OscilParamType* param) {
  if (!param) return;
  for (auto& t : param->trace) {
    f64 offset = t.offset;
    // NaN is handled apart because std::clamp would let it through, all comparisons with it being
    // false. The limited offset is written to the caller's record too, so the host sees the value
    // in use.
    offset = std::isnan(offset) ? 0.0 : std::clamp(offset, -10.0, 10.0);
    t.offset = offset;
  }
  std::memcpy(&OscilParam, param, sizeof OscilParam);
}

void dl_pb_NoiseAnalysis() {
  TraceExport("dl_pb_NoiseAnalysis");
  StartNoiseAnalysis();
}

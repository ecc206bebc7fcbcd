#include "scan/engine/sps_settings.h"

#include <algorithm>
#include <cmath>

#include "base/acquisition_modes.h"
#include "base/error_codes.h"
#include "base/errors.h"
#include "base/message_boxes.h"
#include "base/timers.h"
#include "platform/daq_board.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/message_ring.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/signal_sources.h"
#include "vorlan/scanlib.h"

namespace ol = vorlan::platform;

namespace {

// One curve mode's settings, whichever record layout holds them.
struct CurveSetUp {
  const CClockTable* clock;
  f64 start, end;
  u32 direction;
  i16 gain;  // preamplifier gain (I-V, I-S), Z-volts option (force), sample/hold (friction)
  i32 source;
};

bool CurveSetUpOf(i32 c, CurveSetUp* out) {
  const auto from = [out](const CSPSCurveParam& p) {
    *out = {&p.clock,
            p.rampStart,
            p.rampEnd,
            p.directionIndex,
            static_cast<i16>(p.gainOrFlag),
            static_cast<i32>(p.dataSource)};
  };
  switch (c) {
    case acq::kIVCurve: from(sts_param.iv); return true;
    case acq::kSVCurve: {
      const CSPSSVParam& p = sts_param.sv;
      *out = {&p.clock,         p.rampStart, p.rampEnd,
              p.directionIndex, 0,           static_cast<i32>(p.dataSource)};
      return true;
    }
    case acq::kISCurve: from(sts_param.is); return true;
    case acq::kForceCurve: from(sts_param.fc); return true;
    case acq::kFrictionForceCurve: from(sts_param.ffc); return true;
    default: return false;
  }
}

// Whole millivolts of a value in mV, saturating; a value that is not a
// number gives 0.
i32 TruncMv(f64 mv) {
  return std::isfinite(mv) ? static_cast<i32>(std::clamp(std::trunc(mv), -1e9, 1e9)) : 0;
}

// Automatic direction of a bias ramp: it begins at the end nearer the
// present bias.
u32 AutomaticDirection(f64 start, f64 end) {
  const f64 bias = qvSTM.bias;
  if (std::fabs(end - bias) > std::fabs(start - bias)) return start > end ? 1 : 0;
  return start > end ? 0 : 1;
}

// Bias ramp of I-V and S-V curves (mV); false when the user declined the
// 0 V question of an S-V ramp.
// The analogue generator's ramp between two levels (mV): it runs n + 16
// steps of the amplitude over its offset, downwards from the higher level
// when d is 1, and its last n steps span the two levels.
struct AnalogueRamp {
  f64 amplitude, offset;
};
AnalogueRamp AnalogueRampOf(f64 a, f64 b, u32 d, i32 n) {
  const f64 hi = std::max(a, b), lo = std::min(a, b);
  const f64 first = d == 1 ? hi : lo, other = d == 1 ? lo : hi;
  return {(hi - lo) * (n + 16) / n, (first + other) / 2.0 + (first - other) * 16.0 / n / 2.0};
}

bool BiasRamp(i32 c, const CurveSetUp& s, u32 d, i32 n) {
  const f64 hi = 1000.0 * std::max(s.start, s.end), lo = 1000.0 * std::min(s.start, s.end);
  const f64 first = d == 1 ? hi : lo, other = d == 1 ? lo : hi;
  if (n < 256) {
    const AnalogueRamp ramp = AnalogueRampOf(hi, lo, d, n);
    stm_setBiasScanAmp(static_cast<u32>(c), ramp.amplitude);
    stm_setBiasScanOffset(static_cast<u32>(TruncMv(ramp.offset)));
  } else {
    const f64 lead = (first - other) * 16.0 / n + first;
    stm_setLargeSTSBiasScanValues(static_cast<u32>(c), lead / 1000.0, other / 1000.0, qvSTM.bias,
                                  static_cast<u16>(n));
  }
  if (c == acq::kSVCurve) {
    const bool crosses = (s.start > 0.0 && s.end <= 0.0) || (s.end > 0.0 && s.start <= 0.0);
    if (crosses && !AskOkCancel("Bias scan crosses 0V.  \nContinue ? ", true, false)) return false;
  }
  return true;
}

// The Z ramp of I-S, force and friction-force curves. An analogue ramp's
// Z-scan offset goes to *offset as well.
void ZRamp(i32 c, const CurveSetUp& s, u32 d, i32 n, f64* offset) {
  const auto z = [c, &s](f64 nm) {
    if (c == acq::kFrictionForceCurve) return nm2ZVoltsNonLinear(nm) * 1000.0;
    if (c == acq::kForceCurve && s.gain != 0) return nm2ZVolts(nm) * 1000.0;
    return nm2ZCode(nm) * 1000.0;
  };
  const f64 z1 = z(s.start), z2 = z(s.end);
  const f64 q = c == acq::kISCurve ? 4.0 : 2.0;
  if (n < 256) {
    // The generator's level as the curve's X reads it back: the Z code over
    // q volts for I-S, minus that for the force curves (their X is the
    // travel toward the sample); the ramp is then laid out as the bias
    // ramp is, its Z-scan offset in volts and its amplitude in mV.
    const f64 sign = c == acq::kISCurve ? 1.0 : -1.0;
    const AnalogueRamp ramp = AnalogueRampOf(sign * z1 / q, sign * z2 / q, d, n);
    *offset = ramp.offset / 1000.0;
    stm_setZscan_ofsV(static_cast<u32>(c), *offset);
    stm_setBiasScanAmp(static_cast<u32>(c), ramp.amplitude);
    stm_setBiasScanOffset(static_cast<u32>(TruncMv(qvSTM.bias * 1000.0)));
  } else {
    const bool keep = (d == 0 && z1 <= z2) || (d == 1 && z1 >= z2);
    const f64 first = keep ? z1 : z2, other = keep ? z2 : z1;
    const f64 lead = (first - other) * 16.0 / n + first;
    stm_setLargeSTSBiasScanValues(static_cast<u32>(c), lead / 1000.0, other / 1000.0, 0.0,
                                  static_cast<u16>(n));
  }
}

// A Z ramp from the point table: the generator drives Z through the
// Z-scan offset while the bias moves to the offset's register.
void EnableLargeSTSZRamp(i32 c) {
  i16 misc1 = 0;
  if (c == acq::kForceCurve) {
    misc1 = stm_getMisc1Bit1();
    stm_setMisc1Bit1(0);
  }
  const i16 hold = stm_getMainSampleHold();
  const i16 bias = stm_getbias();
  stm_setMainSampleHold(1);
  stm_setbias_check(0);
  stm_setZscan_ofsV(acq::kSingleSps, 0.0);
  stm_setLSTSEnable(1);
  stm_setOutSrcBit7(1);
  stm_setZscan_ofsV(acq::kSingleSps, bias / 1000.0);
  stm_setbias_check(bias);
  stm_setMainSampleHold(static_cast<u32>(hold));
  if (c == acq::kForceCurve) stm_setMisc1Bit1(misc1);
  LargeSTSCleanup = 1;
}

u16 g_latest[2] = {0, 0};

}  // namespace

i16 InitialiseSPSSettings(i32 mode, i32 n) {
  if (mode == acq::kSpsMapping) sts_param.mappingPoints = static_cast<u32>(std::max(n, 0));
  const i32 c = mode == acq::kSpsMapping ? static_cast<i32>(sts_param.SPSAcqMode) : mode;
  if (mode != acq::kSpsMapping && !acq::IsCurveMode(mode)) {
    ReportError(kInternalError, "InitialiseSPSSettings md=%d", mode);
    return 1;
  }
  CurveSetUp s{};
  if (!CurveSetUpOf(c, &s)) {
    ReportError(kInternalError, "InitialiseSTM %d", c);
    return 1;
  }
  // The settings may come from a file or the host: a curve without points,
  // with more than the point registers count, or with ends that are no
  // numbers cannot be programmed.
  if (n < 1 || n > 0xFFFF || !std::isfinite(s.start) || !std::isfinite(s.end)) {
    ReportError(err::kInvalidDataEntry, "InitialiseSPSSettings %d points %f %f", n, s.start, s.end);
    return 0;
  }
  const u32 failures = ControllerSendFailures.load();

  ScanChannels[0].source = s.source;
  if (c != acq::kFrictionForceCurve) stm_setControlBit2(0);
  if (PreampFlag.load())
    stm_setIGain(c == acq::kIVCurve || c == acq::kISCurve ? s.gain : static_cast<i16>(getHAgain()));
  // Register 52 bit 3 is the fast-settle bit (SPSSettleTime reads it); its
  // setter is active low.
  stm_setSPSBit3(s.clock->option1 != 0 ? 0 : 1);
  switch (c) {
    case acq::kSVCurve: stm_setSPSSampleHold(0); break;
    case acq::kFrictionForceCurve:
      stm_setSPSSampleHold(s.gain != 0 ? 1 : 0);
      ScanWindUpSnapshot.spsBit5Restore = 1;
      break;
    default: stm_setSPSSampleHold(1); break;
  }

  u32 d = s.direction;
  if ((c == acq::kIVCurve || c == acq::kSVCurve) && d == 2) d = AutomaticDirection(s.start, s.end);
  d = d != 0 ? 1 : 0;
  stm_setBiasControlBit4(d);
  f64 z_offset = NAN;
  if (c == acq::kIVCurve || c == acq::kSVCurve) {
    if (!BiasRamp(c, s, d, n)) return 0;
  } else {
    ZRamp(c, s, d, n, &z_offset);
  }

  setbiasno(static_cast<u16>(n));
  setAcqMode(static_cast<u32>(mode));
  // The mode change parks a bias code in the Z-scan offset register, which
  // the analogue Z ramp needs for its centre.
  if (!std::isnan(z_offset)) stm_setZscan_ofsV(static_cast<u32>(c), z_offset);
  if (n >= 256) {
    if (c == acq::kIVCurve || c == acq::kSVCurve)
      stm_setLSTSEnable(1);
    else
      EnableLargeSTSZRamp(c);
    setClock(static_cast<u8>(std::clamp(s.clock->nCurrent, 0, CClockTable::kEntries - 1)), 0);
    ScanWindUpSnapshot.sampleHoldChanged = 1;
  }
  stm_setpixelno(mode);
  if (ControllerSendFailures.load() != failures) {
    // The catalogue error of each word that did not go was reported where
    // it failed; the controller holds a partial set-up that must not run.
    stm_setLSTSEnable(0);
    return 0;
  }
  return 1;
}

void UndoLargeSTSSetUp() {
  if (!LargeSTSCleanup) return;
  LargeSTSCleanup = 0;
  const i16 hold = stm_getMainSampleHold();
  stm_setMainSampleHold(1);
  stm_setOutSrcBit7(0);
  stm_setZscan_ofsV(acq::kSingleSps, 0.0);
  stm_setLSTSEnable(0);
  stm_setbias(stm_getbias());
  stm_setMainSampleHold(static_cast<u32>(hold));
}

namespace {

// The acquisition's board state, taken down on every exit: the subsystem
// stopped, its buffers taken back and freed, single-value mode again.
class SingleAcquisition {
 public:
  ~SingleAcquisition() {
    const ol::OlHandle ad = DAQBoard.ad;
    ol::OlStatus status = ol::olDaAbort(ad);
    if (status == ol::kOlNotRunning) status = 0;
    CheckOLError(540, 0, status);
    CheckOLError(541, 0, ol::olDaFlushBuffers(ad));
    for (ol::OlHandle back = 0; ol::olDaGetBuffer(ad, &back) == 0 && back != 0; back = 0) {
      if (back == buffer) buffer = 0;
      CheckOLError(530, 0, ol::olDmFreeBuffer(back));
    }
    if (buffer) CheckOLError(530, 0, ol::olDmFreeBuffer(buffer));
    ConfigureDAQBoard();
  }
  ol::OlHandle buffer = 0;
  const u16* data = nullptr;
};

bool Failed(i32 site, ol::OlStatus status) { return CheckOLError(site, 0, status) != 0; }

// Moves the driver's messages for the library from the host's queue into the
// message ring, as the host would on its next tick.
void TakeHostMessages() {
  u32 message = 0, wparam = 0, lparam = 0;
  while (ol::PeekHostMessage(ScanHostWindow, 1124, 1135, &message, &wparam, &lparam))
    dl_DTScanMessages(static_cast<i32>(message), static_cast<i32>(wparam),
                      static_cast<i32>(lparam));
}

}  // namespace

i16 DoADC(i16 count, const i16* channels, f64 clock_hz, i16 samples, i16* out) {
  if (count < 1 || samples < 1 || !channels || !out || !(clock_hz > 0.0)) {
    ReportError(kInternalError, "DoADC n=%d s=%d", count, samples);
    return kDoADCError;
  }
  const u32 total = static_cast<u32>(count) * static_cast<u32>(samples);
  if (AllInternalFlag.load()) {
    // Offline every board operation succeeds at once and measures nothing.
    std::fill_n(out, total, static_cast<i16>(0));
    return kDoADCDone;
  }
  const ol::OlHandle ad = DAQBoard.ad;
  SingleAcquisition acq;
  if (Failed(610, OLInitMessageQueue(ad, kTagSingleAcq, 0)) ||
      Failed(609, ol::olDaSetWndHandle(ad, ScanHostWindow, kTagSingleAcq)) ||
      Failed(611, ol::olDaSetDataFlow(ad, ol::kOlContinuous)) ||
      Failed(613, ol::olDaSetWrapMode(ad, ol::kOlWrapNone)) ||
      Failed(614, ol::olDaSetClockFrequency(ad, clock_hz)))
    return kDoADCError;
  if ((DAQBoard.type == kDT2821 || DAQBoard.type == kDT2827) &&
      Failed(615, ol::olDaSetDmaUsage(ad, 1)))
    return kDoADCError;
  for (i16 i = 0; i < count; ++i) {
    if (Failed(616, ol::olDaSetChannelListEntry(ad, static_cast<u32>(i),
                                                static_cast<u32>(channels[i]))) ||
        Failed(618, ol::olDaSetGainListEntry(ad, static_cast<u32>(i), 1.0)))
      return kDoADCError;
  }
  if (Failed(620, ol::olDaSetChannelListSize(ad, static_cast<u32>(count))) ||
      Failed(621, ol::olDaConfig(ad)) ||
      Failed(623, ol::olDmAllocBuffer(0, 0, total, 2, &acq.buffer)))
    return kDoADCError;
  void* data = nullptr;
  if (Failed(624, ol::olDmGetBufferPtr(acq.buffer, &data)) ||
      Failed(625, ol::olDaPutBuffer(ad, acq.buffer)))
    return kDoADCError;
  acq.data = static_cast<const u16*>(data);
  if (Failed(626, ol::olDaStart(ad))) return kDoADCError;

  const f64 expected_ms = static_cast<f64>(total) / clock_hz * 1000.0 + 250.0;
  u32 stamp = 0;
  StartTimer(&stamp);
  bool done = false, error = false;
  while (!done && !error) {
    TakeHostMessages();
    u16 message = 0;
    u32 wparam = 0, lparam = 0;
    if (!OLGetMessage(&message, &wparam, &lparam)) {
      if (ElapsedTime(stamp) > expected_ms) return kDoADCTimedOut;
      Delay_ms(1);
      continue;
    }
    if (lparam != kTagSingleAcq)
      ReportError(kInternalError, "DoADC %x. Expecting %x\n", lparam, kTagSingleAcq);
    switch (message) {
      case ol::kOlMsgBufferDone: {
        ol::OlHandle back = 0;
        if (Failed(627, ol::olDaGetBuffer(ad, &back))) return kDoADCError;
        if (back == acq.buffer && acq.data) {
          g_latest[0] = acq.data[0];
          g_latest[1] = total > 1 ? acq.data[1] : acq.data[0];
          ConvertRawData2ImSigned(reinterpret_cast<u16*>(out), acq.data, total, 1);
          done = true;
        } else {
          ReportError(kInternalError, "DoADC %d %d", static_cast<int>(back),
                      static_cast<int>(acq.buffer));
        }
        if (back) {
          if (back == acq.buffer) acq.buffer = 0;
          if (Failed(530, ol::olDmFreeBuffer(back))) return kDoADCError;
        }
        break;
      }
      case ol::kOlMsgOverrun:
        ReportError(err::DriverStatus(ol::kOlOverrun), "%s", "");
        error = true;
        break;
      case ol::kOlMsgQueueDone: error = true; break;
      default:
        ReportDriverMessage("DoADC", IsDriverErrorMessage(message), message, wparam, lparam);
        error = true;
        break;
    }
  }
  return error ? kDoADCError : kDoADCDone;
}

f32 ADC2realLatest1(i32 source, i32 gain, i32 offset, i32 reference) {
  return ADC2real(static_cast<u32>(ConvertADCEncoding(g_latest[0])), source, gain, offset,
                  reference);
}

f32 ADC2realLatest2(i32 source, i32 gain, i32 offset, i32 reference) {
  return ADC2real(static_cast<u32>(ConvertADCEncoding(g_latest[1])), source, gain, offset,
                  reference);
}

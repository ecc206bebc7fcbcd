/*
 * Turns A/D codes into volts and then into the quantity of a data source, and packs groups of raw
 * samples into 16-bit pixels. ADC2Volts is the common step of the code conversions; heights then
 * go through the Z sensitivity and drive gain of the current calibration, or through the LMC scale
 * when an LMC mode asks for it. The two averagers differ in their target encoding and recode
 * samples when the board delivers another one. TipVelocity builds its scan times from the overscan
 * of the calibration and the live spectroscopy records.
 */
#include "scan/hardware/raw_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "platform/daq_board.h"
#include "scan/hardware/adc_codes.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_offsets.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/spm_condition_record.h"

f64 TipVelocityScanTime = 0.0;

namespace {

i32 (*g_lmc_mode)() = nullptr;

// Z drive gain PV / 10 and the Z sensitivity of the scanner in use.
f64 ZGain() { return CurrentSPMCal().piezoVoltage / 10.0; }
f64 Zs() { return CurrentSPMCal().zSensitivity; }

bool OffsetBinaryBoard() {
  return DAQBoard.ad_format.encoding == vorlan::platform::kOlOffsetBinary;
}
bool TwosComplementBoard() {
  return DAQBoard.ad_format.encoding == vorlan::platform::kOlTwosComplement;
}

// The length check shared by both averagers; false when pa cannot divide.
bool CheckLength(u32 n, i32 pa) {
  if (pa < 1) {
    ReportError(kInternalError, "ConvertRawData2Im n=%d pa=%d", static_cast<int>(n), pa);
    return false;
  }
  // A remainder is reported yet accepted: n = 10 with pa = 4 gives two pixels and leaves the last
  // two samples unread.
  if (n % static_cast<u32>(pa) != 0)
    ReportError(kInternalError, "ConvertRawData2Im n=%d pa=%d", static_cast<int>(n), pa);
  return true;
}

}  // namespace

void SetLMCModeQuery(i32 (*lmc_mode)()) { g_lmc_mode = lmc_mode; }
i32 LMCModeOfObject() { return g_lmc_mode ? g_lmc_mode() : 0; }

i32 ConvertADCEncoding(i32 code) { return OffsetBinaryBoard() ? OffsetBinary2SignedN(code) : code; }

// Worked example: code 1024 with shift 4 becomes 16384, which is 5000 mV; gain 10 and offset 20
// make it 520 mV, so 0.52 is returned. The offset is added after the gain division. Negative codes
// must arrive sign-extended, because offset binary is not undone here.
f32 ADC2Volts(u32 code, i32 gain, i32 offset) {
  // The mask keeps the count within 0 to 31, since shifting a 32-bit value further is undefined in
  // C++.
  const i32 shift = DAQBoard.ad_format.shift & 31;
  const i32 value = static_cast<i32>(code << shift);
  const f64 g = gain == 0 ? 1.0 : gain;
  return static_cast<f32>((value * 10000.0 / 32768.0 / g + offset) / 1000.0);
}

// The reference is the voltage that counts as 100 percent, with 0 taken as 1: 0.5 V against a
// reference of 2 gives 25.
f32 ADC2Percent(u32 code, i32 gain, i32 offset, i32 reference) {
  const f64 r = reference == 0 ? 1.0 : reference;
  return static_cast<f32>(ADC2Volts(code, gain, offset) / r * 100.0);
}

f32 ADC2Height(u32 code, i32 gain, i32 offset) {
  const i32 lmc = LMCModeOfObject();
  // LMC modes other than 8 skip the piezo calibration and ignore the offset; the sign is inverted.
  if (lmc != 0 && lmc != 8) {
    const f64 g = gain == 0 ? 1.0 : gain;
    f64 h = -ADC2Volts(code, 1, 0) * 10000.0 / g;
    // With the extra factors, gains 8, 16 and 32 share one scale: a 1 V code gives -1250 at each
    // of them.
    if (gain == 16)
      h *= 2.0;
    else if (gain == 32)
      h *= 4.0;
    return static_cast<f32>(h);
  }
  return static_cast<f32>(ADC2Volts(code, gain, offset) * Zs() * ZGain());
}

f32 ADC2real(u32 code, i32 source, i32 gain, i32 offset, i32 reference) {
  // The logarithmic case divides by the reference directly, so a zero has to be replaced before
  // the switch.
  if (gain == 0) gain = 1;
  if (reference == 0) reference = 1;
  const f64 v = ADC2Volts(code, gain, offset);
  switch (source) {
    case src::kNone:
    case src::kForce:
    case src::kFriction:
    case src::kAdc6:
    case src::kAmplitude:
    case src::kFrequency:
    case src::kAux1:
    case src::kAux2:
    case src::kForce2:
    case src::kPreScan:
    case src::kDissipation: return static_cast<f32>(v);
    case src::kTopography: return ADC2Height(code, gain, offset);
    case src::kLinearCurrent: return ADC2Percent(code, gain, offset, reference);
    // One decade per 4 V, with 0 V standing for 10: a 4 V signal gives 10 to the power 2, or 100,
    // before the division by the reference.
    case src::kLogCurrent: return static_cast<f32>(std::pow(10.0, v / 4.0 + 1.0) / reference);
    // The second-generation unit has a cosine-shaped output: 0 V is 0 degrees, -5 V is 90 and -10
    // V is 180. Positive voltages count as 0, which keeps the acos argument from exceeding 1. The
    // other unit is linear, with 10 V for 180 degrees.
    case src::kPhase:
      if (SecondGenerationKolt())
        return static_cast<f32>(std::acos(std::min(v, 0.0) / 5.0 + 1.0) * 180.0 / 3.1415926535);
      return static_cast<f32>(v * 180.0 / 10.0);
    case src::kAux3:
      // The Kelvin-probe output of the high-bias range at KFM gain 1 is
      // twenty times the voltage the A/D sees.
      if (stm_getSPMScanMode() == spmscan::kSkpm && stm_getHighBias() && stm_getKFMGain() == 1)
        return static_cast<f32>(v * 20.0);
      return static_cast<f32>(v);
    default: ReportError(kInternalError, "ADC2real %d", source); return 0.0f;
  }
}

f64 ZVolts2nm(f64 volts) { return volts * Zs() * ZGain(); }
// Divides by both calibration factors, so the scanner in use needs a non-zero Z sensitivity and
// piezo voltage.
f64 nm2ZVolts(f64 nm) { return nm / Zs() / ZGain(); }
f64 ZCode2nm(f64 code) { return ZVolts2nm(code * 0.0625); }
f64 nm2ZCode(f64 nm) { return nm2ZVolts(nm) / 0.0625; }
f64 ScaleBySensitivity(f64 value) { return value * Zs(); }

f64 ZVolts2nmNonLinear(f64 volts) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  const f64 a = cal.values[0], b = cal.values[1];
  const f64 x = volts * ZGain();
  const f64 y = x >= 0.0 ? a * x + b * x * x : a * x - b * x * x;
  return y * 1000.0;
}

f64 nm2ZVoltsNonLinear(f64 nm) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  const f64 pv = cal.piezoVoltage;
  if (pv == 0.0) return 0.0;
  f64 vx, vy, fx, fy;
  SolvePiezoCalibration(2.0 * pv, cal.xCoeff, cal.yCoeff, 0.0, nm, &vx, &vy, &fx, &fy);
  // The solver's fy is used as a fraction of the full swing of twice the piezo voltage, with 0.5
  // as the middle; fy = 0.75 comes out as 5 V whatever the piezo voltage.
  return (fy - 0.5) * 2.0 * pv / (pv / 10.0);
}

void SetSPSDisplacementLimits(f64 piezo_voltage) {
  // Both limits must be stored before the clamp reads them. A piezo voltage of 200 and a
  // sensitivity of 2 nm/V give limits of 400 and 25 nm.
  SPSZLimit2 = ScaleBySensitivity(piezo_voltage / 10.0 * 10.0);
  SPSZLimit1 = ScaleBySensitivity(piezo_voltage / 10.0 * 0.625);
  ClampSPSDisplacement();
}

void ClampSPSDisplacement() {
  const auto clamp = [](f64& value, f64 limit) {
    // A negative limit counts as 0, so the result cannot drop below zero.
    value = value > 0.0 ? std::min(value, std::max(limit, 0.0)) : 0.0;  // NaN too
  };
  clamp(sts_param.is.rampStart, SPSZLimit1);
  clamp(sts_param.fc.rampStart, sts_param.fc.gainOrFlag ? SPSZLimit2 : SPSZLimit1);
}

void ConvertRawData2Im(u16* out, const u16* raw, u32 n, i32 pa) {
  if (!out || !raw || !CheckLength(n, pa)) return;
  const u32 pixels = n / static_cast<u32>(pa);
  // Samples that already have the target encoding at full width need no arithmetic. The copy must
  // be memmove because the two buffers may overlap.
  if (pa == 1 && OffsetBinaryBoard() && DAQBoard.ad_format.resolution == 16) {
    if (out != raw) std::memmove(out, raw, pixels * sizeof(u16));
    return;
  }
  const bool convert = !OffsetBinaryBoard();
  for (u32 p = 0; p < pixels; ++p) {
    u32 sum = 0;
    // Group p is read completely before pixel p is written, and p never lies past the start of its
    // group, so averaging in place does not overwrite unread samples. With pa = 4, pixel 2 comes
    // from samples 8 to 11.
    const u16* s = raw + static_cast<std::size_t>(p) * static_cast<u32>(pa);
    for (i32 k = 0; k < pa; ++k)
      sum += convert ? Signed2OffsetBinaryN(static_cast<i16>(s[k])) : s[k];
    // The division rounds down: samples 3 and 4 average to 3. Unconverted samples are at most
    // 65535, so the 32-bit sum holds for pa up to 65537.
    out[p] = static_cast<u16>(sum / static_cast<u32>(pa));
  }
}

u16 ConvertRawSample2Im(u16 raw) {
  u16 out = 0;
  ConvertRawData2Im(&out, &raw, 1, 1);
  return out;
}

void ConvertRawData2ImSigned(u16* out, const u16* raw, u32 n, i32 pa) {
  if (!out || !raw || !CheckLength(n, pa)) return;
  const u32 pixels = n / static_cast<u32>(pa);
  if (pa == 1 && TwosComplementBoard() && DAQBoard.ad_format.resolution == 16) {
    if (out != raw) std::memmove(out, raw, pixels * sizeof(u16));
    return;
  }
  const bool convert = !TwosComplementBoard();
  for (u32 p = 0; p < pixels; ++p) {
    i32 sum = 0;
    const u16* s = raw + static_cast<std::size_t>(p) * static_cast<u32>(pa);
    for (i32 k = 0; k < pa; ++k)
      sum += convert ? OffsetBinary2SignedN(s[k]) : static_cast<i16>(s[k]);
    // Samples -3 and -4 sum to -7 and average to -3, stored as the bit pattern 65533.
    out[p] = static_cast<u16>(sum / pa);
  }
}

f64 BrightnessCode2Value(f64 code) { return 30.0 * code / 4095.0 + 0.33; }

f64 SPSSettleTime() { return RegisterBit(52, 3) ? 0.0001 : 0.0017; }

f64 ZStepPeriod(f64 speed) { return 408.0747252747253 / ZStepFromSpeed(speed); }

namespace {
// The curve record of a spectroscopy curve mode (the F-V curve counts as
// the I-V curve).
struct CurveTiming {
  u32 points;
  const CClockTable* clock;
};
// Hands out a pointer to the live record's clock table, not a copy. On false *out is left as it
// was, so a caller must not use its clock.
bool CurveOfMode(i32 mode, CurveTiming* out) {
  switch (mode) {
    case acq::kIVCurve:
    case acq::kFVCurve: *out = {sts_param.iv.nPoints, &sts_param.iv.clock}; return true;
    case acq::kSVCurve: *out = {sts_param.sv.nPoints, &sts_param.sv.clock}; return true;
    case acq::kISCurve: *out = {sts_param.is.nPoints, &sts_param.is.clock}; return true;
    case acq::kForceCurve: *out = {sts_param.fc.nPoints, &sts_param.fc.clock}; return true;
    case acq::kFrictionForceCurve:
      *out = {sts_param.ffc.nPoints, &sts_param.ffc.clock};
      return true;
    default: return false;
  }
}
// A curve record's fast flag: its clock table's first option byte.
f64 CurveSettle(const CClockTable* clock) { return clock->option1 ? 0.0001 : 0.0017; }
}  // namespace

f64 TipVelocity(i32 mode, f64 period_ms, f64 size, i16 curves, f64* time, i32 points) {
  const f64 t_s = period_ms / 1000.0;
  const wint_SPMCalType& cal = CurrentSPMCal();
  auto image_time = [&](f64 n) {
    // A line costs 2074 samples plus the overscan on both sides. Without overscan, 512 lines at
    // 0.01 ms take 2074 x 512 x 0.00001, about 10.6 s.
    return (2.0 * cal.xOverScan + 2074.0) * (n + 2.0 * cal.yOverScan) * t_s;
  };
  f64 total = 0.0;
  switch (mode) {
    case acq::kLine1024:
    case acq::kImage1024: total = image_time(1024); break;
    case acq::kMirrorImage:
    case acq::kImage512:
    case acq::kLine512:
    case acq::kMirrorImage512:
    case acq::kTwoInputs512: total = image_time(512); break;
    case acq::kImage256:
    case acq::kLine256:
    case acq::kTwoInputs:
    case acq::kFourInputs:
    case acq::kVeAfm:
    case acq::kMfm:
    case acq::kLmFfm:
    case acq::kSkpm:
    case acq::kFfm:
    case acq::kScfm:
    case acq::kMfmLiftLine: total = image_time(256); break;
    case acq::kImage128:
    case acq::kLine128: total = image_time(128); break;
    case acq::kImage64: total = image_time(64); break;
    case acq::kSpsMapping: {
      CurveTiming curve{};
      if (!CurveOfMode(static_cast<i32>(sts_param.SPSAcqMode), &curve)) {
        ReportError(kInternalError, "TipVelocity SPSAcqMode %d",
                    static_cast<int>(sts_param.SPSAcqMode));
        // The lookup left the clock pointer null, and CurveSettle would dereference it, so the
        // friction-force record stands in.
        CurveOfMode(acq::kFrictionForceCurve, &curve);
      }
      // One curve at each of 128 x 128 positions plus the 128-line image: 128 points at the fast
      // settle time take 144 x 0.0001 x 16384, about 236 s, before the image time is added.
      total = (points + 16) * CurveSettle(curve.clock) * 128.0 * 128.0 + image_time(128);
      break;
    }
    case acq::kIVCurve:
    case acq::kFVCurve:
    case acq::kSVCurve:
    case acq::kISCurve:
    case acq::kForceCurve:
    case acq::kFrictionForceCurve: {
      CurveTiming curve{};
      CurveOfMode(mode, &curve);
      // The record's own point count picks the timing, while the argument gives the length. From
      // 256 points on, the curve runs at its clock with 64 extra samples; shorter ones use the
      // settle time with 16 extra, so 100 slow-settling points take 116 x 0.0017, about 0.2 s per
      // curve.
      const bool slow = curve.points >= 256;
      const f64 p = points + (slow ? 64 : 16);
      const f64 t = slow ? curve.clock->GetCurrentClock_s() : CurveSettle(curve.clock);
      total = p * t * curves;
      break;
    }
    case acq::kPrepareForSps:
    case acq::kFrequencySweep:
    case acq::kPhaseShift:
    case acq::kLineTrace:
    case acq::kLmc:
    case acq::kDpat: total = 0.0; break;
    default: ReportError(kInternalError, "Tip Velocity %d", mode); total = 0.0;
  }
  if (time) *time = total;
  TipVelocityScanTime = qvSTM.upDownScan ? 2.0 * total : total;
  // A line counts as 1024 samples in every mode: size 1000 at 0.1 ms gives 1000 / 0.1024, about
  // 9766 per second. A zero period gives 0 instead of a division by zero.
  return t_s == 0.0 ? 0.0 : size / (1024.0 * t_s);
}

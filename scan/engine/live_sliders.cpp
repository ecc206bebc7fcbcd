/*
 * Builds the host's sliders and carries their movements back to the instrument. A Shift function
 * reads the present setting, fills a SliderBlock with range, value, texts and steps, and hands it
 * to the host under a numeric id. The SliderScrollBar functions take that id with the new values,
 * undo the display scaling and call the setters, so a range, unit or id changed on one side must
 * be changed on the other. The sliders' ADC source, the set-point flag and the value replaced by a
 * bias-clean pulse are kept in one static state between calls.
 */
#include "scan/engine/live_sliders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/afm_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/messages.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/amplifier_unit.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/dialogue_kinds.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/lockin/lockin_commands.h"
#include "vorlan/scroll_bars.h"

namespace {

// The limit of the bias outputs in millivolts, before the high-bias factor: 10 V.
constexpr i32 kMaxMv = 10000;
constexpr u16 kLockInModel5110 = 5110;

// One record per slider kind (the host may read it until the next button
// of the same kind).
struct SliderRecords {
  // One record serves both lock-in numbers, since only the id tells them apart. Opening a slider
  // for lock-in 1 therefore overwrites the block filled for lock-in 0.
  SliderBlock filterFreq, offsetCh1, offsetCh2, refPhase, oscFreq, oscLevel;
  SliderBlock angle, current, bias, backBias, biasOffset, adcOffset;
  SliderBlock tilt[2], contrast[2], lift[2], quad[4], picture[4];
};
SliderRecords g_sliders;

// cleanSaved is in millivolts for a bias and in thousandths for a set point; cleanSetPoint tells
// which of the two it holds.
struct SliderState {
  i32 adcSource = src::kTopography;
  bool setPointActive = false;
  i16 clean = 0;         // the bias-clean state
  f64 cleanSaved = 0.0;  // the value the clean pulse replaced
  bool cleanSetPoint = false;
};
SliderState g_state;

bool Is5110() { return LockInModelFlag.load() == kLockInModel5110; }

// The end texts: every format is one of this file's literals, taking one
// int (`whole`) or one double.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void Text(char* field, std::size_t size, const char* format, f64 value, bool whole) {
  // The format must fit `whole`: %d with true, a floating-point format with false. The warning is
  // switched off here, so the compiler does not catch a mismatch, which would be undefined
  // behaviour.
  if (whole)
    std::snprintf(field, size, format, static_cast<int>(value));
  else
    std::snprintf(field, size, format, value);
}
#pragma GCC diagnostic pop

// Fills a block: range, value, label, end texts (formatted with the ends as
// whole numbers when `whole`), steps, flag 1.
void Fill(SliderBlock& b, const char* label, f64 lo, f64 hi, f64 value, const char* format,
          bool whole, f64 small, f64 large) {
  // The whole block is cleared first, so nothing of an earlier slider remains. Callers that want
  // another text or `enabled` value must therefore set it after Fill, as ShiftCurrent and
  // ShiftPicture do.
  std::memset(&b, 0, sizeof b);
  b.minimum = static_cast<f32>(lo);
  b.maximum = static_cast<f32>(hi);
  b.value = static_cast<f32>(value);
  std::snprintf(b.caption, sizeof b.caption, "%s", label);
  Text(b.minimumText, sizeof b.minimumText, format, lo, whole);
  Text(b.maximumText, sizeof b.maximumText, format, hi, whole);
  b.smallStep = static_cast<f32>(small);
  b.largeStep = static_cast<f32>(large);
  b.enabled = 1;
}

// A lock-in number 0 or 1; another is reported with the operation's name.
i16 LockInNumber(const char* name, i16 n) {
  // The number is added to a base id, so a wrong one would address another slider: 100 + 5 is 105,
  // the channel 2 offset of lock-in 1. After the report, lock-in 0 is used.
  if (n == 0 || n == 1) return n;
  ReportError(kInternalError, "%s %d", name, static_cast<int>(n));
  return 0;
}

u16 Id(i32 base, i16 n) { return static_cast<u16>(base + n); }

i32 ClampMv(f64 mv) {
  // Written as a negated comparison so that NaN, which fails every comparison, ends at -10000
  // instead of reaching the cast, where it would be undefined. Fractions are cut towards zero:
  // 12.9 gives 12.
  if (!(mv >= -kMaxMv)) return -kMaxMv;
  return mv > kMaxMv ? kMaxMv : static_cast<i32>(mv);
}

// The Z travel of the current scanner at 10 V of Z signal (nm).
f64 ZTravel() {
  // With a sensitivity of 5 and a piezoVoltage of 150 this gives 10 * 5 * 150 / 10 = 750 nm, the
  // upper end of the lift height slider.
  const wint_SPMCalType& cal = CurrentSPMCal();
  return 10.0 * cal.zSensitivity * cal.piezoVoltage / 10.0;
}

const char* AfmReferenceLabel(i32 mode) {
  switch (mode) {
    case afm::kContact: return "Reference [V] (Force)";
    case afm::kAc: return "Reference [V] (Amplitude)";
    case afm::kNcAfm: return "Reference [V] (FMD)";
    case afm::kPhase: return "Reference [V] (Phase)";
    default: return "Reference/V";
  }
}

// The values are read back from the getters, not taken from the slider, so qvSTM holds what the
// setters kept.
void StoreOffsetsAndSize() {
  qvSTM.xOffset = stm_getXOffset();
  qvSTM.yOffset = stm_getYOffset();
  qvSTM.scanSize = stm_getScanSize();
}

}  // namespace

// With high bias on, the sliders run over +-200 V instead of +-10 V. Only the shown numbers are
// scaled: the stored millivolts stay within +-10000, and SliderScrollBar1 divides by the same
// factor.
f64 HighBiasFactor() { return stm_getHighBias() != 0 ? 20.0 : 1.0; }

void ShiftLockInAmpFilterFreq(i16 n) {
  n = LockInNumber("ShiftLockInAmpFilterFreq", n);
  const f64 lo = 0.0005, hi = 105.0;
  // The small step is a 2000th of the range and the large one a 100th, so both follow when the
  // limits change.
  Fill(g_sliders.filterFreq, "Lock-in-amp Filter Frequency/kHz", lo, hi, lia_getFilterFreq(n, 0),
       "%.3f kHz", false, (hi - lo) / 2000.0, (hi - lo) / 100.0);
  ap_CreateSlider(&g_sliders.filterFreq, Id(100, n));
}

// The offsets are kept as fractions of -1..1; the slider runs in percent.
void ShiftLockInAmpOffsetCh1(i16 n) {
  n = LockInNumber("ShiftLockInAmpOffsetCh1", n);
  Fill(g_sliders.offsetCh1, "Lock-in-amp Channel 1 Offset", -100.0, 100.0,
       lia_getOffsetCh1(n, 0) * 100.0, "%d%%", true, 1.0, 10.0);
  ap_CreateSlider(&g_sliders.offsetCh1, Id(102, n));
}

void ShiftLockInAmpOffsetCh2(i16 n) {
  n = LockInNumber("ShiftLockInAmpOffsetCh2", n);
  Fill(g_sliders.offsetCh2, "Lock-in-amp Channel 2 Offset", -100.0, 100.0,
       lia_getOffsetCh2(n, 0) * 100.0, "%d%%", true, 1.0, 10.0);
  ap_CreateSlider(&g_sliders.offsetCh2, Id(104, n));
}

void ShiftLockInAmpRefPhase(i16 n) {
  n = LockInNumber("ShiftLockInAmpRefPhase", n);
  // Is5110 chooses the limits here and for the oscillator sliders; the setters get the slider's
  // value without another range check in this code.
  Fill(g_sliders.refPhase, "Lock-in-amp Reference Phase", Is5110() ? -179.9 : -180.0, 180.0,
       lia_getRefPhase(n, 0), "%.3f", false, 1.0, 10.0);
  ap_CreateSlider(&g_sliders.refPhase, Id(106, n));
}

void ShiftLockInAmpOscFreq(i16 n) {
  n = LockInNumber("ShiftLockInAmpOscFreq", n);
  Fill(g_sliders.oscFreq, "Lock-in-amp Oscillator Frequency", Is5110() ? 0.0005 : 0.0,
       Is5110() ? 105.0 : 250.0, lia_getOscFreq(n, 0), "%.1f/kHz", false, 0.01, 2.0);
  ap_CreateSlider(&g_sliders.oscFreq, Id(108, n));
}

void ShiftLockInAmpOscLevel(i16 n) {
  n = LockInNumber("ShiftLockInAmpOscLevel", n);
  Fill(g_sliders.oscLevel, "Lock-in-amp Oscillator Amplitude/V", 0.0, Is5110() ? 2.0 : 5.0,
       lia_getOscLevel(n, 0), "%.3f/V", false, 0.025, 0.25);
  ap_CreateSlider(&g_sliders.oscLevel, Id(110, n));
}

void ShiftScanAngle() {
  Fill(g_sliders.angle, "Scan Angle", -180.0, 180.0, stm_getScanAngle(), "%d", true, 1.0, 10.0);
  ap_CreateSlider(&g_sliders.angle, 113);
}

void ShiftCurrent() {
  // The limits depend on stage, AFM mode and amplifier gain, so they are worked out anew each time
  // the slider is opened; a change of gain does not move the ends of an open slider.
  const i32 stage = StageMode.load();
  const i32 afm = stm_getAFMMode();
  const i16 gain = static_cast<i16>(getHAgain());
  const f64 lo = MinFeedbackSetting(stage, afm, gain);
  const f64 hi = MaxFeedbackSetting(stage, afm, gain);
  SliderBlock& b = g_sliders.current;
  if (stage == kStageAFM) {
    Fill(b, AfmReferenceLabel(afm), lo, hi, stm_getCurrent(), "%.4f", false, 0.005, 0.1);
  } else {
    // Any stage other than AFM gets the tunnelling current slider; one that is not STM either is
    // reported first.
    if (stage != kStageSTM) ReportError(kInternalError, "ShiftCurrent stage=%d", stage);
    Fill(b, "Current/nA", lo, hi, stm_getCurrent(), "%.4f", false, (hi - lo) / 2000.0,
         (hi - lo) / 100.0);
    // Replaces the upper end text written by Fill, which has four decimals, by one with a single
    // decimal; the lower end keeps its four.
    Text(b.maximumText, sizeof b.maximumText, "%.1f", hi, false);
  }
  ap_CreateSlider2(&b, 114);
}

void ShiftBias() {
  // The slider shows the bias without the offset. With a bias of 1500 mV, an offset of 500 mV and
  // factor 20 it stands at 20 V; on the way back 20 * 1000 / 20 + 500 gives 1500 mV again.
  const f64 f = HighBiasFactor();
  Fill(g_sliders.bias, "Set Bias/V", -10.0 * f, 10.0 * f,
       (stm_getbias() - stm_getBiasOffset()) / 1000.0 * f, "%d V", true, 0.005 * f, 0.1 * f);
  ap_CreateSlider2(&g_sliders.bias, 115);
}

void ShiftBackBias() {
  const f64 f = HighBiasFactor();
  Fill(g_sliders.backBias, "Set Back Bias/V", -10.0 * f, 10.0 * f,
       (stm_getBackBias() - stm_getBiasOffset()) / 1000.0 * f, "%d V", true, 0.005 * f, 0.1 * f);
  ap_CreateSlider(&g_sliders.backBias, 116);
}

void ShiftBiasOffset() {
  const f64 f = HighBiasFactor();
  Fill(g_sliders.biasOffset, "Set Offset Bias/V", -10.0 * f, 10.0 * f,
       stm_getBiasOffset() / 1000.0 * f, "%d V", true, 0.005 * f, 0.1 * f);
  ap_CreateSlider(&g_sliders.biasOffset, 118);
}

void ShiftADCOffset() {
  // Shows the offset of the source last given to SetSliderADCSource, which must therefore be
  // called before this; until then it is the topography.
  Fill(g_sliders.adcOffset, "Set ADC Offset Bias/V", -10.0, 10.0,
       ADCChannels.GetOffset(g_state.adcSource) / 1000.0, "%d V", true, 0.005, 0.1);
  ap_CreateSlider(&g_sliders.adcOffset, 120);
}

void ShiftTiltXY() {
  Fill(g_sliders.tilt[0], "Tilt X", -20.0, 20.0, stm_getTiltX(), "%.1f", false, 0.078125, 0.8);
  Fill(g_sliders.tilt[1], "Tilt Y", -20.0, 20.0, stm_getTiltY(), "%.1f", false, 0.078125, 0.8);
  ap_CreateSliderPair(&g_sliders.tilt[0], &g_sliders.tilt[1], 203, 1);
}

void ShiftContrastBrightness() {
  Fill(g_sliders.contrast[0], "Brightness", -2048.0, 2047.0, stm_getBrightness(), "%.1f", false,
       5.0, 50.0);
  // The ends go through ZStep2Speed, so the contrast range follows that conversion instead of
  // being fixed here.
  const f64 lo = ZStep2Speed(1), hi = ZStep2Speed(16383);
  Fill(g_sliders.contrast[1], "Contrast", lo, hi, stm_getContrast(), "%.3f", false,
       (hi - lo) / 1000.0, (hi - lo) / 100.0);
  ap_CreateSliderPair(&g_sliders.contrast[0], &g_sliders.contrast[1], 204, 1);
}

void ShiftLift() {
  const f64 height = ZTravel();
  const f64 amp = KOLTParam.GetMaxAmpV();
  Fill(g_sliders.lift[0], "Lift Height[nm]", 0.0, height, stm_getLiftHeight(), "%.1f", false,
       height / 2000.0, height / 100.0);
  Fill(g_sliders.lift[1], "Lift Output Amp[V]", 0.0, amp, stm_getLiftAmp(), "%.1f", false,
       amp / 2000.0, amp / 100.0);
  ap_CreateSliderPair(&g_sliders.lift[0], &g_sliders.lift[1], 206, 0);
}

void ShiftTiltXYQuad() {
  SliderBlock* q = g_sliders.quad;
  Fill(q[0], "Tilt X", -20.0, 20.0, stm_getTiltX(), "%.1f", false, 0.078125, 0.8);
  Fill(q[1], "Tilt Y", -20.0, 20.0, stm_getTiltY(), "%.1f", false, 0.078125, 0.8);
  // The last two places of the quad are not used for tilt: they get a zero range and empty labels,
  // and their end texts are cleared because Fill would print 0.0.
  for (int i = 2; i < 4; ++i) {
    Fill(q[i], "", 0.0, 0.0, 4.0, "%.1f", false, 0.0, 0.0);
    q[i].minimumText[0] = q[i].maximumText[0] = '\0';
  }
  ap_CreateSliderQuad(&q[0], &q[1], &q[2], &q[3], 0.0f, 302);
}

void ShiftPicture() {
  const f64 s = ScanGeometry.maxScanSize;
  const i32 word = ParamDialogue.ActiveDialogue.load();
  // Both offset sliders get 3 in their `enabled` field while a mode dialogue is active, else 1. An
  // active word that is neither a mode dialogue nor 1 is reported, but the sliders still open.
  u16 flag = 1;
  if (IsModeDialogue(word))
    flag = 3;
  else if (word != 1)
    ReportError(kInternalError, "ShiftPicture %d", static_cast<int>(word));
  SliderBlock* p = g_sliders.picture;
  Fill(p[0], "X offset/nm", -s / 2.0, s / 2.0, stm_getXOffset(), "%.0f", false, s / 1000.0,
       s / 100.0);
  Fill(p[1], "Scan Angle", -180.0, 180.0, stm_getScanAngle(), "%d", true, 1.0, 10.0);
  Fill(p[2], "Y offset/nm", -s / 2.0, s / 2.0, stm_getYOffset(), "%.0f", false, s / 1000.0,
       s / 100.0);
  // The fourth place carries the scan size as its value, with a zero range and no end texts; it
  // comes back as x4 of SliderScrollBar5.
  Fill(p[3], "", 0.0, 0.0, stm_getScanSize(), "%.0f", false, s / 1000.0, s / 100.0);
  p[3].minimumText[0] = p[3].maximumText[0] = '\0';
  // Must come after the Fill calls, which set the field to 1.
  p[0].enabled = p[2].enabled = static_cast<i16>(flag);
  ap_CreateOffsetSliders(&p[0], &p[1], &p[2], &p[3], 0, static_cast<f32>(-stm_getScanAngle()), 400);
}

// Id 120 writes to the source set here at the time of the movement, so changing it while that
// slider is open redirects its further movements to the new source.
void SetSliderADCSource(i32 source) { g_state.adcSource = source; }
void SetSetPointSliderActive(bool active) { g_state.setPointActive = active; }
bool SetPointSliderActive() { return g_state.setPointActive; }

i16 SliderScrollBar1(i16 id, i16 flag, f32 v) {
  // The bias sliders work in volts and the setters in millivolts; the branches that need it use m,
  // the others v as it comes.
  const f64 m = v * 1000.0;
  const f64 f = HighBiasFactor();
  switch (id) {
    // The id minus the pair's base is the lock-in number: 101 sets lock-in 1.
    case 100:
    case 101: lia_setFilterFreq(static_cast<i16>(id - 100), v); break;
    case 102:
    case 103: lia_setOffsetCh1(static_cast<i16>(id - 102), 1, v / 100.0); break;
    case 104:
    case 105: lia_setOffsetCh2(static_cast<i16>(id - 104), 1, v / 100.0); break;
    case 106:
    case 107: lia_setRefPhase(static_cast<i16>(id - 106), v); break;
    case 108:
    case 109: lia_setOscFreq(static_cast<i16>(id - 108), v); break;
    case 110:
    case 111: lia_setOscLevel(static_cast<i16>(id - 110), v); break;
    case 113: stm_setScanAngle(v); break;
    case 114:
      stm_setCurrent(v);
      qvSTM.current = v;
      // A movement with a nonzero flag ends the active state of the set-point slider; with flag 0
      // the new value is set and the state stays.
      if (flag != 0) g_state.setPointActive = false;
      break;
    case 115: {
      // Compared before the bias changes, since afterwards the two would differ even if the back
      // bias had been following. With a linked LMC mapping the back bias is set along in any case.
      const bool back_follows = stm_getbias() == stm_getBackBias();
      const i32 mv = ClampMv(m / f + stm_getBiasOffset());
      stm_setbias_check(mv);
      if ((back_follows && AcqMode.load() == 2) || LinkedLMCMappingExists()) SetBackBias(mv);
      break;
    }
    case 116: SetBackBias(ClampMv(m / f + stm_getBiasOffset())); break;
    case 118: {
      // The old offset is read before it is replaced, because the three biases are moved by the
      // difference. An offset going from 100 to 300 mV takes a bias of 1100 to 1300 mV, so the
      // bias slider still stands for 1 V, unless the clamp at +-10000 mV cuts the shift short.
      const i32 old_offset = stm_getBiasOffset();
      const i32 offset = static_cast<i32>(m / f);
      stm_setBiasOffset(offset);
      const i32 change = offset - old_offset;
      stm_setbias_check(ClampMv(static_cast<f64>(stm_getbias()) + change));
      SetBackBias(ClampMv(static_cast<f64>(stm_getBackBias()) + change));
      stm_setBias2(ClampMv(static_cast<f64>(stm_getBias2()) + change));
      break;
    }
    // Id 119 always addresses the topography, whichever source the sliders are set to.
    case 119: ADCChannels.SetOffset(ClampMv(m), src::kTopography); break;
    case 120: ADCChannels.SetOffset(ClampMv(m), g_state.adcSource); break;
    default:
      ReportError(kInternalError, "dl_Horz_Scroll_Bar1_Callback (%d,%d,%f)", static_cast<int>(id),
                  static_cast<int>(flag), static_cast<double>(v));
  }
  return 0;
}

// An unknown id changes nothing and returns 1, whereas SliderScrollBar1 reports it and still
// returns 0.
i16 SliderScrollBar2(i16 id, i16 flag, f32 x1, f32 x2) {
  switch (id) {
    case 203:
      stm_setTiltX(x1);
      stm_setTiltY(x2);
      qvSTM.tiltX = stm_getTiltX();
      qvSTM.tiltY = stm_getTiltY();
      return 0;
    case 204:
      stm_setBrightness(x1);
      stm_setContrast(x2);
      qvSTM.brightness = stm_getBrightness();
      qvSTM.contrast = stm_getContrast();
      return 0;
    case 206:
      stm_setLiftHeight(x1);
      stm_setLiftAmp(x2);
      qvSTM.liftHeight = stm_getLiftHeight();
      return 0;
    default:
      ReportError(kInternalError, "dl_Horz_Scroll_Bar2_Callback (%d,%d,%f,%f)",
                  static_cast<int>(id), static_cast<int>(flag), static_cast<double>(x1),
                  static_cast<double>(x2));
      return 1;
  }
}

// The values come in the opposite order to SliderScrollBar2: here the second one is tilt X or
// brightness and the first one tilt Y or contrast.
i16 SliderScrollBar4(i16 id, i16 flag, f32 x1, f32 x2, f32 x3, f32 x4) {
  switch (id) {
    case 300:
      stm_setfinexy(x2, x1);
      stm_setScanSize(x3);
      StoreOffsetsAndSize();
      return 0;
    case 301:
      stm_setBrightness(x2);
      stm_setContrast(x1);
      qvSTM.brightness = stm_getBrightness();
      qvSTM.contrast = stm_getContrast();
      return 0;
    case 302:
      stm_setTiltX(x2);
      stm_setTiltY(x1);
      qvSTM.tiltX = stm_getTiltX();
      qvSTM.tiltY = stm_getTiltY();
      return 0;
    default:
      ReportError(kInternalError, "dl_Horz_Vert_Scroll_Bar1_Callback (%d,%d,%f,%f,%f,%f)",
                  static_cast<int>(id), static_cast<int>(flag), static_cast<double>(x1),
                  static_cast<double>(x2), static_cast<double>(x3), static_cast<double>(x4));
      return 1;
  }
}

i16 SliderScrollBar5(i16 id, i16 flag, f32 x1, f32 x2, f32 x3, f32 x4, f32 x5) {
  // The values do not follow the order of the blocks in ShiftPicture: x3 is the scan angle and x4
  // the scan size, while x2 is handed on before x1 for the offsets.
  if (id == 400) {
    stm_setfinexy(x2, x1);
    stm_setScanSize(x4);
    stm_setScanAngle(x3);
    StoreOffsetsAndSize();
    qvSTM.scanAngle = stm_getScanAngle();
    return 0;
  }
  ReportError(kInternalError, "dl_Horz2_Vert_Scroll_Bar1_Callback (%d,%d,%f,%f,%f,%f,%f)",
              static_cast<int>(id), static_cast<int>(flag), static_cast<double>(x1),
              static_cast<double>(x2), static_cast<double>(x3), static_cast<double>(x4),
              static_cast<double>(x5));
  return 1;
}

i16 BiasClean(i16 n) {
  if (DebugFlag) TracePrintf("Clean Bias %d\n", static_cast<int>(n));
  const bool set_point = stm_getAFMMode() == static_cast<i16>(afm::kNcAfm);
  // A pulse starts only from the idle state, so a repeated call with n != 0 does not save the
  // clean value as the one to restore.
  if (n != 0 && g_state.clean == 0) {
    g_state.cleanSetPoint = set_point;
    if (set_point) {
      // In this AFM mode the pulse acts on the set point. A set point of 0.5 is saved as 500, and
      // a Bias2 of 2000 mV makes the set point 2.0 until the end of the pulse.
      g_state.cleanSaved = stm_getCurrent() * 1000.0;
      stm_setCurrent(stm_getBias2() / 1000.0);
    } else {
      g_state.cleanSaved = stm_getbias();
      stm_setbias_check(stm_getBias2());
    }
  } else if (n == 0 && g_state.clean != 0) {
    // Decided by the flag stored at the start, not by the present AFM mode, so a change of mode
    // during the pulse still restores the quantity that was replaced.
    if (g_state.cleanSetPoint)
      stm_setCurrent(g_state.cleanSaved / 1000.0);
    else
      stm_setbias_check(static_cast<i32>(g_state.cleanSaved));
  }
  g_state.clean = n;
  return n;
}

bool BiasCleanSavedBias(i32* mv) {
  // *mv is left untouched when this returns false, which is also the case while a pulse acts on
  // the set point.
  if (g_state.clean == 0 || g_state.cleanSetPoint) return false;
  *mv = static_cast<i32>(g_state.cleanSaved);
  return true;
}

// Only the records here are cleared: a running clean pulse loses its saved value without its being
// put back, so BiasClean(0) has to come first. The ADC source returns to the topography.
void ResetLiveSliders() {
  g_sliders = SliderRecords{};
  g_state = SliderState{};
}

// The bias, advanced-bias, feedback and advanced-feedback dialogues.
#include <cmath>

#include "base/errors.h"
#include "base/timers.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/interface_conversions.h"
#include "scan/interface/param_values.h"
#include "scan/interface/voltage_output_mode.h"
#include "vorlan/scanlib_params.h"

namespace {

// Limit in controller millivolts, either side of zero: 10 V at factor 1, 200 V at factor 20.
constexpr i32 kBiasLimitMv = 10000;

// The controller's bias values stand for 20 times as much in high-voltage
// mode.
f64 BiasFactor() { return stm_getHighBias() != 0 ? 20.0 : 1.0; }

// Millivolts of a host's volts at a factor, plus the offset (mV) before or
// after truncation, clamped to the controller's range; NaN keeps `present`.
i32 BiasMv(f64 volts, f64 factor, i32 offset, bool offset_after_truncation, i32 present) {
  if (std::isnan(volts)) return present;
  // At factor 20, 100 V becomes 100 * 1000 / 20 = 5000 mV before the offset.
  const f64 raw = volts * 1000.0 / factor;
  // The order shows when the offset and the value differ in sign: raw -0.5 with offset 3 gives 3
  // if truncated first, but 2 if the offset goes in first.
  const f64 mv = offset_after_truncation ? std::trunc(raw) + offset : std::trunc(raw + offset);
  // The clamp comes after the offset, so 10 V with a 50 mV offset is held at 10000 mV and reads
  // back as 9.95 V.
  return static_cast<i32>(ClampHostValue(mv, -kBiasLimitMv, kBiasLimitMv, present));
}

// The inverse of BiasMv: the offset comes off before scaling, so 5050 mV with offset 50 at factor
// 20 is 100 V.
f64 BiasVolts(i32 mv, i32 offset, f64 factor) { return (mv - offset) / 1000.0 * factor; }

}  // namespace

extern "C" {

i16 dl_GetSPMParam_Bias(wint_SPMParamBiasType* record) {
  TraceParamExport("dl_GetSPMParam_Bias");
  // A null record returns 0, the same as success, so the host cannot tell them apart.
  if (!record) return 0;
  const f64 factor = BiasFactor();
  const i32 offset = stm_getBiasOffset();
  record->bias = BiasVolts(stm_getbias(), offset, factor);
  record->bias2 = BiasVolts(stm_getBias2(), offset, factor);
  record->lowerLimit = static_cast<f32>(-10.0 * factor);
  record->upperLimit = static_cast<f32>(10.0 * factor);
  PutHostText(record->lowerLimitText, sizeof record->lowerLimitText, "%d V",
              static_cast<int>(record->lowerLimit));
  PutHostText(record->upperLimitText, sizeof record->upperLimitText, "%d V",
              static_cast<int>(record->upperLimit));
  // The steps grow with the range: 5 mV and 0.1 V at factor 1, 0.1 V and 2 V at factor 20.
  record->smallStep = static_cast<f32>(0.005 * factor);
  record->largeStep = static_cast<f32>(0.1 * factor);
  return 0;
}

i16 dl_SetSPMParam_Bias(wint_SPMParamBiasType* record) {
  TraceParamExport("dl_SetSPMParam_Bias");
  if (record) {
    const f64 factor = BiasFactor();
    const i32 offset = stm_getBiasOffset();
    // Compared before the bias is set; afterwards the old back bias would be measured against the
    // new bias.
    const bool back_follows = stm_getbias() == stm_getBackBias();
    i32 mv = BiasMv(record->bias, factor, offset, true, stm_getbias());
    stm_setbias_check(mv);
    // The back bias follows in acquisition mode 2 if it equalled the bias until now, and with a
    // linked mapping whatever it was before.
    if ((back_follows && AcqMode.load() == 2) || LinkedLMCMappingExists()) SetBackBias(mv);
    // The host gets back what the controller holds, which can differ from its request through
    // truncation and clamping.
    record->bias = BiasVolts(stm_getbias(), offset, factor);
    mv = BiasMv(record->bias2, factor, offset, false, stm_getBias2());
    stm_setBias2(mv);
    record->bias2 = BiasVolts(stm_getBias2(), offset, factor);
  }
  // The condition is captured even when the record is null.
  CaptureSPMCondition();
  return 0;
}

i16 dl_GetSPMParam_BiasAdv(wint_SPMParamBiasAdvType* record) {
  TraceParamExport("dl_GetSPMParam_BiasAdv");
  if (!record) return 0;
  const f64 factor = BiasFactor();
  const i32 offset = stm_getBiasOffset();
  record->biasOffset = offset / 1000.0 * factor;
  record->backBias = BiasVolts(stm_getBackBias(), offset, factor);
  record->biasSelect = static_cast<u32>(stm_getBiasSelect());
  record->highBias = static_cast<u16>(stm_getHighBias() != 0 ? 1 : 0);
  return 0;
}

i16 dl_SetSPMParam_BiasAdv(wint_SPMParamBiasAdvType* record) {
  TraceParamExport("dl_SetSPMParam_BiasAdv");
  if (record) {
    // Taken before ChangeVoltageOutputMode below, so the volts read from and written to the record
    // are in the scale of the mode at entry, even if this call switches it.
    const f64 factor = BiasFactor();
    const i32 offset = BiasMv(record->biasOffset, factor, 0, true, stm_getBiasOffset());
    stm_setBiasOffset(offset);
    // Uses the offset just set, not the earlier one, so the offset has to be worked out first.
    SetBackBias(BiasMv(record->backBias, factor, offset, false, stm_getBackBias()));
    record->biasOffset = offset / 1000.0 * factor;
    record->backBias = BiasVolts(stm_getBackBias(), offset, factor);
    ChangeVoltageOutputMode(static_cast<i16>(record->highBias != 0 ? 1 : 0));
    // Only 1 and 2 reach the controller. Any other selection is reported, and the record takes the
    // present one instead.
    if (record->biasSelect == 1 || record->biasSelect == 2) {
      stm_setBiasSelect(static_cast<i32>(record->biasSelect));
    } else {
      ReportError(kInternalError, "dl_SetSPMParam_BiasAdv select=%d",
                  static_cast<int>(record->biasSelect));
      record->biasSelect = static_cast<u32>(stm_getBiasSelect());
    }
  }
  CaptureSPMCondition();
  return 0;
}

i16 dl_GetSPMParam_FBack(wint_SPMParamFbackFilterType* record) {
  TraceParamExport("dl_GetSPMParam_FBack");
  if (!record) return 0;
  const i32 stage = StageMode.load();
  const i32 afm = stm_getAFMMode();
  const i16 gain = static_cast<i16>(getHAgain());
  record->filter = static_cast<u16>(FBFilter2Wint(stm_getFBfilter()));
  PutHostText(record->unit, sizeof record->unit, "%s",
              stage == kStageAFM ? "Reference/V" : "Current/nA");
  record->setpoint = stm_getCurrent();
  // Exactly one of the five mode values is expected on an AFM stage. Anything else is reported,
  // but the record is still filled.
  if (stage == kStageAFM && afm != 1 && afm != 2 && afm != 4 && afm != 8 && afm != 16)
    ReportError(kInternalError, "dl_GetSPMParam_FBack %d", afm);
  if (stage != kStageAFM && stage != kStageSTM)
    ReportError(kInternalError, "dl_GetSPMParam_Fback stage=%d", stage);
  const f64 lower = MinFeedbackSetting(stage, afm, gain);
  const f64 upper = MaxFeedbackSetting(stage, afm, gain);
  record->lowerLimit = static_cast<f32>(lower);
  record->upperLimit = static_cast<f32>(upper);
  if (stage == kStageSTM) {
    PutHostText(record->lowerLimitText, sizeof record->lowerLimitText, "%.4fnA", lower);
    PutHostText(record->upperLimitText, sizeof record->upperLimitText, "%.0fnA", upper);
    const f64 current = record->setpoint;
    f32 small = 0.0001f, large = 0.001f;
    // The steps follow the decade of the set-point: 0.25 nA truncates to 2 here and steps by 0.01
    // and 0.1, 0.05 nA is caught by the next test, 0.005 nA by the last, and smaller currents keep
    // the initial steps.
    if (TruncateToInt(current * 10.0) != 0) {
      small = 0.01f, large = 0.1f;
    } else if (TruncateToInt(current * 100.0) != 0) {
      small = 0.001f, large = 0.01f;
    } else if (TruncateToInt(current * 1000.0) != 0) {
      small = 0.0001f, large = 0.01f;
    }
    record->smallStep = small;
    record->largeStep = large;
  } else {
    // An unknown stage also lands here and gets the limits as volts.
    PutHostText(record->lowerLimitText, sizeof record->lowerLimitText, "%.0fV", lower);
    PutHostText(record->upperLimitText, sizeof record->upperLimitText, "%.0fV", upper);
    record->smallStep = 0.005f;
    record->largeStep = 0.1f;
  }
  return 0;
}

i16 dl_SetSPMParam_FBack(wint_SPMParamFbackFilterType* record) {
  TraceParamExport("dl_SetSPMParam_FBack");
  if (record) {
    stm_setFBfile(Wint2FBFilter(record->filter));
    const i32 stage = StageMode.load();
    const i32 afm = stm_getAFMMode();
    const i16 gain = static_cast<i16>(getHAgain());
    // The limits come from the same stage, mode and gain that dl_GetSPMParam_FBack reports, so a
    // host keeping to them is not clamped while those stay the same.
    stm_setCurrent(ClampHostValue(record->setpoint, MinFeedbackSetting(stage, afm, gain),
                                  MaxFeedbackSetting(stage, afm, gain), stm_getCurrent()));
    record->filter = static_cast<u16>(FBFilter2Wint(stm_getFBfilter()));
    record->setpoint = stm_getCurrent();
  }
  CaptureSPMCondition();
  return 0;
}

i16 dl_GetSPMParam_FBackAdv(wint_SPMParamFbackFilterAdvType* record) {
  TraceParamExport("dl_GetSPMParam_FBackAdv");
  if (!record) return 0;
  record->stageFlag = static_cast<u16>(stm_getStageFlag());
  // The record's sense is inverted: sampling 1 means sample-hold is off. The setter turns the hold
  // on for any value but 1.
  record->sampling = static_cast<u16>(stm_getMainSampleHold() != 0 ? 0 : 1);
  record->loopGain = static_cast<u16>(getLoopGain());
  record->gainType = Int2PreampGainType(getHAgain());
  record->gainTypes = 7;
  record->externalOffset = stm_getExtOffset() / 1000.0;
  i32 stage = StageMode.load();
  // An unknown stage is reported and shown to the host as AFM; StageMode itself is left alone.
  if (stage != kStageAFM && stage != kStageSTM) {
    ReportError(kInternalError, "dl_GetSPMParam_FbackAdv SPMmode %d", stage);
    stage = kStageAFM;
  }
  record->stageMode = static_cast<u32>(stage);
  return 0;
}

i16 dl_SetSPMParam_FBackAdv(wint_SPMParamFbackFilterAdvType* record) {
  TraceParamExport("dl_SetSPMParam_FBackAdv");
  if (record) {
    stm_setMainSampleHold(record->sampling != 1 ? 1 : 0);
    stm_setLoopGain(record->loopGain);
    const i32 gain = PreampGainType2Int(record->gainType);
    const i32 present = getHAgain();
    // An unchanged gain skips the switch, its set-point moves and the 10 ms wait.
    if (gain != present) {
      const i32 stage = StageMode.load();
      if (stage == kStageAFM) {
        stm_setCurrentAmpGain(static_cast<u16>(gain));
      } else if (stage == kStageSTM) {
        // The set-point stays the same current: the DAC's scale moves with
        // the gain.
        const i16 paused = stm_getHold();
        // Sample-hold and pause are read before the gain switch and put back after it, the pause
        // last, once 10 ms have passed.
        const i16 hold = stm_getMainSampleHold();
        const f64 setpoint = stm_getCurrent();
        // Only a falling gain lowers the set-point first: 2 nA going from gain 10 to 5 is set to 1
        // nA, then back to 2 nA after the switch. Multiplying before dividing keeps this in
        // floating point, as the integer ratio gain / present would be 0.
        if (gain < present) stm_setCurrent(setpoint * gain / present);
        stm_setCurrentAmpGain(static_cast<u16>(gain));
        stm_setCurrent(setpoint);
        stm_setMainSampleHold(static_cast<u32>(hold));
        Delay_ms(10);
        stm_setHold(paused);
      } else {
        ReportError(kInternalError, "dl_SetSPMParam_FBackAdv - SPMStageMode %d", stage);
      }
    }
    // Volts in the record, millivolts in the controller: 1.5 V becomes 1500. Clamping to 10000
    // either way keeps the value within an i16.
    stm_setExtOffset(static_cast<i16>(TruncateToInt(
        ClampHostValue(record->externalOffset * 1000.0, -10000.0, 10000.0, stm_getExtOffset()))));
    stm_setStageFlag(record->stageFlag);
    // Read back because an unknown stage leaves the gain as it was.
    record->gainType = Int2PreampGainType(getHAgain());
    record->externalOffset = stm_getExtOffset() / 1000.0;
  }
  CaptureSPMCondition();
  return 0;
}

}  // extern "C"

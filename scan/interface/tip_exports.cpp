// The tip-approach dialogue's record: the feedback hold, the bias output
// mode and the approach's own settings, kept in the controller state where
// the approach reads them.
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_stage.h"

#include <cmath>

#include "base/errors.h"
#include "base/messages.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/dialogue_kinds.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/param_values.h"
#include "scan/interface/parameter_sets.h"
#include "scan/interface/voltage_output_mode.h"
#include "scan/procedures/tip_approach.h"

namespace {

constexpr i32 kScanDialogue = 1;
// In high-bias mode the controller's bias value stands for 20 times as much at the output.
constexpr f64 kHighBiasFactor = 20.0;

// The dialogues whose tip settings the library knows: the scan dialogue 1,
// the mode dialogues 2, 4, 8 and 32 .. 4096.
bool KnownTipDialogue(i32 d) { return d == 1 || d == 1024 || d == 2048 || IsModeDialogue(d); }

// Reads the mode at the moment of the call, so a caller that switches the mode gets the new factor
// afterwards.
f64 HighBiasFactor() { return stm_getHighBias() ? kHighBiasFactor : 1.0; }

}  // namespace

// Fills the host's record from the controller state; a null record is ignored. An unknown dialogue
// is reported, with no return in this function after the report.
void dl_GetTipParam(wint_TipParamType* r) {
  TraceParamExport("dl_GetTipParam");
  if (!r) return;
  const i32 d = ParamDialogue.ActiveDialogue.load();
  if (!KnownTipDialogue(d)) ReportError(kInternalError, "dl_GetTipParam ActDlg %d", d);
  r->startApproach = 0;
  r->hold = static_cast<u16>(stm_getHold() != 0);
  r->highBias = static_cast<u16>(stm_getHighBias() != 0);
  r->approachKind = d == kScanDialogue ? 1 : 0;
  r->stateWords[0] = r->stateWords[1] = d == kScanDialogue ? 1 : 3;
  const i32 stage = StageMode.load();
  if (stage == kStageAFM)
    PutHostText(r->unit, sizeof r->unit, "%s", "Reference/V");
  else if (stage == kStageSTM)
    PutHostText(r->unit, sizeof r->unit, "%s", "Current/nA");
  else
    ReportError(kInternalError, "dl_GetTipParam %d", stage);
  r->filterCode = static_cast<u16>(FBFilter2Wint(qvSTM.approachFBFilter));
  r->approachWord = qvSTM.approachWord;
  r->setpoint = stm_getApproachCurrent();
  // Controller millivolts become volts at the output: 500 mV reads as 0.5 V in normal mode and as
  // 10 V in high-bias mode.
  r->tipBias = stm_getTipBias() / 1000.0 * HighBiasFactor();
  r->always1 = 1;
  r->step1Speed = static_cast<u32>(stm_getStep1ApproachSpeed());
  r->step2Speed = static_cast<u32>(stm_getStep2ApproachSpeed());
  r->coarseType = static_cast<u16>(stm_getCoarseType());
  r->approachZOffset = qvSTM.approachZOffset;
}

void dl_SetTipParam(wint_TipParamType* r) {
  TraceParamExport("dl_SetTipParam");
  if (!r) return;
  const i32 d = ParamDialogue.ActiveDialogue.load();
  // Outside the scan dialogue, a newly requested hold ends a running scan before the feedback is
  // held, unless a message box is showing.
  if (d != kScanDialogue) {
    if (!KnownTipDialogue(d))
      ReportError(kInternalError, "dl_SetTipParam ActDlg %d", d);
    else if (r->hold != 0 && stm_getHold() == 0 && stm_isScanning() && MessageBoxShown == 0)
      AbortRunningScan();
  }
  // The hold goes first because ChangeVoltageOutputMode reads it and restores that state after its
  // own temporary hold.
  stm_setHold(static_cast<i16>(r->hold != 0));

  // Must come before the tip bias is converted: the user may decline the change, and
  // HighBiasFactor then still gives the factor of the mode in force.
  ChangeVoltageOutputMode(static_cast<i16>(r->highBias));
  qvSTM.approachFBFilter = Wint2FBFilter(r->filterCode);
  qvSTM.approachWord = r->approachWord;
  const f64 present = stm_getApproachCurrent();
  // A setpoint that is not a number is replaced by the present one before the clamp.
  stm_setApproachCurrent(
      stm_clampFeedbackSetting(std::isnan(r->setpoint) ? present : r->setpoint, getHAgain()));
  // The limit of 10 V applies to the controller's value, after the division: 100 V asked for in
  // high-bias mode becomes 5 V and is stored as 5000 mV.
  const f64 bias_v =
      ClampHostValue(r->tipBias / HighBiasFactor(), -10.0, 10.0, stm_getTipBias() / 1000.0);
  stm_setTipBias(TruncateToInt(bias_v * 1000.0));
  stm_setStep1ApproachSpeed(static_cast<i32>(r->step1Speed));
  stm_setStep2ApproachSpeed(static_cast<i32>(r->step2Speed));
  // The coarse type follows the instrument option; the record's coarseType is not read.
  stm_setCoarseType(OptionFlag.SPMType == 1 ? 0 : 1);
  qvSTM.approachKind = static_cast<u32>(r->approachKind);

  // The magnitude keeps the lower limit below the upper one when the calibration holds a negative
  // voltage. The limited offset also goes back into the host's record.
  const f64 piezo = std::fabs(CurrentSPMCal().piezoVoltage);
  r->approachZOffset = ClampHostValue(r->approachZOffset, -piezo, piezo, qvSTM.approachZOffset);
  qvSTM.approachZOffset = r->approachZOffset;

  // The approach starts last, so it finds the settings stored above; the scan dialogue stores them
  // without starting it.
  if (d != kScanDialogue && r->startApproach != 0)
    TipApproach(1, static_cast<i16>(qvSTM.approachKind));
}

double dl_CheckZOffsetValue(double value) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  // With 150 V and 5 nm/V the upper limit is 750 nm; a limit that is not positive leaves 0 as the
  // one accepted value.
  const f64 upper = cal.piezoVoltage / 10.0 * cal.zSensitivity * 10.0;
  return ClampHostValue(value, 0.0, upper > 0.0 ? upper : 0.0, 0.0);
}

// The host tells the library which scan-mode family its dialogues show: the
// library switches parameter set, acquisition mode, channel sources and the
// controller's mode with it.
#include <initializer_list>

#include "base/acquisition_mode_codes.h"
#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/missing_features.h"
#include "platform/kolt_unit.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/param_values.h"
#include "scan/interface/parameter_sets.h"
#include "scan/interface/scan_option_blocks.h"
#include "scan/lockin/lockin_link.h"
#include "scan/procedures/tip_approach.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_params.h"

namespace {

// This number returns at once, before tracing, and leaves the active dialogue unchanged.
constexpr i32 kIgnoredDialogue = 8192;

bool KnownDialogue(i32 d) {
  // An explicit list, because the powers of two have a gap: 16 is not a dialogue.
  for (i32 known : {1, 2, 4, 8, 32, 64, 128, 256, 512, 1024, 2048, 4096})
    if (d == known) return true;
  return false;
}

bool IsStageDialogue(i32 d) { return d == 2 || d == 4 || d == 8 || d == 4096; }
// The range test relies on KnownDialogue having run first; alone it would also accept a number
// such as 100.
bool IsModeDialogue(i32 d) { return d >= 32 && d <= 512; }
bool IsMaintenanceDialogue(i32 d) { return d == 1024 || d == 2048; }

void SetCoarseTypeForDevice() { stm_setCoarseType(OptionFlag.SPMType == 1 ? 0 : 1); }

void DisplayModeZero() {
  stm_setDisplayMode(0);
  // The live record is changed along with the controller, because a later apply of qvSTM would
  // otherwise bring the old display mode back.
  qvSTM.displayMode = 0;
}

// Topography keeps its gain; the other inputs of a plain scan start from
// gain 1 without offset.
void AdcDefaults() {
  ADCChannels.SetGainOffsetAutoset(ADCChannels.GetGain(src::kTopography), 0, 1, src::kTopography);
  for (i32 source : {src::kAmplitude, src::kPhase, src::kForce2, src::kForce, src::kLogCurrent})
    ADCChannels.SetGainOffsetAutoset(1, 0, 0, source);
}

void ClearModeBits() {
  stm_setMisc1Bit0(0);
  stm_setSPSBit4(0);
  stm_setSPSBit5(0);
  stm_setApproachBit7(0);
  stm_setBiasOffset(0);
}

// The mode a stage dialogue scans in, from the present one.
u32 StageDialogueMode(u32 present, i32 d) {
  using namespace acq;
  const i32 m = static_cast<i32>(present);
  switch (m) {
    case kTwoInputs:
    case kFourInputs:
    case kVeAfm:
    case kMfm:
    case kLmFfm:
    case kSkpm:
    case kFfm:
    case kScfm:
    case kMfmLiftLine: return kTwoInputs512;
    // Mapping and curve modes survive only in the dialogues that own them. An I-V curve stays in
    // dialogue 2 but becomes a 512 image in dialogue 4.
    case kSpsMapping: return d == 4 || d == 4096 ? kImage512 : kSpsMapping;
    case kIVCurve: return d == 2 ? kIVCurve : kImage512;
    case kForceCurve: return d == 8 ? kForceCurve : kImage512;
    case kMirrorImage:
    case kImage512:
    case kImage256:
    case kImage128:
    case kLine512:
    case kLine256:
    case kLine128:
    case kSVCurve:
    case kISCurve:
    case kFrictionForceCurve:
    case kMontage128:
    case kMontage256:
    case kImage1024:
    case kImage64: return kImage512;
  }
  // A mode not listed above passes through unchanged.
  return present;
}

void StageSetUp(i32 d) {
  DisplayModeZero();
  const u32 mode = StageDialogueMode(AcqMode.load(), d);
  // Channel 1 is set to topography only when the mode really changes to the 512 image; if that
  // mode is already active, the chosen source is kept.
  if (mode != AcqMode.load()) {
    setAcqMode(mode);
    if (mode == u32(acq::kImage512)) ADCChannels.SetSrc(src::kTopography, 1);
  }
  stm_setSPMScanMode(spmscan::kNormal);
  AdcDefaults();
  ClearModeBits();
  SetCoarseTypeForDevice();
}

// The lock-in scan modes' host acquisition code and AFM mode.
u32 ModeDialogueCode(i32 d) {
  // Besides returning the code this sets the AFM mode, so it must run once per switch and only for
  // a mode dialogue. Dialogue 512 matches no case and takes the code 30 at the end.
  const u16 spm_mode = SPMModeSetting.SPMMode;
  switch (d) {
    case 32:
    case 64:
      stm_setAFMMode(spm_mode == 5 ? 4 : 2);
      if (d == 32) return 2;
      // Dialogue 64 gives 31 only with the extended sub-mode on and lift off; otherwise it gives
      // 3.
      return ExtSubModeFlag.load() != 0 && LiftFlag == 0 ? 31 : 3;
    case 128: stm_setAFMMode(spm_mode == 1 ? 1 : 2); return 0;
    case 256: stm_setAFMMode(1); return 1;
  }
  stm_setAFMMode(1);
  return 30;
}

// The lock-in of a lock-in scan mode; without it the mode scans plain.
void OpenModeLockIn() {
  if (LockInModelFlag.load() == 0) return;
  // A non-zero result keeps the lock-in scan mode. Zero falls through to the normal mode, written
  // to both the controller and the live record so that they agree.
  if (OpenLockInAmp() != 0) return;
  stm_setSPMScanMode(spmscan::kNormal);
  qvSTM.spmScanMode = spmscan::kNormal;
}

void ZeroBiases() {
  stm_setbias_check(0);
  SetBackBias(0);
}

void ForceCurveSettings() {
  sts_param.fc.directionIndex = 1;
  sts_param.fc.curveCount = 1;
  // The ramp is made symmetrical about zero: a start of -10 ends at 10.
  sts_param.fc.rampEnd = -sts_param.fc.rampStart;
  sts_param.fc.dataSource = src::kForce;
}

// Moves the live state's acquisition mode into the dialogue's family.
void MoveIntoFamily(i32 d) {
  using namespace acq;
  u32& mode = qvSTM.acqMode;
  switch (static_cast<i32>(mode)) {
    case kVeAfm:
    case kMfm:
    // Dialogue 1 keeps four inputs for these modes, while a stage dialogue is reduced to two.
    case kLmFfm: mode = d == 1 ? kFourInputs : kTwoInputs; break;
    case kSkpm:
    case kFfm:
    case kScfm:
    case kMfmLiftLine: mode = kTwoInputs; break;
    case kImage1024: mode = kImage512; break;
  }
  // Runs even when no case matched, so the whole live record is written back on each call.
  ApplySPMCondition(&qvSTM);
}

}  // namespace

extern "C" i16 dl_SPMParam_ActiveDialogue(i32 d, u8 flag, i16 full_switch) {
  if (d == kIgnoredDialogue) return 0;
  TraceParamExport("dl_SPMParam_ActiveDialogue");
  if (DebugFlag.load())
    TracePrintf("Active Dialog - current=%d. New=%d\n", ParamDialogue.ActiveDialogue.load(), d);
  if (!KnownDialogue(d)) {
    ReportError(kInternalError, "dl_SPMParam_ActiveDialogue %d", d);
    // An unknown number is reported and then handled as dialogue 1, so the switch still completes.
    d = 1;
  }
  ParamDialogue.ActiveDialogueFlag = flag;
  // -1 means that no dialogue has been active yet. Taking d here makes the first call compare
  // equal below, which skips MoveIntoFamily.
  if (ParamDialogue.ActiveDialogue.load() == -1) ParamDialogue.ActiveDialogue = d;
  if (full_switch != 0) {
    // Scan and approach are stopped before any mode or channel is touched, so neither runs on with
    // half-switched settings.
    AbortRunningScan();
    TipApproach(0, static_cast<i16>(qvSTM.approachKind));
  }

  // Saved here and restored once the modes are set, to carry the scan options across the parameter
  // set switch.
  SaveScanOptionBlock();
  const i32 active = ParamDialogue.ActiveDialogue.load();
  u32 mode_code = 0;
  if (d == 1) {
    (void)SwitchParameterSet(static_cast<u32>(StageMode.load()), static_cast<u32>(stm_getAFMMode()),
                             1);
    if (AcqMode.load() == u32(acq::kMirrorImage512)) setAcqMode(acq::kImage512);
  } else if (d == 2) {
    (void)SwitchParameterSet(kStageSTM, 0, 2);
  } else if (d == 4) {
    (void)SwitchParameterSet(kStageAFM, 2, 4);
  } else if (d == 8) {
    (void)SwitchParameterSet(kStageAFM, 1, 8);
  } else if (d == 4096) {
    (void)SwitchParameterSet(kStageAFM, 4, 4096);
  } else if (IsModeDialogue(d)) {
    // The code is kept because SetupSPMMode needs it again further down; for other dialogues it
    // stays 0 and is not used.
    mode_code = ModeDialogueCode(d);
    setAcqMode(Wint2AcqMode(mode_code));
  } else {
    (void)SwitchParameterSet(kStageAFM, 2, static_cast<u32>(d));
    // The maintenance set of the dialogue: 1024 set 1, 2048 set 2.
    wint_SPMCalMaintenanceType maintenance{};
    (void)dl_GetSPMCalMaintenanceParam(&maintenance, 0);
    // The record was read first, so writing it back changes the active set and keeps the other
    // fields.
    maintenance.activeSet = d == 1024 ? 1 : 2;
    (void)dl_SetSPMCalMaintenanceParam(&maintenance);
    (void)dl_GetSPMCalMaintenanceParam(&maintenance, 0);
  }

  // Mode and maintenance dialogues are left out because they choose their acquisition mode
  // themselves. It follows the set switch, as it edits the live state, and precedes StageSetUp,
  // which may change the mode again.
  if (d != active && (d == 1 || IsStageDialogue(d))) MoveIntoFamily(d);

  if (d == 1) {
    // Unlike the other dialogues, this one leaves the coarse type alone for SPMType 1 instead of
    // setting it to 0.
    if (OptionFlag.SPMType != 1) stm_setCoarseType(1);
  } else if (IsStageDialogue(d)) {
    StageSetUp(d);
  } else if (IsModeDialogue(d)) {
    SetupSPMMode(mode_code);
    ADCChannels.SetGainOffsetAutoset(ADCChannels.GetGain(src::kTopography), 0, 1, src::kTopography);
    ADCChannels.SetGainOffsetAutoset(1, 0, 0, src::kPhase);
    SetCoarseTypeForDevice();
  } else {
    DisplayModeZero();
    setAcqMode(acq::kImage512);
    ADCChannels.SetSrc(src::kNoSignal, 1);
    stm_setSPMScanMode(spmscan::kNormal);
    AdcDefaults();
    ClearModeBits();
    SetCoarseTypeForDevice();
  }
  RestoreScanOptionBlock();

  if (d == 2) {
    // The back bias takes the present bias here; the AFM stage and maintenance dialogues zero
    // both.
    SetBackBias(stm_getbias());
    KOLTParam.SetOSC(0);
    sts_param.iv.directionIndex = 2;
    sts_param.iv.dataSource = src::kLinearCurrent;
    sts_param.mappingPoints = 128;
  } else if (d == 4 || d == 8 || d == 4096) {
    ZeroBiases();
    // The force curve dialogue 8 passes 0, as dialogue 2 does; 4 and 4096 pass 1.
    KOLTParam.SetOSC(d == 8 ? 0 : 1);
    ForceCurveSettings();
  } else if (IsMaintenanceDialogue(d)) {
    ZeroBiases();
    KOLTParam.SetOSC(1);
  } else if (d != 1 && d != 64) {
    // Reached by 32, 128, 256 and 512; dialogue 64 is a mode dialogue too but opens no lock-in
    // here.
    OpenModeLockIn();
  }

  // Captured last, so that the live record takes in the settings made above. Without a full switch
  // it holds only what was written to it directly.
  if (full_switch != 0) CaptureSPMCondition();
  // Stored at the end, because the comparison above needs the previous dialogue.
  ParamDialogue.ActiveDialogue = d;
  return 0;
}

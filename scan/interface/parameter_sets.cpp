/*
 * Keeps one saved controller state per kind of measurement and moves the live state, qvSTM,
 * between them. A switch stores the whole live state in the slot of the old stage, AFM mode and
 * dialogue, but takes only four settings back from the new slot, so the rest carries over. The old
 * slot must be found before the mode variables change, and the result is applied last. The set-up
 * of the lock-in scan modes is separate and does not touch the saved slots.
 */
#include "scan/interface/parameter_sets.h"

#include <initializer_list>

#include "base/acquisition_mode_codes.h"
#include "base/afm_modes.h"
#include "base/errors.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_mode.h"
#include "scan/interface/interface_conversions.h"

// Stage and AFM mode matter only for dialogues 1 and 32 to 512: AFM mode 8 there gives slot 4, and
// any other stage gives 0. The remaining dialogues have fixed slots, so dialogue 8 shares slot 1
// with AFM mode 1.
i32 GerIndexIntoSaveqvSTM(i32 stage_mode, i32 afm_mode, i32 active_dialogue) {
  i32 index = 0;
  switch (active_dialogue) {
    case 1:
    case 32:
    case 64:
    case 128:
    case 256:
    case 512:
      if (stage_mode == kStageAFM) {
        switch (afm_mode) {
          case 1: index = 1; break;
          case 2: index = 2; break;
          case 4: index = 3; break;
          case 8: index = 4; break;
          case 16: index = 5; break;
        }
      }
      break;
    case 8: index = 1; break;
    case 4:
    case 1024:
    case 2048: index = 2; break;
    case 4096: index = 3; break;
  }
  if (index < 0 || index >= kSavedSPMConditions) {
    ReportError(kInternalError, "GerIndexIntoSaveqvSTM %d %d", index, kSavedSPMConditions);
    index = 0;
  }
  return index;
}

void CopyParameters(SPMCondition* live, const SPMCondition* saved) {
  if (!live || !saved) {
    ReportError(kInternalError, "CopyParameters %p %p", static_cast<void*>(live),
                static_cast<const void*>(saved));
    return;
  }
  live->current = saved->current;
  live->bias = saved->bias;
  live->bias2 = saved->bias2;
  live->sharedSetting = saved->sharedSetting;
}

i16 SwitchParameterSet(u32 stage_mode, u32 sub_mode, u32 active_dialogue) {
  CaptureSPMCondition();
  // A slot not yet valid starts as a copy of the live state, so the first switch into it keeps the
  // present set-point and biases.
  for (SPMCondition& saved : SavedSPMConditions) {
    if (saved.valid != 0) continue;
    saved = qvSTM;
    saved.adc.Init();
    qvSTM.adc.Init();
  }
  const i32 stage = static_cast<i32>(stage_mode);
  // A sub-mode of 0 matches any AFM mode. The dialogue is not part of this test.
  if (stage == StageMode.load() && (sub_mode == 0 || sub_mode == qvSTM.afmMode)) return 0;

  const i32 dialogue = static_cast<i32>(active_dialogue);
  // Uses the old stage, AFM mode and dialogue, so it has to run before they are overwritten below.
  SPMCondition& own = SavedSPMConditions[GerIndexIntoSaveqvSTM(
      StageMode.load(), stm_getAFMMode(), ParamDialogue.ActiveDialogue.load())];
  // Held back because the assignment of the whole state would overwrite it.
  const u16 coarse_type = own.coarseType;
  own = qvSTM;
  // Only the scan dialogue's set takes the coarse stage type along.
  if (ParamDialogue.ActiveDialogue.load() != 1) own.coarseType = coarse_type;

  StageMode = stage;
  ParamDialogue.ActiveDialogue = dialogue;
  AbortRunningScan();

  // Only an entry into STM from another stage takes the other branch, which resets the AFM mode
  // and loads slot 0.
  if (stage != kStageSTM || qvSTM.stageMode == static_cast<u32>(kStageSTM)) {
    stm_setAFMMode(static_cast<i32>(sub_mode));
    CopyParameters(&qvSTM,
                   &SavedSPMConditions[GerIndexIntoSaveqvSTM(stage, stm_getAFMMode(), dialogue)]);
  } else {
    stm_setAFMMode(0);
    stm_setMisc1Bit6(0);
    CopyParameters(&qvSTM, &SavedSPMConditions[0]);
  }
  qvSTM.afmMode = sub_mode;
  qvSTM.stageMode = stage_mode;

  const u32 valid = GetValidAcqModes(dialogue, 0);
  // An empty mask means no restriction. With a mask of 0x60, code 9 is not allowed and is replaced
  // by code 5, the lowest bit set.
  if (valid != 0 && (valid & (1u << (AcqMode2Wint(qvSTM.acqMode) & 31))) == 0)
    qvSTM.acqMode = Wint2AcqMode(static_cast<u32>(LowestSetBitIndex(valid)));
  ApplySPMCondition(&qvSTM);
  return 1;
}

void AbortRunningScan() {
  const i32 state = ScanMode.load();
  if (state == kScanScanning || state == kScanPaused || state == kScanAllPoints ||
      state == kScanRepeat || state == kScanNoise)
    AT_AbortScan();
}

namespace {

// The position in the list is the channel: {1, 4096} puts source 1 on channel 0 and 4096 on
// channel 1. Later channels keep the source 0 that SetupSPMMode gave them.
void SetChannelSources(std::initializer_list<i32> sources) {
  i32 channel = 0;
  for (i32 source : sources) ADCChannels.SetSrc(source, channel++);
}

// Codes 2, 3 and 31: the amplifier unit's FM mode (16) becomes the AFM mode
// of the SPM mode setting.
void LeaveFmMode() {
  if (stm_getAFMMode() != 16) return;
  if (SPMModeSetting.SPMMode == 2) stm_setAFMMode(2);
  if (SPMModeSetting.SPMMode == 5) stm_setAFMMode(4);
}

}  // namespace

// The clearing runs for every code, so a code without a case leaves the channels at source 0 and
// the scan mode unchanged.
void SetupSPMMode(u32 code) {
  stm_setSPSBit4(0);
  stm_setSPSBit5(0);
  stm_setMisc1Bit0(0);
  stm_setApproachBit7(0);
  stm_setBiasOffset(0);
  if (code != 2) stm_setbias_check(0);
  SetBackBias(0);
  for (i32 channel = 0; channel < CADCChannel::kChannels; ++channel) ADCChannels.SetSrc(0, channel);
  switch (code) {
    case 0:
      stm_setSPMScanMode(spmscan::kVeAfm);
      if (SPMModeSetting.SPMMode == 1 || SPMModeSetting.SPMMode == 2)
        stm_setAFMMode(SPMModeSetting.SPMMode);
      SetChannelSources({1, 1024, 2048});
      break;
    case 1:
      stm_setSPMScanMode(spmscan::kLmFfm);
      stm_setAFMMode(1);
      SetChannelSources({1, 1024, 2048});
      break;
    case 2:
      stm_setSPMScanMode(spmscan::kSkpm);
      LeaveFmMode();
      SetChannelSources({1, 4096});
      break;
    case 3:
    case 31:
      stm_setSPMScanMode(LiftFlag != 0 ? spmscan::kMfmPP : spmscan::kMfmLL);
      LeaveFmMode();
      SetChannelSources({512, 1, 1, 512});
      break;
    case 30:
      stm_setSPMScanMode(spmscan::kScfm);
      stm_setAFMMode(1);
      SetChannelSources({1, 1024});
      break;
  }
}

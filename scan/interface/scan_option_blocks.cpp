#include "scan/interface/scan_option_blocks.h"

#include "base/messages.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/scan_control.h"
#include "scan/interface/interface_conversions.h"
#include "scan/lockin/lockin_params.h"
#include "vorlan/scanlib_params.h"

void SaveScanOptionBlock() {
  const i32 index = LockInAmpParamIndex(stm_getSPMScanMode());
  LIAParams.pair[index][0] = LIAOptions.lockIn[0];
  LIAParams.pair[index][1] = LIAOptions.lockIn[1];
  ParamDialogue.ScanOptionBlockIndex = index;
}

void RestoreScanOptionBlock() {
  const i32 index = LockInAmpParamIndex(stm_getSPMScanMode());
  if (index == ParamDialogue.ScanOptionBlockIndex) return;
  ParamDialogue.ScanOptionBlockIndex = index;
  // The block goes in as the host's record would: an open amplifier
  // receives the settings that differ from what it was last told, and the
  // library's copy takes the block.
  wint_SPMParamScanOptionType record = LIAOptions;
  record.lockIn[0] = LIAParams.pair[index][0];
  record.lockIn[1] = LIAParams.pair[index][1];
  ShowMessageOrTrace(2, nullptr, "DLL CALLS dl_SetSPMParam_ScanOption", "qvwint1", 0);
  dl_SetSPMParam_ScanOption(&record);
  ap_RefreshParamDisplays();
}

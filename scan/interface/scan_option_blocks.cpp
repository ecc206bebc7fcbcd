#include "scan/interface/scan_option_blocks.h"

#include "base/messages.h"
#include "base/missing_features.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/scan_control.h"
#include "scan/interface/interface_conversions.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"

void SaveScanOptionBlock() {
  const i32 index = LockInAmpParamIndex(stm_getSPMScanMode());
  LIAParams.pair[index][0] = LIAOptions.live[0];
  LIAParams.pair[index][1] = LIAOptions.live[1];
  ParamDialogue.ScanOptionBlockIndex = index;
}

void RestoreScanOptionBlock() {
  const i32 index = LockInAmpParamIndex(stm_getSPMScanMode());
  if (index == ParamDialogue.ScanOptionBlockIndex) return;
  ParamDialogue.ScanOptionBlockIndex = index;
  LIAOptions.live[0] = LIAParams.pair[index][0];
  LIAOptions.live[1] = LIAParams.pair[index][1];
  ShowMessageOrTrace(2, nullptr, "DLL CALLS dl_SetSPMParam_ScanOption", "qvwint1", 0);
  // An open amplifier would now receive the block; its commands are not
  // built, so it keeps the settings it has.
  if (LockInLink.open != 0) RefuseMissingFeature(MissingFeature::kLockInScanOptions);
  ap_RefreshParamDisplays();
}

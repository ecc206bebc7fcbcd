// What the controller setters read of modules above the hardware layer or
// not built yet: the maintenance calibration mode, the host's active
// dialogue, the approach state, the oscilloscope, the LMC mapping object,
// the KFM parameter copy and the lock-in signal control. Each owner
// installs its answer at start-up; until then the stated default holds. The
// links of modules not built yet are listed by name in
// base/missing_features.h. What the hardware layer owns itself (the scanner
// calibration, the spot and stage, the high-bias output, the Z-scan offset,
// the scan area and the live controller-state record) is called directly.
#pragma once
#include "base/types.h"

struct ControllerLinks {
  // Maintenance calibration mode (default off).
  bool (*maintenance_mode)() = nullptr;
  // The host's active dialogue code (default 0: none).
  i32 (*active_dialogue)() = nullptr;
  // dl_getApproachedFlag (default: not approached).
  bool (*approached)() = nullptr;
  // The oscilloscope acquires (default: no).
  bool (*oscilloscope_acquiring)() = nullptr;
  // An LMC mapping-scan object exists (default: no).
  bool (*lmc_mapping_exists)() = nullptr;
  // dl_SetLIASignalControl of an SPM scan mode.
  void (*set_lia_signal_control)(u32 spm_scan_mode) = nullptr;
  // dl_GetKFMParam into the library's KFM parameter copy.
  void (*refresh_kfm_param)() = nullptr;
};

// Installs the answers (a default-constructed set restores the defaults).
void SetControllerLinks(const ControllerLinks& links);
const ControllerLinks& GetControllerLinks();

// The installed answers, or the defaults.
i32 LinkedActiveDialogue();
bool LinkedApproached();
bool LinkedOscilloscopeAcquiring();
bool LinkedLMCMappingExists();
bool LinkedMaintenanceMode();

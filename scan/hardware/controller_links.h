// What the controller setters read of modules that keep their own state:
// the scanner calibration in use, the probe spot, the stage flag, the
// high-bias output, the Z-scan offset and scan-area writers, the tip and
// oscilloscope state, the LMC mapping object, the host's active dialogue,
// the KFM parameter record, the lock-in signal control and the live
// controller-state record. Each owner installs its answer; until then the
// stated default holds (no such state exists yet). The links of modules not
// built yet are listed by name in base/missing_features.h.
#pragma once
#include "base/types.h"

struct ControllerLinks {
  // Scanner calibration record in use: piezo voltage range (V, default 150)
  // and Z sensitivity (nm per volt, default 10).
  f64 (*piezo_voltage)() = nullptr;
  f64 (*calibrated_z_sensitivity)() = nullptr;
  // Spot at (0, 0) (default true) and the stage flag (default 0).
  bool (*spot_at_origin)() = nullptr;
  i32 (*stage_flag)() = nullptr;
  // High-bias output mode (default off).
  bool (*high_bias)() = nullptr;
  // stm_setZscan_ofsV (mode, volts) and SetScanAreaRegs with the requested
  // scan size and angle at a clock index (default: nothing written).
  void (*set_zscan_offset)(i32 mode, f64 volts) = nullptr;
  void (*set_scan_area_regs)(u8 clock_index) = nullptr;
  // Maintenance calibration mode (default off).
  bool (*maintenance_mode)() = nullptr;
  // The clock index field of the live controller-state record.
  void (*store_condition_clock_index)(u8 clock_index) = nullptr;
  // The host's active dialogue code (default 0: none).
  i32 (*active_dialogue)() = nullptr;
  // dl_getApproachedFlag (default: not approached).
  bool (*approached)() = nullptr;
  // The oscilloscope acquires (default: no).
  bool (*oscilloscope_acquiring)() = nullptr;
  // An LMC mapping-scan object exists (default: no).
  bool (*lmc_mapping_exists)() = nullptr;
  // Clears the 32-bit field at byte 30 of the KFM parameter record.
  void (*clear_kfm_mode_field)() = nullptr;
  // dl_SetLIASignalControl of an SPM scan mode.
  void (*set_lia_signal_control)(u32 spm_scan_mode) = nullptr;
};

// Installs the answers (a default-constructed set restores the defaults).
void SetControllerLinks(const ControllerLinks& links);
const ControllerLinks& GetControllerLinks();

// The installed answers, or the defaults.
f64 LinkedPiezoVoltage();
f64 LinkedZSensitivity();
bool LinkedSpotAtOrigin();
i32 LinkedStageFlag();
bool LinkedHighBias();
i32 LinkedActiveDialogue();
bool LinkedApproached();
bool LinkedOscilloscopeAcquiring();
bool LinkedLMCMappingExists();
bool LinkedMaintenanceMode();

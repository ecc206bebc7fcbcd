// What the engine does with the controller state: writes a record back to
// the controller and measures the bias data of a curve acquisition.
#pragma once
#include "base/types.h"
#include "scan/hardware/spm_condition_record.h"
// Writes a record to the controller (the lift height stays the live one).
void ApplySPMCondition(const SPMCondition* condition);

// The bias-data pre-scan: before a curve acquisition of fewer than 256
// points the engine measures the bias ramp once, so the curves can be
// plotted against the true bias.
//
// 1 when the bias data of the last pre-scan are still valid (spectroscopy
// settings, bias and acquisition mode unchanged, data measured).
i32 IsSPMConditionUnchanged();
// 0 failed (the caller stops), 1 bias data measured (the caller continues as
// a normal start), 2 no pre-scan needed or data still valid (the caller
// continues unchanged).
i32 GetBiasData(i32 start_type);
// Phase 1 sets the controller up for the pre-scan; any other phase restores
// what it changed.
void GetBiasData_pre_post(i32 phase, i32 mode);

// The parameter sets: one saved controller state per kind of measurement
// (stage mode, AFM mode and the host's active dialogue choose it), the
// switch between them when the host changes stage, sub-mode or dialogue,
// and the controller set-up of the lock-in scan modes.
#pragma once
#include "base/types.h"
#include "scan/hardware/spm_condition_record.h"

// The saved state 0..6 of a stage mode and active dialogue (the AFM mode
// is the controller's).
i32 GerIndexIntoSaveqvSTM(i32 stage_mode, i32 afm_mode, i32 active_dialogue);

// Takes set-point, bias, bias 2 and the library-wide setting of a saved
// state into the live one; a null pointer reports "CopyParameters %p %p".
void CopyParameters(SPMCondition* live, const SPMCondition* saved);

// Switches to the parameter set of a stage mode (1 AFM, 2 STM), sub-mode
// (AFM mode; 0 keeps the present one) and active dialogue: saves the live
// state into its set, aborts a running scan, takes the new set's set-point
// and biases, keeps the acquisition mode valid for the dialogue and applies
// the state. 1 when it switched, 0 when nothing changed.
i16 SwitchParameterSet(u32 stage_mode, u32 sub_mode, u32 active_dialogue);

// Aborts a scan or noise analysis that runs or pauses; nothing when idle,
// so the point-spectroscopy list and the scan slot stay.
void AbortRunningScan();

// Puts the controller and the ADC channels into the mode of a host
// acquisition code (0, 1, 2, 3, 30, 31): SPM scan mode, AFM mode and
// channel sources, after clearing the mode bits and the biases.
void SetupSPMMode(u32 code);

// The macro engine's place in the library: the links it needs of modules
// built after it, and the answers it installs into the scan engine (the
// tick's macro step, the status mask, the status text, the acquisition
// header's macro fields) and into the data items (the title of an item a
// macro scans).
#pragma once
#include "base/types.h"

struct wint_SPMParamSourceType;

// Each link may stay unset; the stated default holds then.
struct MacroLinks {
  // Opens the data windows of an acquisition (the measurement windows'
  // dl_OpenMultiVFSWindow); default: the scan goes to the windows the host
  // has open.
  void (*open_multi_vfs_window)(const wint_SPMParamSourceType* sources, i32 acq_code) = nullptr;
  // What the instrument offers now, which filters the controls' lists:
  // the valid acquisition codes of a dialogue (GetValidAcqModes), the valid
  // sub-modes and the sub-mode code of an SPM mode setting
  // (GetValidSubModes, SubModeToCode); default: everything.
  u32 (*valid_acq_modes)(i32 active_dialogue, i16 filter) = nullptr;
  u32 (*valid_sub_modes)(i16 spm_mode_setting) = nullptr;
  u32 (*sub_mode_code)(u32 spm_mode_setting) = nullptr;
};
void SetMacroLinks(const MacroLinks& links);
const MacroLinks& GetMacroLinks();

// Installs the macro engine's answers; called at start-up.
void InstallMacroLinks();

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
};
void SetMacroLinks(const MacroLinks& links);
const MacroLinks& GetMacroLinks();

// Installs the macro engine's answers; called at start-up.
void InstallMacroLinks();

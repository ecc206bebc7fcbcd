// The device options record OptionflagType and the small per-user blocks of
// the user settings file: message suppression, SPM mode and autotune
// settings, the host's option record "UserOptionFlag". The records are
// stored formats and exchanged with the host by value.
#pragma once
#include <atomic>

#include "base/types.h"
#include "vorlan/scanlib_settings.h"

// The library's device options and blocks.
extern OptionflagType OptionFlag;
extern DisableMsgParamType DisableMsgParam;
extern SPMModeSettingParam SPMModeSetting;
extern AutotuneSettingParam AutotuneSetting;

// Run-time device flags, set from OptionFlag by dl_SetCommandFlag. The
// lock-in model is 7265 until then. Worker threads read them.
extern std::atomic<u16> LockInModelFlag;
extern std::atomic<i16> LockInOnComFlag;
extern std::atomic<i16> Lia7265OptionFlag;  // 0 unless the model is 7265
extern std::atomic<i16> ExtSubModeFlag;
extern std::atomic<i16> SPMType1Flag;

// The defaults of the device options (SPM type 0, 7265, device option 2,
// COM ports 1 and 2, nothing found).
OptionflagType DefaultOptionFlag();
// A model other than 7265, 5110 or 0 becomes 7265; a device option outside
// 1 to 4 becomes 2; and the COM ports as LimitComPorts.
void LimitOptionFlag(OptionflagType& flags);
// COM port numbers index the port tables: a lock-in or temperature
// controller port outside 1 to 4 becomes its default (1, 2), and the unused
// element 0 of both tables stays 0.
void LimitComPorts(OptionflagType& flags);
// The autotune defaults for an SPM type (type 1 has its own).
AutotuneSettingParam DefaultAutotuneSetting(u16 spmType);

// Keeps the block and writes it as "Autotune Setting" (at exit and from
// the FM autotune dialog).
void SetAutotuneSettings(AutotuneSettingParam settings);

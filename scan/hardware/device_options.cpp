/*
 * Holds the device options and the small settings blocks, supplies their defaults and moves them
 * to and from the settings store. Each load fills the global block from its named entry and falls
 * back to defaults when the entry cannot be read; saves update the global first and then write it.
 * OptionFlag has to be filled before the autotune defaults are taken, because they depend on its
 * SPM type.
 */
#include "scan/hardware/device_options.h"

#include <cstring>

#include "scan/hardware/clock_table.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/settings_store.h"

// Built at load time from constants alone, so it does not depend on the initialisation order of
// other globals.
OptionflagType OptionFlag = DefaultOptionFlag();
DisableMsgParamType DisableMsgParam{};
SPMModeSettingParam SPMModeSetting{2, 0};
AutotuneSettingParam AutotuneSetting = DefaultAutotuneSetting(0);

std::atomic<u16> LockInModelFlag{7265};
std::atomic<i16> LockInOnComFlag{0};
std::atomic<i16> Lia7265OptionFlag{0};
std::atomic<i16> ExtSubModeFlag{0};
std::atomic<i16> SPMType1Flag{0};

OptionflagType DefaultOptionFlag() {
  OptionflagType flags{};
  flags.LockInModel = 7265;
  flags.DeviceOption = 2;
  flags.LockInComPort = 1;
  flags.TempCtrlComPort = 2;
  return flags;
}

void LimitOptionFlag(OptionflagType& flags) {
  // Model 0 is a valid choice and is kept; a value such as 7260 becomes 7265.
  if (flags.LockInModel != 7265 && flags.LockInModel != 5110 && flags.LockInModel != 0)
    flags.LockInModel = 7265;
  if (flags.DeviceOption < 1 || flags.DeviceOption > 4) flags.DeviceOption = 2;
  LimitComPorts(flags);
}

void LimitComPorts(OptionflagType& flags) {
  // For example, lock-in port 5 becomes 1 and temperature controller port 0 becomes 2, while 1 to
  // 4 pass unchanged.
  if (flags.LockInComPort < 1 || flags.LockInComPort > 4) flags.LockInComPort = 1;
  if (flags.TempCtrlComPort < 1 || flags.TempCtrlComPort > 4) flags.TempCtrlComPort = 2;
  flags.ComPortPresent[0] = 0;
  flags.ComPortDevice[0] = 0;
}

// Type 1 differs in the drive amplitude, lower frequency, detuning, target amplitude and approach
// shift; every other type shares the second set, and the remaining fields are common to both.
AutotuneSettingParam DefaultAutotuneSetting(u16 spmType) {
  const bool type1 = spmType == 1;
  AutotuneSettingParam s{};
  s.acDriveAmplitude = 0.01;
  s.ncDriveAmplitude = type1 ? 0.05 : 0.005;
  s.lowerFrequency = type1 ? 100000.0 : 1000.0;
  s.upperFrequency = 500000.0;
  s.ncTargetRms = -2.0;
  s.acDetuning = type1 ? 100 : 70;
  s.acTargetAmplitude = type1 ? 100 : 70;
  s.approachShift = type1 ? 30 : 15;
  s.acDetuningDirection = 0;
  s.reserved50 = 1;
  s.reserved54 = 0;
  s.reserved58 = 0;
  s.useAmplitudeControl = 1;
  s.usePhaseFilter = 1;
  s.fmPolarity = 0;
  s.reserved74 = 10;
  s.rmsDcGain = 10;
  s.reserved78 = 5;
  s.abGain = 5;
  s.pllRange = 42;
  s.acOutputTarget = -8.0;
  s.fmThreshold = -8.0;
  return s;
}

void SetAutotuneSettings(AutotuneSettingParam settings) {
  AutotuneSetting = settings;
  SaveSettingStruct(0, "Autotune Setting", &AutotuneSetting, sizeof AutotuneSetting);
}

void dl_LoadOptionFlagParam() {
  OptionFlagParamType* flags = dl_GetOptionFlagParamPtr();
  if (!LoadSettingStruct(0, "UserOptionFlag", flags, sizeof *flags)) {
    *flags = OptionFlagParamType{};
    SaveSettingStruct(0, "UserOptionFlag", flags, sizeof *flags);
  }
  // A 0 from the check stores the record again, so the saved block matches what the check left in
  // memory.
  if (dl_CheckOptionFlagParam(flags) == 0)
    SaveSettingStruct(0, "UserOptionFlag", flags, sizeof *flags);
}

DisableMsgParamType* dl_GetDisableMsgParamPtr() { return &DisableMsgParam; }

// Writes the defaults back when the entry cannot be read, unlike the SPM mode and autotune loads,
// which change only the memory copy.
void dl_LoadDisableMsgParam() {
  if (!LoadSettingStruct(0, "DisableMsg", &DisableMsgParam, sizeof DisableMsgParam)) {
    DisableMsgParam = DisableMsgParamType{};
    dl_SaveDisableMsgParam();
  }
}

void dl_SaveDisableMsgParam() {
  SaveSettingStruct(0, "DisableMsg", &DisableMsgParam, sizeof DisableMsgParam);
}

SPMModeSettingParam dl_SetDefaultSPMModeParam() {
  SPMModeSetting = SPMModeSettingParam{2, 0};
  return SPMModeSetting;
}

SPMModeSettingParam dl_LoadSPMModeSettingParam() {
  if (!LoadSettingStruct(0, "SPM Mode Setting", &SPMModeSetting, sizeof SPMModeSetting))
    dl_SetDefaultSPMModeParam();
  return SPMModeSetting;
}

void dl_SaveSPMModeSettingParam(SPMModeSettingParam param) {
  SPMModeSetting = param;
  // Keeps the spectroscopy acquisition mode in step with the SPM mode: mode 3 selects 12 and mode
  // 5 selects 15, while a mode not listed, such as 4, leaves it alone. Only the mode block is
  // saved here, and loading that block does not repeat this step.
  switch (param.SPMMode) {
    case 0:
    case 3: sts_param.SPSAcqMode = 12; break;
    case 1:
    case 2:
    case 5: sts_param.SPSAcqMode = 15; break;
    default: break;
  }
  SaveSettingStruct(0, "SPM Mode Setting", &SPMModeSetting, sizeof SPMModeSetting);
}

AutotuneSettingParam dl_SetDefaultAutotuneSettingParam() {
  // Uses the SPM type in OptionFlag at the time of the call; a later change of type does not
  // update the block.
  AutotuneSetting = DefaultAutotuneSetting(OptionFlag.SPMType);
  return AutotuneSetting;
}

AutotuneSettingParam dl_LoadAutotuneSettingParam() {
  if (!LoadSettingStruct(0, "Autotune Setting", &AutotuneSetting, sizeof AutotuneSetting))
    dl_SetDefaultAutotuneSettingParam();
  return AutotuneSetting;
}

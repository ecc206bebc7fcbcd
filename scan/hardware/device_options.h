// The device options record OptionflagType and the small per-user blocks of
// the user settings file: message suppression, SPM mode and autotune
// settings, the host's option record "UserOptionFlag". The records are
// stored formats and exchanged with the host by value.
#pragma once
#include <atomic>
#include <cstddef>

#include "base/types.h"
#include "vorlan/export.h"

#pragma pack(push, 1)
// Device options, stored as the user block "OptionFlags" (66 bytes).
struct OptionflagType {
  u16 SPMType;              // 0: the instrument kind
  u16 SPMTypeAtStart;       // 2: copy of SPMType made when read or handed out
  u16 LockInModel;          // 4: 7265, 5110 or 0 (none)
  u32 ExtSubModeOption;     // 6: adds sub-mode 128
  u32 LockInOnCom;          // 10: lock-in amplifier on a COM port
  u32 TempCtrlOnCom;        // 14: temperature controller on a COM port
  u8 reserved18[4];         // 18
  u32 Option7265;           // 22: the 7265's fast time constants
  u8 reserved26[4];         // 26
  u16 DeviceOption;         // 30: 1 to 4
  u16 LockInComPort;        // 32: 1 to 4
  u16 TempCtrlComPort;      // 34: 1 to 4
  u32 ComPortPresent[5];    // 36: by COM port number 1 to 4
  u16 ComPortDevice[5];     // 56: 1 none, 2 lock-in, 3 temperature controller
};
static_assert(sizeof(OptionflagType) == 66);
static_assert(offsetof(OptionflagType, SPMType) == 0 && offsetof(OptionflagType, SPMTypeAtStart) == 2 &&
              offsetof(OptionflagType, LockInModel) == 4 &&
              offsetof(OptionflagType, ExtSubModeOption) == 6 &&
              offsetof(OptionflagType, LockInOnCom) == 10 && offsetof(OptionflagType, TempCtrlOnCom) == 14 &&
              offsetof(OptionflagType, reserved18) == 18 && offsetof(OptionflagType, Option7265) == 22 &&
              offsetof(OptionflagType, reserved26) == 26 && offsetof(OptionflagType, DeviceOption) == 30 &&
              offsetof(OptionflagType, LockInComPort) == 32 &&
              offsetof(OptionflagType, TempCtrlComPort) == 34 &&
              offsetof(OptionflagType, ComPortPresent) == 36 && offsetof(OptionflagType, ComPortDevice) == 56);

struct DisableMsgParamType {
  u16 flag[3];
};
static_assert(sizeof(DisableMsgParamType) == 6);

struct SPMModeSettingParam {
  u16 SPMMode;  // 0 to 5
  u32 value;
};
static_assert(sizeof(SPMModeSettingParam) == 6);
static_assert(offsetof(SPMModeSettingParam, SPMMode) == 0 && offsetof(SPMModeSettingParam, value) == 2);

// The autotune's settings (100 bytes), stored as "Autotune Setting".
struct AutotuneSettingParam {
  f64 acDriveAmplitude;     // 0
  f64 ncDriveAmplitude;     // 8
  f64 lowerFrequency;       // 16, Hz
  f64 upperFrequency;       // 24, Hz
  f64 ncTargetRms;          // 32, V
  u16 acDetuning;           // 40, per cent
  u16 acTargetAmplitude;    // 42, per cent
  u16 approachShift;        // 44, Hz
  u32 acDetuningDirection;  // 46
  u32 reserved50;           // 50
  u32 reserved54;           // 54
  u32 reserved58;           // 58
  u32 useAmplitudeControl;  // 62
  u32 usePhaseFilter;       // 66
  u32 fmPolarity;           // 70
  u16 reserved74;           // 74
  u16 rmsDcGain;            // 76
  u16 reserved78;           // 78
  u16 abGain;               // 80
  u16 pllRange;             // 82
  f64 acOutputTarget;       // 84
  f64 fmThreshold;          // 92
};
static_assert(sizeof(AutotuneSettingParam) == 100);
static_assert(offsetof(AutotuneSettingParam, ncDriveAmplitude) == 8 &&
              offsetof(AutotuneSettingParam, lowerFrequency) == 16 &&
              offsetof(AutotuneSettingParam, upperFrequency) == 24 &&
              offsetof(AutotuneSettingParam, ncTargetRms) == 32 &&
              offsetof(AutotuneSettingParam, acDetuning) == 40 &&
              offsetof(AutotuneSettingParam, acTargetAmplitude) == 42 &&
              offsetof(AutotuneSettingParam, approachShift) == 44 &&
              offsetof(AutotuneSettingParam, acDetuningDirection) == 46 &&
              offsetof(AutotuneSettingParam, reserved50) == 50 &&
              offsetof(AutotuneSettingParam, reserved54) == 54 &&
              offsetof(AutotuneSettingParam, reserved58) == 58 &&
              offsetof(AutotuneSettingParam, useAmplitudeControl) == 62 &&
              offsetof(AutotuneSettingParam, usePhaseFilter) == 66 &&
              offsetof(AutotuneSettingParam, fmPolarity) == 70 &&
              offsetof(AutotuneSettingParam, reserved74) == 74 &&
              offsetof(AutotuneSettingParam, rmsDcGain) == 76 &&
              offsetof(AutotuneSettingParam, reserved78) == 78 && offsetof(AutotuneSettingParam, abGain) == 80 &&
              offsetof(AutotuneSettingParam, pllRange) == 82 &&
              offsetof(AutotuneSettingParam, acOutputTarget) == 84 &&
              offsetof(AutotuneSettingParam, fmThreshold) == 92);
#pragma pack(pop)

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

// Fills the hardware layer's question for the device's SPM type (the start-up
// installs the engine links).
struct EngineLinks;
void FillDeviceEngineLinks(EngineLinks& links);

// Keeps the block and writes it as "Autotune Setting" (at exit and from
// the FM autotune dialog).
void SetAutotuneSettings(AutotuneSettingParam settings);

// Exports.
VORLAN_EXPORT void dl_LoadOptionFlagParam();
VORLAN_EXPORT DisableMsgParamType* dl_GetDisableMsgParamPtr();
VORLAN_EXPORT void dl_LoadDisableMsgParam();
VORLAN_EXPORT void dl_SaveDisableMsgParam();
VORLAN_EXPORT SPMModeSettingParam dl_SetDefaultSPMModeParam();
VORLAN_EXPORT SPMModeSettingParam dl_LoadSPMModeSettingParam();
VORLAN_EXPORT void dl_SaveSPMModeSettingParam(SPMModeSettingParam param);
VORLAN_EXPORT AutotuneSettingParam dl_SetDefaultAutotuneSettingParam();
VORLAN_EXPORT AutotuneSettingParam dl_LoadAutotuneSettingParam();

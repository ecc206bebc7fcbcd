// scanlib's exports over its settings: keys and blocks of the user section,
// window placements, "UserInfo.ini", the device settings file, the login,
// the data directory, the configuration file, the device configuration and
// options, and the host-edited option record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/settings.h"

// The login, the user section's blocks, the path of "UserInfo.ini", the data
// directory and the configuration on disk: vorlan/settings.h.

// True when the login is exactly "Admin".
VORLAN_EXPORT bool dl_IsAdminitrateMode();

// Blocks of the user section "Configuration-<login>"; the load returns
// non-zero when a block of exactly that size was read.
VORLAN_EXPORT std::uint32_t dl_LoadSettingStruct(const char* key, void* buffer, std::uint32_t size);
// 44-byte window placements in "WINDOWPLACE_ENG".
VORLAN_EXPORT std::uint32_t dl_LoadWindowPosition(const char* key, void* placement);
VORLAN_EXPORT void dl_SaveWindowPosition(const char* key, const void* placement);

// "UserInfo.ini": kind 1 "General", 0 the login's section. Keys and texts
// with CR, LF, '=' or brackets are refused (0x800E).
VORLAN_EXPORT std::uint32_t dl_LoadSystemString(std::int32_t kind, const char* key, char* buffer,
                                                std::uint32_t size, const char* fallback);
VORLAN_EXPORT void dl_SaveSystemString(std::int32_t kind, const char* key, const char* text);

// Blocks and texts of the device settings file. Sections, keys and texts
// with CR, LF, '=' or brackets are refused (0x800E).
VORLAN_EXPORT std::uint32_t dl_LoadDeviceConfigStruct(const char* section, const char* key,
                                                      void* buffer, std::uint32_t size);
VORLAN_EXPORT void dl_SaveDeviceConfigStruct(const char* section, const char* key,
                                             const void* buffer, std::uint32_t size);
// The number of characters read, or -1 when missing (buffer = default).
VORLAN_EXPORT std::uint32_t dl_LoadDeviceConfigString(const char* section, const char* key,
                                                      char* buffer, std::uint32_t size,
                                                      const char* fallback);
VORLAN_EXPORT void dl_SaveDeviceConfigString(const char* section, const char* key,
                                             const char* text);

// Taking over the device and user settings files of an older installed
// version when the current ones are missing. Bits of the result: 1 device
// file copied, 2 user file copied.
VORLAN_EXPORT std::int32_t dl_UpgradeINIfilesFromOldSoftwareVersion(bool device, bool user);

// The data directory of the login: dl_InitializeDataDirectoryName reads it
// (vorlan/settings.h).
// Keeps the path, writes "Data Path" and creates the folder. A path longer
// than 259 characters is refused (0x8008 naming it) and the folder stays.
VORLAN_EXPORT void dl_SetDataDirectoryName(const char* path);
VORLAN_EXPORT const char* dl_GetDataDirectoryName();

// The configuration file (the host's "save/load configuration"): capture and
// write, or read and apply, then ask the host to refresh its parameter
// displays. Without a path only the trace.
VORLAN_EXPORT void dl_pb_SaveConfig(const char* path);
VORLAN_EXPORT void dl_pb_LoadConfig(const char* path);

#pragma pack(push, 1)
// Device options, stored as the user block "OptionFlags" (66 bytes).
struct OptionflagType {
  std::uint16_t SPMType;            // 0: the instrument kind
  std::uint16_t SPMTypeAtStart;     // 2: copy of SPMType made when read or handed out
  std::uint16_t LockInModel;        // 4: 7265, 5110 or 0 (none)
  std::uint32_t ExtSubModeOption;   // 6: adds sub-mode 128
  std::uint32_t LockInOnCom;        // 10: lock-in amplifier on a COM port
  std::uint32_t TempCtrlOnCom;      // 14: temperature controller on a COM port
  std::uint8_t reserved18[4];       // 18
  std::uint32_t Option7265;         // 22: the 7265's fast time constants
  std::uint8_t reserved26[4];       // 26
  std::uint16_t DeviceOption;       // 30: 1 to 4
  std::uint16_t LockInComPort;      // 32: 1 to 4
  std::uint16_t TempCtrlComPort;    // 34: 1 to 4
  std::uint32_t ComPortPresent[5];  // 36: by COM port number 1 to 4
  std::uint16_t ComPortDevice[5];   // 56: 1 none, 2 lock-in, 3 temperature controller
};
static_assert(sizeof(OptionflagType) == 66);
static_assert(
    offsetof(OptionflagType, SPMType) == 0 && offsetof(OptionflagType, SPMTypeAtStart) == 2 &&
    offsetof(OptionflagType, LockInModel) == 4 && offsetof(OptionflagType, ExtSubModeOption) == 6 &&
    offsetof(OptionflagType, LockInOnCom) == 10 && offsetof(OptionflagType, TempCtrlOnCom) == 14 &&
    offsetof(OptionflagType, reserved18) == 18 && offsetof(OptionflagType, Option7265) == 22 &&
    offsetof(OptionflagType, reserved26) == 26 && offsetof(OptionflagType, DeviceOption) == 30 &&
    offsetof(OptionflagType, LockInComPort) == 32 &&
    offsetof(OptionflagType, TempCtrlComPort) == 34 &&
    offsetof(OptionflagType, ComPortPresent) == 36 &&
    offsetof(OptionflagType, ComPortDevice) == 56);

struct DisableMsgParamType {
  std::uint16_t flag[3];
};
static_assert(sizeof(DisableMsgParamType) == 6);

struct SPMModeSettingParam {
  std::uint16_t SPMMode;  // 0 to 5
  std::uint32_t value;
};
static_assert(sizeof(SPMModeSettingParam) == 6);
static_assert(offsetof(SPMModeSettingParam, SPMMode) == 0 &&
              offsetof(SPMModeSettingParam, value) == 2);

// The autotune's settings (100 bytes), stored as "Autotune Setting".
struct AutotuneSettingParam {
  double acDriveAmplitude;            // 0
  double ncDriveAmplitude;            // 8
  double lowerFrequency;              // 16, Hz
  double upperFrequency;              // 24, Hz
  double ncTargetRms;                 // 32, V
  std::uint16_t acDetuning;           // 40, per cent
  std::uint16_t acTargetAmplitude;    // 42, per cent
  std::uint16_t approachShift;        // 44, Hz
  std::uint32_t acDetuningDirection;  // 46
  std::uint32_t reserved50;           // 50
  std::uint32_t reserved54;           // 54
  std::uint32_t reserved58;           // 58
  std::uint32_t useAmplitudeControl;  // 62
  std::uint32_t usePhaseFilter;       // 66
  std::uint32_t fmPolarity;           // 70
  std::uint16_t reserved74;           // 74
  std::uint16_t rmsDcGain;            // 76
  std::uint16_t reserved78;           // 78
  std::uint16_t abGain;               // 80
  std::uint16_t pllRange;             // 82
  double acOutputTarget;              // 84
  double fmThreshold;                 // 92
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
              offsetof(AutotuneSettingParam, reserved78) == 78 &&
              offsetof(AutotuneSettingParam, abGain) == 80 &&
              offsetof(AutotuneSettingParam, pllRange) == 82 &&
              offsetof(AutotuneSettingParam, acOutputTarget) == 84 &&
              offsetof(AutotuneSettingParam, fmThreshold) == 92);

// Eighteen 16-bit option flags, stored as the user setting "UserOptionFlag".
struct OptionFlagParamType {
  std::uint16_t flag[18];
};
#pragma pack(pop)
static_assert(sizeof(OptionFlagParamType) == 36);

// The device configuration: the scanner and stage calibrations and the SPM
// type in the device settings file (written only by the administrator).
// dl_StoreConfigurationToDisk and dl_RetriveConfigurationFromDisk are in
// vorlan/settings.h.
VORLAN_EXPORT void dl_StoreDeviceConfiguration2Disk();
VORLAN_EXPORT void dl_StoreDviceConfigurationToDisk();
VORLAN_EXPORT void dl_RetrieveDeviceConfigurationFromDisk();
VORLAN_EXPORT bool dl_IsNeedDeviceSet();
// The device options with the SPM type at start refreshed.
VORLAN_EXPORT OptionflagType dl_InitCommandFlag();
// Keeps the options and stores the device configuration.
VORLAN_EXPORT void dl_SaveCommandFlag(OptionflagType flags);
// Sets the run-time device flags from the options.
VORLAN_EXPORT void dl_SetCommandFlag();

// The device options and the small per-user blocks.
VORLAN_EXPORT void dl_LoadOptionFlagParam();
VORLAN_EXPORT DisableMsgParamType* dl_GetDisableMsgParamPtr();
VORLAN_EXPORT void dl_LoadDisableMsgParam();
VORLAN_EXPORT void dl_SaveDisableMsgParam();
VORLAN_EXPORT SPMModeSettingParam dl_SetDefaultSPMModeParam();
VORLAN_EXPORT SPMModeSettingParam dl_LoadSPMModeSettingParam();
VORLAN_EXPORT void dl_SaveSPMModeSettingParam(SPMModeSettingParam param);
VORLAN_EXPORT AutotuneSettingParam dl_SetDefaultAutotuneSettingParam();
VORLAN_EXPORT AutotuneSettingParam dl_LoadAutotuneSettingParam();

// The library's option record, edited in place by the host.
VORLAN_EXPORT OptionFlagParamType* dl_GetOptionFlagParamPtr();
// With the all-internal entry set, clears the five single internal entries
// and returns 0; else returns 1.
VORLAN_EXPORT std::int16_t dl_CheckOptionFlagParam(OptionFlagParamType* flags);
// Normalises the record and stores it as "UserOptionFlag" through the
// settings store that the settings-file module installs.
VORLAN_EXPORT void dl_SaveOptionFlagParam();

// The device settings: the scanner and stage calibrations and the SPM type
// in the device settings file (written only by the administrator), the
// device options in the user block "OptionFlags", the import of an older
// installation's device file, the run-time device flags, and the exports
// that store and retrieve the whole configuration.
#pragma once
#include "base/types.h"
#include "scan/hardware/device_options.h"
#include "vorlan/export.h"

// Set when the calibration is missing or was imported; cleared when the
// device configuration is stored.
extern u8 NeedDeviceSetFlag;

void StoreDeviceConfiguration();
void RetrieveDeviceConfiguration();
// The number of parts taken from the older installation (0 to 4).
i16 ImportOldDeviceConfiguration();
// Status text, then the software and the device routine.
void StoreConfiguration();
void RetrieveConfiguration();

VORLAN_EXPORT void dl_StoreConfigurationToDisk();
VORLAN_EXPORT void dl_RetriveConfigurationFromDisk();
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

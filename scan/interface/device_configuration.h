// The device settings: the scanner and stage calibrations and the SPM type
// in the device settings file (written only by the administrator), the
// device options in the user block "OptionFlags", the import of an older
// installation's device file, the run-time device flags, and the exports
// that store and retrieve the whole configuration.
#pragma once
#include "base/types.h"
#include "scan/hardware/device_options.h"
#include "vorlan/export.h"
#include "vorlan/scanlib_settings.h"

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

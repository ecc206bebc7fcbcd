// scanlib's maintenance scan: the fixed sequence of calibration steps of
// the scanner, each scanned with the repeated scan and its last image saved
// as "<set>-Step<step>.tif" in the folder Maintenance of the product folder.
#pragma once
#include "vorlan/export.h"

// Starts set 1 (active dialogue 1024) or set 2 (2048); refused with a
// message while the progress dialog is open.
VORLAN_EXPORT void dl_pb_MaintenanceStartScan();
// Closes the progress dialog; without `keep_scanning` the scan is aborted.
VORLAN_EXPORT void dl_pb_MaintenanceAbortScan(bool keep_scanning);
// True while the progress dialog exists.
VORLAN_EXPORT bool dl_IsMaintenanceScanning();

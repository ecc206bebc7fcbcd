// The calibration exports' own state: the maintenance calibration, which
// holds the scan-area and offset registers at its test patterns while on.
#pragma once

bool MaintenanceCalibrationOn();
// Off, with test positions 1 and set 1 (load time).
void ResetMaintenanceCalibration();

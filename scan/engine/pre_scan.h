// The pre-scan: before a scan it sets the signal chain up by itself. From a
// table indexed by the stage, the AFM mode and the scan size it chooses loop
// gain, feedback filter and tip speed, moves the tip over the scan area in a
// coarse raster, reads nine data sources at every raster point and gives
// each source's ADC the gain and offset that fit the range it saw. Without
// the pre-scan enabled (or when asked for a quick run) it reads each source
// once where the tip stands and sets only the offsets. It runs again only
// when the scan area changed since the last pre-scan.
#pragma once
#include "base/types.h"
#include "scan/hardware/stored_blocks.h"
#include "vorlan/scanlib_live.h"

// 0 when the pre-scan is disabled in the live controller state. reset
// non-zero: the scan area is forgotten, so the next check finds it changed
// (1). reset 0: 1 when scan size, X or Y offset or scan angle differ from
// the remembered ones (which are then remembered).
u8 PreScanNeeded(u8 reset);
// interactive 0: one reading of each source where the tip stands, offsets
// only. interactive non-zero: the full raster when the pre-scan is enabled
// and the scan area changed (else only the restore and the end notice).
void DoPreScan(u8 interactive);

// The host's exchange of the table: null gives 1; always 1.
i32 GetPreScanSettings(PreScanSettingsType* settings);
i32 SetPreScanSettings(const PreScanSettingsType* settings);

// The entry index of a stage, AFM mode and scan size.
i32 PreScanSettingIndex(i32 stage, i32 afm_mode, f64 scan_size);
// Back to the load-time state: the scan area forgotten, the tables new.
void ResetPreScan();

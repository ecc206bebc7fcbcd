// The scan actions behind the host's scan buttons and the macro engine:
// start, pause, continue, stop, abort and the grab toggle. They change ScanMode and
// the scan flags that the tick reads; while a tick runs (ScanNesting) they
// are dropped, all but StopScan.
#pragma once
#include <atomic>

#include "base/types.h"

extern u8 ScanStartedFlag;
// Asks the workers of automated procedures to stop; the host's thread sets
// it while a worker polls it.
extern std::atomic<u8> EscapeThread;
extern u8 LiftFlag;         // lift mode
extern u8 AppFinishedFlag;  // one-shot, read by dl_CheckAppFinishedState

// Single scan, repeated scanning, and a grab-and-repeat series saved under
// numbered names from `name` (GrabRepeatCount scans; none: names only).
void StartOneScan();
void AT_StartRepeatedScan();
void GrabAndRepeat(const char* name);
void PauseScan();
void ContinueScan();
void StopScan();
void AT_AbortScan();
// Single scan (flag set) or repeated scanning for the running scan, and which
// part of an up-down image ends it.
void SetStopAtEndOfScan(i32 flag);
void StopAtEndOfScanOn();
void ToggleGrabFrame();

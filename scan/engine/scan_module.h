// The scan module's life: its tables and state set up when the host opens
// the scan menu (dl_SPMParamInitialise) and released when it closes it
// (dl_SPMParamFinish), the spectroscopy points scheduled during a
// topography scan, and the slider positions kept in the user settings.
#pragma once
#include "base/types.h"
#include "scan/hardware/clock_table.h"

// Spectroscopy points taken during a topography scan: x and line y (-1, -1
// for an empty entry) and whether the point is still to be measured.
struct SPSPointType {
  i16 x;
  i16 y;
  i16 pending;
};
inline constexpr int kSPSPointListSize = 10;
extern SPSPointType SPSPointList[kSPSPointListSize];
extern i16 SPSPointCount;
void ClearSPSPointList();
// Marks every entry at or after the next pixel to be received as pending.
void MarkPendingSPSPoints();

// Work tables allocated by InitialiseScanModule (null while closed).
inline constexpr int kScanWorkBytes = 16512;
inline constexpr int kBiasDataValues = 2112;
extern u8* ScanLineWork;     // line work buffer of the acquisition
extern u8* ScanDisplayWork;  // line work buffer of the live display
extern f32* BiasDataTable;   // kBiasDataValues, the largest f32 until measured
// The spectroscopy block of the bias-data pre-scan (zeroed at start).
extern CSPSParamBlock BiasDataSPSParam;

// Slider positions of bias, current, offset and rotation (192-byte records).
inline constexpr int kScrollRecords = 4;
inline constexpr int kScrollRecordBytes = 192;
extern u8 ScrollPositions[kScrollRecords][kScrollRecordBytes];
extern const char* const kScrollPositionKeys[kScrollRecords];

// Tick counters: every MainScanFunction call, and the calls that did work.
extern i32 MainScanCalls;
extern i32 MainScanWorkCalls;

// Sets up the scan state and tables; 0 (a failed allocation is reported and
// leaves the module closed).
u32 InitialiseScanModule();
// Closes the module; 1 (refused) while a tick or a scan runs, else 0.
i16 FinishScanMenu();

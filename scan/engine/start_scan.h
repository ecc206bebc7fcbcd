// The scan start: the controller settings of the moment turned into a running
// acquisition. StartScan records the controller state, sets the controller up
// for the acquisition mode, derives the scan variables, prepares the host's
// display windows, queues the acquisition buffers, makes the data item that
// receives the lines, configures and starts the board's A/D subsystem and
// puts the scan engine into ScanMode 8. A start that fails at any step leaves
// the engine in its previous ScanMode with nothing queued or allocated.
#pragma once
#include "base/types.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/clock_table.h"

struct ImageHeaderType;

// Start types.
enum : i32 {
  kStartNormal = 0,
  kStartRestart = 1,     // next scan of a repetition
  kStartSPS = 2,         // spectroscopy at a point of a topography scan
  kStartResumeTopo = 3,  // topography resumed after a spectroscopy point
};

// Copies taken at the start; later steps of the same scan read these, not
// the live records.
extern SPMCondition ScanCondition;
extern CSPSParamBlock ScanSPSParam;

// slot: the element of ScanSlots that receives the scan (its item is made
// here unless the type resumes a topography scan). repeat 0: single scan.
// start_point: raw samples already acquired when a scan resumes part-way.
void StartScan(ImageHeaderType** slot, i16 repeat, i32 start_point, i32 type);
// The pre-scan's preparation before a measurement that moves the tip
// itself (the LMC and point-spectroscopy objects): its check reset, then
// the pre-scan run 1; skipped while the pre-scan is not linked.
void PrepareScanPreScan();

// 1 ready, 0 refused.
i32 InitialiseScanVariables(i32 mode);
void GetScanVariables(i32 mode, i32 selector, i16* nx, i16* ny, i16* planes, i16* pa, i16* pl,
                      i16* up_down, i16* channel_nx, i16* channel_ny);
void InitialiseDisplay(i32 mode);
i16 InitialiseSTM(i32 mode);

// Releases the acquisition buffers and frees the items of all scan slots.
void AbortAndFreeScanImages(i32 mode);
// Frees the slot's item with everything it holds; the slot becomes null.
void FreeScanImage(ImageHeaderType** slot);

// The highest host display window number the library uses; the start
// prepares the windows from 1 up to this one, or up to the host's first
// refusal.
inline constexpr u16 kHighestDisplayWindow = 12;

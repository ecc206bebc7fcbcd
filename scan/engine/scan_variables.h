// The scan engine's shared variables: the size of the running scan, the
// progress counters, the scan slots, the acquisition-buffer tables and the
// acquired channels. Every module of the scan engine reads them; all run on
// the host's user-interface thread (ScanMode itself, read by workers, lives
// in scan_state.h).
#pragma once
#include "base/types.h"
#include "scan/hardware/adc_channels.h"

struct ImageHeaderType;

// Size of the running scan.
extern i16 scan_nx;  // samples per line (all channels side by side)
extern i16 scan_ny;  // lines (doubled for an up-down scan)
extern i16 scan_pa;  // A/D samples averaged into one pixel
extern i16 scan_pl;  // A/D samples per line in the buffers
extern i16 ScanPlanes;         // planes per line (1, or the CITS bias values)
extern i16 CITSPlanes;         // bias planes of a CITS scan
extern i16 ChannelNx, ChannelNy;  // one channel's image
extern i16 ChannelLineLength;  // pixels of one channel's line
extern i16 UpDownScan;         // up half then down half
extern i16 LapScan_ImageToGrab;  // -1 none, 1 up half only, 2 whole image

// Progress of the running scan.
extern i32 CurBufRecv;    // buffers received
extern i32 CurPointRecv;  // pixels received (next pixel to write)
extern i32 CurLineProc;   // lines converted and drawn

// Data items that receive the scan; ScanSlotIndex selects the current one.
inline constexpr int kScanSlotCount = 4;
extern ImageHeaderType* ScanSlots[kScanSlotCount];
extern i16 ScanSlotIndex;

extern i16 ScanNesting;       // active MainScanFunction calls
extern i16 ClosingFlag;       // the scan module is being closed
extern i16 StopAtEndOfScan;   // 1: single scan
extern i32 GrabRepeatCount;   // grab-and-repeat scans still to run
extern i32 GrabRepeatTotal;
extern i16 StartScanLevel;    // nesting depth of StartScan

// Acquisition buffers (allocated by InitialiseScanModule, freed by
// FinishScanMenu; null while the scan module is closed).
inline constexpr int kMaxScanBuffers = 2048;
extern i16 NBuff;           // buffers queued; -1 when none
extern i16 BufferCleaning;  // 1 while DeallocateBuffers2821 runs
extern u32* BufferHandles;  // kMaxScanBuffers board buffer handles
extern u16** BufferAddresses;  // kMaxScanBuffers sample addresses
extern u8* BufferFree;      // kMaxScanBuffers flags, 1 = not queued

// The acquired channels: data source (CADCChannel bit) and direction
// (1 forward, 2 backward); the first entry with source 0 ends the list.
struct ScanChannelType {
  i32 source;
  i32 direction;
};
inline constexpr int kScanChannelCount = 4;
extern ScanChannelType ScanChannels[kScanChannelCount];

// The live display of the running scan (prepared by the scan start).
extern i16 DisplayNx, DisplayNy;      // live display in pixels
extern i16 DispScaleX, DispScaleY;    // decimation, 1 when the image fits 512
extern i16 MontageAcross, MontageDown;  // plane tiles of a CITS scan
extern i16 LiveDisplayPlanes;         // planes a CITS scan shows (at most 16)
extern i16 SavedDisplayMode;          // display-mode word restored at the end
extern u16 DisplayOriginX, DisplayOriginY;
extern i16 ScanDisplayInitialised;    // 1 once the display is prepared
extern i16 ScanDisplayDisabled;       // set: the start leaves the display alone

// Raw values seen per channel by the live display; reset by every start.
extern i16 ScanRawMin[kScanChannelCount], ScanRawMax[kScanChannelCount];
extern i16 ScanRawMin2[kScanChannelCount], ScanRawMax2[kScanChannelCount];
extern i32 ScanRawMinL[kScanChannelCount], ScanRawMaxL[kScanChannelCount];
void ResetRawValueTrackers();

// What the scan start changed in the controller and the wind-up puts back.
struct ScanWindUpSnapshotType {
  i16 sampleHoldChanged;  // the main sample/hold bit or the clock was changed
  i16 mainSampleHold;     // the bit before the scan
  u8 clockIndex;
  i16 spsBit5Restore;     // SPS bit 5 must be put back
  i16 spsBit5;
};
extern ScanWindUpSnapshotType ScanWindUpSnapshot;

// What a spectroscopy point saves to resume the topography scan.
struct RestartStateType {
  i32 acqMode;
  i32 resumePoint;  // pixels
  i16 x, y;
  char title[40];   // title of the spectroscopy item
  CADCChannel adc;
  i16 savedSetting;  // AutoTitle of the scan
  i32 column;        // x, the first buffer's column offset on resume
};
extern RestartStateType RestartState;

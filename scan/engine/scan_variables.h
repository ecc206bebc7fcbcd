// The scan engine's shared variables: the size of the running scan, the
// progress counters, the scan slots, the acquisition-buffer tables and the
// acquired channels. Every module of the scan engine reads them; all run on
// the host's user-interface thread (ScanMode itself, read by workers, lives
// in scan_state.h).
#pragma once
#include "base/types.h"
#include "scan/hardware/adc_channels.h"

struct ImageHeaderType;

inline constexpr int kScanSlotCount = 4;
inline constexpr int kMaxScanBuffers = 2048;

// The acquired channels: data source (CADCChannel bit) and direction
// (1 forward, 2 backward); the first entry with source 0 ends the list.
struct ScanChannelType {
  i32 source;
  i32 direction;
};
inline constexpr int kScanChannelCount = 4;

// What the scan start changed in the controller and the wind-up puts back.
struct ScanWindUpSnapshotType {
  i16 sampleHoldChanged;  // the main sample/hold bit or the clock was changed
  i16 mainSampleHold;     // the bit before the scan
  u8 clockIndex;
  i16 spsBit5Restore;  // SPS bit 5 must be put back
  i16 spsBit5;
};

// What a spectroscopy point saves to resume the topography scan.
struct RestartStateType {
  i32 acqMode;
  i32 resumePoint;  // pixels
  i16 x, y;
  char title[40];  // title of the spectroscopy item
  CADCChannel adc;
  i16 savedSetting;  // AutoTitle of the scan
  i32 column;        // x, the first buffer's column offset on resume
};

// The scan engine's state as one record; the initialisers are the
// load-time values and Reset() puts them all back (the start-up does, and
// so does every test fixture of the engine). The acquisition-buffer tables
// are not part of it: InitialiseScanModule allocates them and
// FinishScanMenu frees them.
struct ScanEngineState {
  // Size of the running scan.
  i16 scan_nx = 0;                   // samples per line (all channels side by side)
  i16 scan_ny = 0;                   // lines (doubled for an up-down scan)
  i16 scan_pa = 0;                   // A/D samples averaged into one pixel
  i16 scan_pl = 0;                   // A/D samples per line in the buffers
  i16 ScanPlanes = 1;                // planes per line (1, or the CITS bias values)
  i16 CITSPlanes = 0;                // bias planes of a CITS scan
  i16 ChannelNx = 0, ChannelNy = 0;  // one channel's image
  i16 ChannelLineLength = 0;         // pixels of one channel's line
  i16 UpDownScan = 0;                // up half then down half
  i16 LapScan_ImageToGrab = -1;      // -1 none, 1 up half only, 2 whole image

  // Progress of the running scan.
  i32 CurBufRecv = 0;    // buffers received
  i32 CurPointRecv = 0;  // pixels received (next pixel to write)
  i32 CurLineProc = 0;   // lines converted and drawn

  // Data items that receive the scan; ScanSlotIndex selects the current one.
  ImageHeaderType* ScanSlots[kScanSlotCount] = {};
  i16 ScanSlotIndex = 0;

  i16 ScanNesting = 0;      // active MainScanFunction calls
  i16 ClosingFlag = 0;      // the scan module is being closed
  i16 StopAtEndOfScan = 0;  // 1: single scan
  i32 GrabRepeatCount = 0;  // grab-and-repeat scans still to run
  i32 GrabRepeatTotal = 0;
  i16 StartScanLevel = 0;  // nesting depth of StartScan

  ScanChannelType ScanChannels[kScanChannelCount] = {};

  // The live display of the running scan (prepared by the scan start).
  i16 DisplayNx = 512, DisplayNy = 512;    // live display in pixels
  i16 DispScaleX = 1, DispScaleY = 1;      // decimation, 1 when the image fits 512
  i16 MontageAcross = 1, MontageDown = 1;  // plane tiles of a CITS scan
  i16 LiveDisplayPlanes = 1;               // planes a CITS scan shows (at most 16)
  i16 SavedDisplayMode = 0;                // display-mode word restored at the end
  u16 DisplayOriginX = 0, DisplayOriginY = 0;
  i16 ScanDisplayInitialised = 0;  // 1 once the display is prepared
  i16 ScanDisplayDisabled = 0;     // set: the start leaves the display alone

  // Raw values seen per channel by the live display; reset by every start
  // (ResetRawValueTrackers).
  i16 ScanRawMin[kScanChannelCount] = {}, ScanRawMax[kScanChannelCount] = {};
  i16 ScanRawMin2[kScanChannelCount] = {}, ScanRawMax2[kScanChannelCount] = {};
  i32 ScanRawMinL[kScanChannelCount] = {}, ScanRawMaxL[kScanChannelCount] = {};

  ScanWindUpSnapshotType ScanWindUpSnapshot = {};
  RestartStateType RestartState = {};
  // Set when a Z-ramp curve switched the large-STS generator on; the curve
  // processing undoes that set-up and clears it.
  u8 LargeSTSCleanup = 0;

  void Reset() { *this = ScanEngineState{}; }
};
extern ScanEngineState ScanEngine;

// The engine's modules use the fields by their own names.
inline i16& scan_nx = ScanEngine.scan_nx;
inline i16& scan_ny = ScanEngine.scan_ny;
inline i16& scan_pa = ScanEngine.scan_pa;
inline i16& scan_pl = ScanEngine.scan_pl;
inline i16& ScanPlanes = ScanEngine.ScanPlanes;
inline i16& CITSPlanes = ScanEngine.CITSPlanes;
inline i16& ChannelNx = ScanEngine.ChannelNx;
inline i16& ChannelNy = ScanEngine.ChannelNy;
inline i16& ChannelLineLength = ScanEngine.ChannelLineLength;
inline i16& UpDownScan = ScanEngine.UpDownScan;
inline i16& LapScan_ImageToGrab = ScanEngine.LapScan_ImageToGrab;
inline i32& CurBufRecv = ScanEngine.CurBufRecv;
inline i32& CurPointRecv = ScanEngine.CurPointRecv;
inline i32& CurLineProc = ScanEngine.CurLineProc;
inline auto& ScanSlots = ScanEngine.ScanSlots;
inline i16& ScanSlotIndex = ScanEngine.ScanSlotIndex;
inline i16& ScanNesting = ScanEngine.ScanNesting;
inline i16& ClosingFlag = ScanEngine.ClosingFlag;
inline i16& StopAtEndOfScan = ScanEngine.StopAtEndOfScan;
inline i32& GrabRepeatCount = ScanEngine.GrabRepeatCount;
inline i32& GrabRepeatTotal = ScanEngine.GrabRepeatTotal;
inline i16& StartScanLevel = ScanEngine.StartScanLevel;
inline auto& ScanChannels = ScanEngine.ScanChannels;
inline i16& DisplayNx = ScanEngine.DisplayNx;
inline i16& DisplayNy = ScanEngine.DisplayNy;
inline i16& DispScaleX = ScanEngine.DispScaleX;
inline i16& DispScaleY = ScanEngine.DispScaleY;
inline i16& MontageAcross = ScanEngine.MontageAcross;
inline i16& MontageDown = ScanEngine.MontageDown;
inline i16& LiveDisplayPlanes = ScanEngine.LiveDisplayPlanes;
inline i16& SavedDisplayMode = ScanEngine.SavedDisplayMode;
inline u16& DisplayOriginX = ScanEngine.DisplayOriginX;
inline u16& DisplayOriginY = ScanEngine.DisplayOriginY;
inline i16& ScanDisplayInitialised = ScanEngine.ScanDisplayInitialised;
inline i16& ScanDisplayDisabled = ScanEngine.ScanDisplayDisabled;
inline auto& ScanRawMin = ScanEngine.ScanRawMin;
inline auto& ScanRawMax = ScanEngine.ScanRawMax;
inline auto& ScanRawMin2 = ScanEngine.ScanRawMin2;
inline auto& ScanRawMax2 = ScanEngine.ScanRawMax2;
inline auto& ScanRawMinL = ScanEngine.ScanRawMinL;
inline auto& ScanRawMaxL = ScanEngine.ScanRawMaxL;
inline ScanWindUpSnapshotType& ScanWindUpSnapshot = ScanEngine.ScanWindUpSnapshot;
inline RestartStateType& RestartState = ScanEngine.RestartState;
inline u8& LargeSTSCleanup = ScanEngine.LargeSTSCleanup;

// Acquisition buffers (allocated by InitialiseScanModule, freed by
// FinishScanMenu; null while the scan module is closed).
extern i16 NBuff;              // buffers queued; -1 when none
extern i16 BufferCleaning;     // 1 while DeallocateBuffers2821 runs
extern u32* BufferHandles;     // kMaxScanBuffers board buffer handles
extern u16** BufferAddresses;  // kMaxScanBuffers sample addresses
extern u8* BufferFree;         // kMaxScanBuffers flags, 1 = not queued

// Sets the raw-value trackers to their empty range.
void ResetRawValueTrackers();

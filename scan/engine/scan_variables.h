// The scan engine's shared variables: the size of the running scan, the
// progress counters, the scan slots, the acquisition-buffer tables and the
// acquired channels. Every module of the scan engine reads them; all run on
// the host's user-interface thread (ScanMode itself, read by workers, lives
// in scan_state.h).
#pragma once
#include "base/types.h"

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

// The scan state word and the wind-down of a running acquisition, as far as
// the hardware layer needs them; the scan engine builds its tick on these.
#pragma once
#include <atomic>

#include "base/types.h"

// ScanMode values.
enum : i32 {
  kScanClosed = 1,
  kScanIdle = 2,
  kScanScanning = 8,
  kScanPaused = 16,
  kScanAborted = 32,
  kScanFinished = 64,
  kScanAllPoints = 128,
  kScanNoise = 256,
  kScanNoiseAborting = 512,
  kScanVectorLitho = 1024,
  kScanRepeat = 2048,
};

// The scan state; read by worker threads.
extern std::atomic<i32> ScanMode;

// Stops the running acquisition so that no buffer stays queued and the board
// is back in single-value mode. `slot` is the scan slot (a data-item
// pointer) or null; returns 1.
i16 WindUpScan(void* slot, i16 reset_scan, i16 retract);

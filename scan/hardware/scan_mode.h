// The scan state word: the board and controller modules read it (a board
// failure aborts the scan), the engine drives it.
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

// What a fatal board error does to a running scan: the engine winds the scan
// up (buffers taken back, controller restored, tip retracted). The engine
// installs it when it is loaded; the board module then sets the state word
// to aborted.
void SetBoardFailureWindUp(void (*wind_up)());
void WindUpAfterBoardFailure();

// Point spectroscopy during a scan: a worker thread takes a topography
// image by moving the tip itself, pixel by pixel; at each point of the
// point list it stops, the user-interface side (PSPSProcessing, on every
// scan tick) measures a spectrum there through the scan engine's ordinary
// spectroscopy acquisition, and the worker then goes on. The worker shares
// with the user-interface thread only the atomics, the two queues and the
// image rows below points done / nx; the point list it walks is a copy
// taken at the start.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "base/types.h"
#include "scan/engine/worker_thread.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/spm_condition_record.h"

struct ImageHeaderType;

class CPSPS {
 public:
  CPSPS() = default;
  ~CPSPS();
  CPSPS(const CPSPS&) = delete;
  CPSPS& operator=(const CPSPS&) = delete;
  // The set-up from the point list of the spectroscopy settings; false when
  // no image could be made.
  [[nodiscard]] bool SetUp();

  void SetFinishFlag(u8 flag) { pause_.store(flag, std::memory_order_release); }
  void SetFinishFlags(u8 pause, u8 repeat);
  u8 GetFinishFlag() const { return pause_.load(std::memory_order_acquire); }
  // A spectrum has ended (the scan engine's end of an image).
  void RequestFinish();
  // The worker runs and pixels remain.
  bool IsPointsLeft() const;
  i32 PointsDone() const { return pointsDone_.load(std::memory_order_acquire); }
  // The worker waits at a listed point.
  bool AtPoint() const { return pointFlag_.load(std::memory_order_acquire) != 0; }
  // The grab button's toggle while the scan runs (user-interface thread
  // only): the host's button shows it.
  void ToggleGrab() { grab_ = grab_ ? 0 : 1; }
  bool GrabToggled() const { return grab_ != 0; }

  // Stops the worker: waits up to 30 s, else queues error 3.
  void Abort();
  // One user-interface step: the oldest queued error, new lines, the start
  // and end of a spectrum, the end of the scan.
  void MainProcessing();
  // The worker's whole topography scan.
  void DoTopoScan(std::stop_token stop);

  i32 nx = 0, ny = 0;
  ImageHeaderType* image = nullptr;  // null when the set-up failed or handed over
  u32 pixelPeriod = 0;               // us
  i32 gain = 1, offset = 0;          // of channel 0's A/D
  u32 acqMode = 0;                   // of the topography scan
  SPMCondition condition{};
  i32 linesShown = 0;
  i32 windowId = 100, secondWindowId = 104;
  u8 postProcessed = 0;
  WorkerErrorQueue errors;
  WorkerPostQueue posts;
  // Filled by the worker when it ends (read after its end).
  u32 durationMs = 0;
  f64 conversionsPerPixel = 0.0;

 private:
  void ProcessNewLines();
  void StartTheSPSScan();
  void EndTheSPSScan();
  void PostTopoScanProcessing();
  void CheckPoint(const std::stop_token& stop, i32 x, i32 y);
  i32 ReadADCAverage(i64 period_us);

  CSPSDisplay points_{};  // the sorted point list at the start
  u8 grab_ = 0;
  i32 adc_ = 0;
  i32 source_ = 0;
  i32 direction0_ = 1;
  u64 conversions_ = 0;
  // The spectrum's saved scan-engine state.
  CADCChannel savedAdc_{};
  u32 savedAcqMode_ = 0;
  u16 savedPreScan_ = 0;
  i16 savedFlag_ = 0;
  // The point whose spectrum runs (written by the worker before it raises
  // the point flag).
  std::atomic<i32> x_{0}, y_{0};
  std::atomic<i32> pointsDone_{0};
  std::atomic<u8> pointFlag_{0}, startRequest_{0}, spectrumFinished_{0}, pause_{0};
  // Wakes the worker waiting at a point when the point flag is cleared.
  std::mutex pointMutex_;
  std::condition_variable pointCleared_;
  void ClearPointFlag();
};

// The one object, or null.
CPSPS* PSPSObject();
// Starts a point-spectroscopy scan: 0 started, 1 refused or failed (nothing
// is left behind). With repeat the next scan starts when this one has gone.
i32 StartPSPSThread(u8 repeat);
// One user-interface step while the object exists; 0.
i32 PSPSProcessing();
bool PSPSThread_StillActive();

// Installs the object's queries into the scan engine (the scan module's
// start).
void InstallPSPSLinks();

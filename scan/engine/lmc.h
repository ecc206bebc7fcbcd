// The LMC object: repeated sweeps at one place (a force curve, a frequency
// or an amplitude sweep of the cantilever drive; each sweep one row, the
// rows averaged into spectra at the end), or force curves measured at every
// pixel of a square image by a worker thread that moves the tip itself,
// point by point. The worker does all hardware work of the measurement; the
// user-interface side (LMCProcessing, on every scan tick) shows the finished
// lines, reports the worker's queued errors, notices the end of the worker,
// makes the result data items and deletes the object. The worker shares with the
// user-interface thread only the atomics, the two queues and the image rows
// below points done / nx (complete before points done says so); everything
// else it reads is copied into the object before it starts.
#pragma once
#include <atomic>
#include <memory>
#include <stop_token>

#include "base/types.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/worker_thread.h"
#include "scan/hardware/spm_condition_record.h"

struct ImageHeaderType;

// The LMC modes.
inline constexpr u32 kLMCForceCurve = 1;
inline constexpr u32 kLMCFrequencySweep = 2;
inline constexpr u32 kLMCAmplitudeSweep = 4;
inline constexpr u32 kLMCMapping = 8;

// The zero-deflection search of a force curve gives up after this many
// steps of the Z drive.
inline constexpr i32 kZeroDeflectionSteps = 20000;

class CLMC {
 public:
  CLMC();
  ~CLMC();
  // The set-up of the measurement from LMCantileverParam (the object must
  // already be the one object); false when refused or the item could not
  // be made.
  [[nodiscard]] bool SetUp();
  CLMC(const CLMC&) = delete;
  CLMC& operator=(const CLMC&) = delete;

  // The pause flag: set by the scan engine's pause, cleared by its continue
  // and by dl_pb_LMCantilever_Start.
  void SetFinishFlag(u8 flag) { pause_.store(flag, std::memory_order_release); }
  u8 GetFinishFlag() const { return pause_.load(std::memory_order_acquire); }
  // True while the worker runs and points remain.
  bool IsPointsLeft() const;
  bool IsMapping() const { return mode == kLMCMapping; }
  // A mapping image whose hold flag is clear and a threshold enabled.
  static bool HasThresholdImage(const ImageHeaderType* header);
  i32 PointsDone() const { return pointsDone_.load(std::memory_order_acquire); }

  // Stops the worker: waits up to 30 s, else queues error 3.
  void Abort();
  // One user-interface step: the oldest queued error, new lines, the end.
  void MainProcessing();

  // The worker's whole measurement.
  void DoLMCScan(std::stop_token stop);

  // Sweep value of point i of n (nm, V, kHz or nm of drive by mode).
  f64 GetXAxis(i32 i, i32 n) const;
  // Points per sweep.
  i32 SweepPoints() const;
  // The ramp runs out and back (the first half of the points out).
  bool ThereAndBackRamp() const { return (param_.rampCode & (32 | 64 | 512 | 1024)) != 0; }

  i32 nx = 0, ny = 0;
  i32 hmask = 0, vmask = 0;
  u32 mode = 0;
  ImageHeaderType* image = nullptr;  // null when the set-up failed or handed over
  u64 topoPeriod = 0;                // us per topography pixel
  u64 lmcPeriod = 0;                 // us per sweep point
  i32 gain[4] = {}, offset[4] = {};
  SPMCondition condition{};
  i32 linesShown = 0;
  u8 postProcessed = 0;
  WorkerErrorQueue errors;
  WorkerPostQueue posts;

  // The unit's drive before the measurement.
  f64 savedAmplitude = 0.0, savedFrequency = 0.0;  // V, kHz
  // Filled by the worker when it ends (read after its end).
  u32 durationMs = 0;
  f64 conversionsPerPixel = 0.0;

 private:
  void ProcessNewLines();
  void PostLMCScanProcessing();
  // The results: one spectrum per channel of the averaged sweeps, or the
  // map (its threshold image made from the hit records first).
  void PostSweeps();
  void PostMapping(i32 rows);
  void MakeThresholdImage(i32 rows);
  bool Stopped(const std::stop_token& stop) const { return stop.stop_requested(); }
  // Worker pieces.
  bool DoSPSScan(const std::stop_token& stop, i32 x, i32 y, u16 hold, bool store);
  bool ZeroDeflectionSearch(const std::stop_token& stop);
  // Applies a sweep value: kinds 1 and 8 the Z drive or the bias, 2 the
  // drive frequency (kHz), 4 the drive amplitude (nm).
  void SetXAxis(u32 kind, f64 value);
  // The threshold hit (1 or 2) of a sweep point's values, 0 for none;
  // `values` are the channels' readings (mapping: the deflection).
  i32 ThresholdHit(const i32* values) const;
  void MapRows(const std::stop_token& stop);
  i32 ReadADCAverage(i32 channel, i64 period_us);
  i32 GetADCAverage(i32 channel, i64 period_us);
  void WaitUs(i64 us);

  wint_LMCantileverType param_{};  // the settings the measurement runs with
  i16 softDialog_ = 0;             // Enable_LMCSoftFC_Dlg at the start
  f64 zNmPerVolt_ = 1.0;           // the scanner's Z drive
  f64 zRangeFactor_ = 1.0;         // the piezo range / 10
  i32 adc_[4] = {};                // A/D channel of each scan channel's source
  i32 source_[4] = {};
  i32 direction0_ = 1;
  i32 channels_ = 1;  // channels read per sweep point; mapping: the points per sweep
  i32 planes_ = 0;    // mapping planes filled (at most the points per sweep)
  f64 zBase_ = 0.0;
  i32 biasFactor_ = 1;
  u64 conversions_ = 0;
  std::atomic<i32> pointsDone_{0};
  std::atomic<u8> pause_{0};
};

// The one object, or null.
CLMC* LMCObject();

// Starts a measurement of the mode in LMCantileverParam: 0 started, 1
// refused or failed (nothing is left behind).
i32 StartLMCThread();
// One user-interface step while the object exists; 0.
i32 LMCProcessing();
// True while the worker has not ended.
bool LMCThread_StillActive();

// Installs the object's links into the scan engine and hardware layer (the
// scan module's start).
void InstallLMCLinks();

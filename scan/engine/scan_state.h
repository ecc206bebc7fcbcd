// The scan state word, the objects of other modules the scan state reports
// on, and the wind-down of a scan (`WindUpScan`: buffers taken back,
// controller restored from the start's snapshot, optional retract).
#pragma once
#include <string>

#include "base/types.h"
#include "scan/hardware/scan_mode.h"

struct ImageHeaderType;

// The objects of other modules that the scan state reports on. Each query
// may stay unset: there is no such object then.
struct MaintenanceScanProgress {
  i16 running;
  i16 scansDone;  // scans of the current step so far
  i16 scansPerStep;
  i16 stepsRemaining;
};
struct ScanObjectLinks {
  // Point spectroscopy: points still to measure, and the points measured.
  i32 (*psps_points_left)() = nullptr;
  i32 (*psps_point_count)() = nullptr;
  // LMC mapping: points still to measure, and the lines of its object.
  i32 (*lmc_points_left)() = nullptr;
  i32 (*lmc_lines)() = nullptr;
  // A running macro's repetition (1-based) and total; false outside a
  // repeating macro.
  bool (*macro_repetition)(i32* current, i32* total) = nullptr;
  // Whether a macro runs, and its step of the host's tick (run before the
  // scan engine's own work while it runs).
  bool (*macro_running)() = nullptr;
  void (*macro_step)() = nullptr;
  // The maintenance scan's progress (null when none) and its step machine
  // (1 scan started, 2 step done, 3 finished).
  MaintenanceScanProgress* (*maintenance)() = nullptr;
  void (*maintenance_step)(i16 event) = nullptr;
  // The path the image of the maintenance step is saved under; false when
  // none can be made.
  bool (*maintenance_image_path)(std::string* path) = nullptr;
};
void SetScanObjectLinks(const ScanObjectLinks& links);
const ScanObjectLinks& GetScanObjectLinks();

// Winds the acquisition down: counters and trackers cleared, the
// controller restored from the wind-up snapshot, the tip optionally
// retracted, the live display closed, the buffers taken back and the slot's
// item freed (without a slot: every scan item). `slot` is an element of
// ScanSlots or null. With `retract` the feedback is held and the tip
// settles before the scan is reset (only when the feedback is not already
// on hold and the stage flag is set). Returns 1.
i16 WindUpScan(ImageHeaderType** slot, i16 reset_scan, i16 retract);

// The simulated coarse stage ("/INTCS "): a worker thread, SOFT_ScanThread,
// integrates the positions of the three axes from the drive directions and
// the drive speed in the controller's register shadow; the stage read-out
// then returns these positions. Travel is 0.2 x speed^2 units per second,
// held within each axis's limits. Also the two helpers of the stage
// commands: stopping an axis at the end of its travel and choosing the
// direction toward a target.
#pragma once
#include "base/types.h"

struct wint_CoarseStageAdvParamType;

// The thread's wait between passes (ms).
inline constexpr u32 kSoftStagePeriodMs = 1;

// Starts the thread (the scan engine's initialisation, with the option on);
// a second start while it runs does nothing.
void StartSoftScanThread();
// Stops it: the thread leaves its wait at once and is joined.
void StopSoftScanThread();
bool SoftStageRunning();

// Start positions = positions and start time = now; skipped when the data
// lock is not free within 50 ms.
void SoftStageSnapshot();
// Copies the positions into a non-null array of three; leaves it unchanged
// when the data lock is not free within 50 ms.
void SoftStageGetPositions(f64* positions);
// Takes the axis limits {min, max} of the advanced stage settings.
void SoftStageSetLimits(const wint_CoarseStageAdvParamType& settings);
// Puts the stage back to 0 on every axis (library load).
void SoftStageReset();

// 1 after setting *state to 1 (stop) when the axis has reached the end it
// travels toward, else 0. Axis 0 X, 1 Y, 2 Z.
i16 IsTargetReached(i32 axis, i32* state, f64 min, f64 max, f64 position);
// The drive state (1, 2 or 3) that moves the axis toward the target.
i32 GetMoveDirection(i32 axis, f64 target, f64 current);

// Drift points: thermal drift moves the sample under the tip. The person
// marks the same feature in images taken at different times; from up to
// three such points the library fits the drift velocity in X and Y and,
// while the correction is on, moves the scan offset at each scan start by
// the velocity times the time since the last correction.
#pragma once
#include <cstddef>
#include <cstring>

#include "base/types.h"

#pragma pack(push, 1)
struct DriftPointSlot {
  u32 used;
  f64 scanOffsetX, scanOffsetY;  // the scan offsets when the point was set (nm)
  f64 x, y;                      // the feature's absolute tip position (nm)
  u64 time;                      // when the feature was scanned (local file time)
};

// The one drift record (slot 0 the newest point).
struct DriftPoints {
  DriftPoints() { std::memset(this, 0, sizeof *this); }
  // Forgets the last correction time (the next scan start only stamps it).
  void Reset() { lastCorrection = 0; }

  u32 correctionOn;
  f64 velocityX, velocityY;  // nm per second
  u32 velocityValid;
  DriftPointSlot slot[3];
  u64 lastCorrection;  // 0 = none yet
};
#pragma pack(pop)
static_assert(sizeof(DriftPointSlot) == 44);
static_assert(sizeof(DriftPoints) == 164);
static_assert(offsetof(DriftPoints, velocityX) == 4 && offsetof(DriftPoints, velocityValid) == 20 &&
              offsetof(DriftPoints, slot) == 24 && offsetof(DriftPoints, lastCorrection) == 156);

extern DriftPoints DriftPointData;

// Starts the pick of a drift point over the frame (pick type 31).
void SetDriftPoint();
// One pick event: shows where the pointer is and when it was scanned; a
// click on a scanned image adds the point and ends the pick. 1 when ended.
i16 ShowDriftPointInfo(i16 buttons, i16 x, i16 y);
void AddDriftPoint(f64 x, f64 y, u64 time);
// Slot 0..2, or -1 for the oldest used slot.
void ClearDriftPoint(i32 n);
void CalculateDrift();
// At a scan start: with the correction on and a velocity known, moves the
// offsets by the drift since the last correction; true when they moved.
bool ApplyDriftCorrection();

// The texts of the advanced scan parameters: "%d:%d,%d @ %d:%02d:%02d" for
// a used slot, empty otherwise.
void DriftPointText(int slot, char* text, std::size_t size);

// Installs the pick handler; back to the load-time state.
void InstallDriftPoints();
void ResetDriftPoints();

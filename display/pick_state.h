// The pick in progress, one record per library: what the host was asked to
// pick over, the points collected so far, the outline's save buffer and the
// "Cursor Information" window. Both the point collection and the direct
// tracking of the pointer read and write it.
#pragma once
#include "base/types.h"

struct PointSelectionState {
  u32 infoWindow = 0;      // handle of "Cursor Information"; 0 = none open
  i16* pointsX = nullptr;  // the requesting operation's arrays, one entry a point
  i16* pointsY = nullptr;  // (null: no point collection open)
  i16 numberOfPoints = 0;  // 2 or 3
  i16 pointIndex = 0;      // points fixed so far; the cursor's point is stored here
  i16 regionType = 0;      // outline of the points; the running operation may read it
  i16 worldCoordinates = 0;
  i16 repeatEvents = 1;      // a held button keeps reporting
  u8* saveBuffer = nullptr;  // kSelectionBufferBytes, held from the start to the end of a pick
  i16 pickLeft = 0, pickTop = 0, pickRight = 511, pickBottom = 511;  // given to the host
  i16 busy = 0;
  i16 lastButtons = 0;
  i16 pickType = 0;  // type of the point collection in progress; 0 none

  // The values at load; a save buffer still held is released.
  void Reset();
};

extern PointSelectionState PointSelection;

// Button bits of a pick event: 0 is a plain move.
inline constexpr i16 kPickPrimary = 1;
inline constexpr i16 kPickSecondary = 2;
inline constexpr i16 kPickAbort = 4;

// Pick types.
inline constexpr i16 kPickRotationPoints = 1;
inline constexpr i16 kPickTranslateVector = 7;
inline constexpr i16 kPickExtractArea = 9;
inline constexpr i16 kPickSpecMeasure = 13;
inline constexpr i16 kPickZoomSpec = 14;
inline constexpr i16 kPickLatticeCell = 15;
inline constexpr i16 kPickFftWindowSet = 16;
inline constexpr i16 kPickDefineLUT = 17;
inline constexpr i16 kPickTipPosition = 19;
inline constexpr i16 kPickCITSDisplayXxY = 20;
inline constexpr i16 kPickZoomScanArea = 23;
inline constexpr i16 kPickCITSExtractSelect = 24;
inline constexpr i16 kPickFftWindowClear = 25;
inline constexpr i16 kPickDragScanOffset = 30;
inline constexpr i16 kPickDriftPoint = 31;
inline constexpr i16 kPickCrossSectionAB = 32;
inline constexpr i16 kPickExtractSpectra = 33;

// The host code of every point collection.
inline constexpr i16 kPickHostCode = 2;

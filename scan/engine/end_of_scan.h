// The end of a scan: the finished image handed to the processing and the
// engine set for the next scan of a repetition or made idle; closing the
// live display; the half of an up-down image that is kept; and the two
// spectroscopy helpers of the processing (the capacitive coupling
// reference image and the value of a spectrum where its X changes sign).
#pragma once
#include "base/memory.h"
#include "base/types.h"

struct ImageHeaderType;

// The coupling-correction reference image (null handle outside the
// processing) and whether the running acquisition uses the correction.
extern MemHandleType CouplingReference;
extern i32 CouplingCorrectionOn;

// Called by the scan tick when every point of the image in scan slot `i`
// arrived: the item is stamped and processed, the acquisition wound down,
// and the engine left repeating (2048) or as the processing left it.
void DoEndOfScan(i32 i);

// Closes the live display: frame drawn, contents recorded, display mode
// restored; with `restore_offset` the display offset goes back to the
// live display's origin.
void FinishDisplay(i16 restore_offset);

// Keeps one half of an up-down image in the slot's item (the second half in
// reverse line order) and shrinks the item to it.
void LapScanPreProcessing(ImageHeaderType** slot);

// A spectrum of n Y values followed by n X values: the Y value interpolated
// where X changes sign after `start`; the largest finite f32 when it does
// not.
f32 FindZeroCrossingValue(const f32* spectrum, i32 n, i32 start);

// The capacitive coupling reference of a mapping item: a 16-bit image at
// zero bias, interpolated between the two planes whose voltages first lie
// on either side of 0 V, less the ADC offset of the source. Null handle
// when the item has no mapping set (reported), the memory is short (0x8315)
// or no two neighbouring planes straddle 0 V.
MemHandleType CCCCimage(const ImageHeaderType* item, i32 source);

// Frees the block of a valid handle.
void FreeMemHandle(MemHandleType handle);

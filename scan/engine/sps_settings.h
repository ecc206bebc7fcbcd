// The spectroscopy set-up of the controller and the single buffered A/D
// acquisition. Before a curve (modes 12-16) or a spectroscopy mapping (mode
// 11, whose every pixel is a curve of the mapping's curve mode) the bias-ramp
// generator is programmed from the curve's settings in sts_param: ramps of
// fewer than 256 points through the analogue generator (amplitude and offset
// registers, extended by 16 points before the start), longer ones through the
// large-STS point table; the Z-ramp modes (14-16) move Z instead of the bias.
// DoADC takes a few A/D channels at a given clock into one buffer, outside any
// scan, with the notification tag 12288.
#pragma once
#include "base/types.h"

// Programs the ramp, direction, sample/hold, bias-point count, curve clock,
// pixel number and acquisition mode for `mode` (11-16) with `points` points
// per curve. 1 set up; 0 refused: the user declined the 0 V question of an
// S-V ramp, or a controller word could not be sent (reported with its
// catalogue error where it failed). Nothing is acquired after a refusal.
i16 InitialiseSPSSettings(i32 mode, i32 points);

// Undoes the large-STS Z set-up of a Z-ramp curve (LargeSTSCleanup set):
// output-source bit 7, the Z-scan offset and the large-STS generator back,
// the bias written again, all under a held main sample/hold. Clears the
// flag; nothing when it is clear. The curve processing calls it.
void UndoLargeSTSSetUp();

// DoADC's results.
enum : i16 {
  kDoADCDone = 0,
  kDoADCError = 1,     // a set-up call failed or the driver sent an error message
  kDoADCTimedOut = 2,  // no buffer within n x s / f seconds + 250 ms
};

// Acquires `samples` samples of each of the `count` channels of `channels`
// at `clock_hz`, interleaved, into out[count x samples] as signed values.
// On every exit the subsystem is stopped, its buffer taken back and freed
// and the board returned to single-value mode.
i16 DoADC(i16 count, const i16* channels, f64 clock_hz, i16 samples, i16* out);

// The physical value (ADC2real) of the first or second latest single A/D
// reading: the first two values the latest completed DoADC delivered (the
// first sample of its first two list entries), 0 before any.
f32 ADC2realLatest1(i32 source, i32 gain, i32 offset, i32 reference);
f32 ADC2realLatest2(i32 source, i32 gain, i32 offset, i32 reference);

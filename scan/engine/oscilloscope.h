// The oscilloscope: up to two ADC signals shown as traces in a host window
// while no scan runs. The host hands over its window (InitOscil), arms one
// block acquisition on the A/D subsystem (StartOscilDA), waits for the
// notice 1170 that the notification ring posts to that window when the block
// is full, and takes the block converted into screen units (GetOscilData),
// which leaves the oscilloscope ready to be armed again. Every other use of
// the A/D subsystem stops it first (OscilStop). User-interface thread only.
#pragma once
#include "base/types.h"
#include "platform/daq_board.h"
#include "scan/hardware/stored_blocks.h"

// OscilStts values (3 is never used).
enum : u32 {
  kOscilOff = 0,
  kOscilAcquiring = 1,
  kOscilPaused = 2,
  kOscilReady = 4,
};

// Screen units: a trace is eight divisions high and 2047 counts span them.
inline constexpr i32 kOscilMaxPoints = 2048;
inline constexpr i32 kOscilMaxTraces = 2;

// One entry of the trace-source table; the oscilloscope fills entries 0 and
// 1, the noise analysis all four.
struct OscilSourceEntry {
  u32 source;
  u32 spare;
};
inline constexpr int kOscilSourceEntries = 4;
extern OscilSourceEntry OscilSourceTable[kOscilSourceEntries];

extern u32 OscilStts;
extern i16 OscilInitialised;
extern u32 OscilWindow;
// The block buffer: board handle (0 none), its samples, and 1 while no
// buffer is outstanding.
extern vorlan::platform::OlHandle OscilBufNo;
extern u16* OscilBufPtr;
extern i16 OscilBufFree;
// The parameters of the running acquisition.
extern wint_OscilParamType OscilRunParam;

// Stores the window and makes the oscilloscope ready; 0.
i32 InitOscil(u32 window);
// 0 when a running oscilloscope was finished, 1 otherwise; always off after.
i16 FinishOscil();
// 0 when an acquisition was started (or nothing is to be acquired), else 1.
i16 StartOscilDA(const wint_OscilParamType* param);
// Converts the finished block into `data` (trace 0, then trace 1 after
// `points` values); 0 when delivered. Always leaves the oscilloscope ready.
i16 GetOscilData(i16* data, const wint_OscilParamType* param);
u16 OscilPause(u16 pause);
// Stops a running acquisition and gives its buffer back to the board.
void OscilStop();
// 1 while the oscilloscope acquires (the controller read-outs keep away from
// the A/D subsystem then), else 0.
i16 OscilAbort();

// The A/D clock frequency (Hz) for a time base code 1..27.
f64 GetOscilClockFrequency(i32 time_base, i32 points, i32 traces);
// Source units per division of a sensitivity code 1..25.
f64 ConvertOscilSesitivity(u32 code);
// Traces whose source is not 0 (0..2).
i32 OscilTraceCount(const wint_OscilParamType* param);
// Converts `points` signed samples (every `stride`-th from `first`) of a
// source into screen units in `out`; 1 when the source is 0.
i16 OscilConvertTrace(const OscilTraceParam* trace, const i16* first, i16* out, i32 source,
                      i32 points, i32 gain, i32 offset, i32 amp_gain, i32 stride);

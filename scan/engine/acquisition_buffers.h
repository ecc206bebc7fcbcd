// The ring of acquisition buffers of a scan: allocated, filled with 0x01
// bytes (sample 0x0101 marks "not yet acquired"), queued on the board's A/D
// subsystem, taken back and freed; and the A/D configuration for an
// acquisition mode (clock, trigger, channel and gain lists).
#pragma once
#include "base/types.h"

// The host window that receives the board's messages (from the start-up
// record; 0 until the start-up names one).
extern u32 ScanHostWindow;

// Sample value of a buffer entry the board has not written.
inline constexpr u16 kUnfilledSample = 0x0101;

// 0 success, else the OR of the failing statuses (1 for an unknown mode).
// On failure nothing stays queued.
u32 InitialiseBuffers2821(i32 mode, i32 start_point);
void DeallocateBuffers2821(i32 mode);
// setip_ADC and the subsystem configuration; true when both succeeded.
bool Initialise2821_Acq(i32 mode);
u16 setip_ADC(i32 mode);

// True for the acquisition modes that use the buffer ring (1-20, 22-32).
bool IsBufferedAcqMode(i32 mode);
// The number of A/D channels an acquisition mode reads (1, 2 or 4; 0 for a
// mode outside the channel table).
i32 AcqModeChannelCount(i32 mode);

// The noise analysis: the four ADC channels of the current channel set are
// sampled continuously, one second-long block after another (2000 samples
// of each at 8 kHz), and the minimum, maximum and mean of every channel in
// each block go to the host's scan-information display. It runs in scan
// state 256; the scan tick calls ProcessNoiseAnalysis while the state is 256
// or 512 (stop requested: the analysis ends after the block in progress).
// User-interface thread only.
#pragma once
#include "base/types.h"
#include "platform/daq_board.h"

inline constexpr u32 kNoiseChannels = 4;
inline constexpr u32 kNoiseGroups = 2000;  // samples of each channel
inline constexpr u32 kNoiseSamples = kNoiseChannels * kNoiseGroups;
inline constexpr u32 kNoiseTimeOutMs = 2000;

extern vorlan::platform::OlHandle NoiseBufNo;
extern u16* NoiseBufPtr;
extern u32 NoiseStartTime;
extern u32 NoiseTimeOut;

// Starts the analysis (scan state 256) when the controller is present.
void StartNoiseAnalysis();
// Arms one block acquisition; 0 when started, 1 on failure.
i16 SetupNoiseAnalysis();
// One step of the running analysis: the next board message, or the time-out.
void ProcessNoiseAnalysis();
// Minimum, maximum and mean of each channel of a block (converted in place
// to signed codes) into the scan's range arrays, then shown.
void AnalyseNoiseBuffer(u16* block);

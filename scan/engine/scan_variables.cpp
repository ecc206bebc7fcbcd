/*
 * Defines the scan engine's shared state and resets its raw-value ranges inverted, minimum at the
 * type's top and maximum at its bottom.
 */
#include "scan/engine/scan_variables.h"

ScanEngineState ScanEngine;

i16 NBuff = -1;
i16 BufferCleaning = 0;
u32* BufferHandles = nullptr;
u16** BufferAddresses = nullptr;
u8* BufferFree = nullptr;

void ResetRawValueTrackers() {
  for (int i = 0; i < kScanChannelCount; ++i) {
    ScanRawMin[i] = ScanRawMin2[i] = 32767;
    ScanRawMax[i] = ScanRawMax2[i] = -32768;
    ScanRawMinL[i] = 2147483647;
    ScanRawMaxL[i] = -2147483647 - 1;
  }
}

#include "scan/engine/scan_variables.h"

i16 scan_nx = 0, scan_ny = 0, scan_pa = 0, scan_pl = 0;
i16 ScanPlanes = 1;
i16 CITSPlanes = 0;
i16 ChannelNx = 0, ChannelNy = 0;
i16 ChannelLineLength = 0;
i16 UpDownScan = 0;
i16 LapScan_ImageToGrab = -1;

i32 CurBufRecv = 0, CurPointRecv = 0, CurLineProc = 0;

ImageHeaderType* ScanSlots[kScanSlotCount] = {};
i16 ScanSlotIndex = 0;

i16 ScanNesting = 0;
i16 ClosingFlag = 0;
i16 StopAtEndOfScan = 0;
i32 GrabRepeatCount = 0;
i32 GrabRepeatTotal = 0;
i16 StartScanLevel = 0;

i16 NBuff = -1;
i16 BufferCleaning = 0;
u32* BufferHandles = nullptr;
u16** BufferAddresses = nullptr;
u8* BufferFree = nullptr;

ScanChannelType ScanChannels[kScanChannelCount] = {};

i16 DisplayNx = 512, DisplayNy = 512;
i16 DispScaleX = 1, DispScaleY = 1;
i16 MontageAcross = 1, MontageDown = 1;
i16 LiveDisplayPlanes = 1;
i16 SavedDisplayMode = 0;
u16 DisplayOriginX = 0, DisplayOriginY = 0;
i16 ScanDisplayInitialised = 0;
i16 ScanDisplayDisabled = 0;

i16 ScanRawMin[kScanChannelCount], ScanRawMax[kScanChannelCount];
i16 ScanRawMin2[kScanChannelCount], ScanRawMax2[kScanChannelCount];
i32 ScanRawMinL[kScanChannelCount], ScanRawMaxL[kScanChannelCount];

void ResetRawValueTrackers() {
  for (int i = 0; i < kScanChannelCount; ++i) {
    ScanRawMin[i] = ScanRawMin2[i] = 32767;
    ScanRawMax[i] = ScanRawMax2[i] = -32768;
    ScanRawMinL[i] = 2147483647;
    ScanRawMaxL[i] = -2147483647 - 1;
  }
}

ScanWindUpSnapshotType ScanWindUpSnapshot = {};

RestartStateType RestartState = {};

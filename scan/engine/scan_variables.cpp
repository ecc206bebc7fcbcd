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

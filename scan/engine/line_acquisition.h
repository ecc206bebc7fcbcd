// Taking finished acquisition buffers into the current image: the buffer-done
// messages of the scan, and one buffer's samples converted, de-interleaved,
// reversed and inverted into the data item for each acquisition mode.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// 1 when a buffer-done message of the scan was taken from the ring, else 0.
i16 LineArrived();
// Takes one buffer into the item; the number of raw samples taken (0 when
// none was taken or on error).
i32 GetNewScanLine(ImageHeaderType* item, i32 mode);

void ReverseLine(u16* values, u32 n);
void InvertChannelLine(u16* line, i32 n, i32 channels, u32 channel, i32 source);
// The complement of a mapping sample when the item's mapping source is the
// current (4 or 8), else the sample.
u16 InvertCITSSample(const ImageHeaderType* item, u16 value);

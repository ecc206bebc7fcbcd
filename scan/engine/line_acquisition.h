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
// The board delivers each line with a notice. Called on every tick of a
// board scan: when no line came for longer than `limit_ms`, the lines the
// board completed without a notice (a notice lost on the way) are taken in;
// when there are none, the board has stopped delivering (a buffer that never
// completes) and the scan ends through its failure path, reported, its
// buffers given back, instead of waiting for ever.
void WatchLineDelivery(ImageHeaderType* item, i32 mode, u32 limit_ms);
// Every scan start watches its own delivery afresh.
void ResetLineDeliveryWatch();

void ReverseLine(u16* values, u32 n);
void InvertChannelLine(u16* line, i32 n, i32 channels, u32 channel, i32 source);
// The complement of a mapping sample when the item's mapping source is the
// current (4 or 8), else the sample.
u16 InvertCITSSample(const ImageHeaderType* item, u16 value);

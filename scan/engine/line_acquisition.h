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

// What the line acquisition needs of the spectroscopy-mapping data sets
// built on top of the scan engine. Until installed the stated default holds.
struct LineAcquisitionLinks {
  // The pixels (scan_nx x scan_ny, row-major) of plane `plane` of the item's
  // mapping data set, or null. Default: the item has no planes to fill.
  u16* (*cits_plane)(ImageHeaderType* item, i32 plane) = nullptr;
  // The data source of the item's mapping data set. Default 0.
  i32 (*cits_source)(const ImageHeaderType* item) = nullptr;
};
void SetLineAcquisitionLinks(const LineAcquisitionLinks& links);

void ReverseLine(u16* values, u32 n);
void InvertChannelLine(u16* line, i32 n, i32 channels, u32 channel, i32 source);
// The complement of a mapping sample when the item's mapping source is the
// current (4 or 8), else the sample.
u16 InvertCITSSample(const ImageHeaderType* item, u16 value);

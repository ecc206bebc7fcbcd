// Raw and ASCII dumps. Raw: the current image's 16-bit pixels (nx*ny*2 bytes) or, for an
// item with FFT data, its complex values (nx*ny*8 bytes), with no header;
// and their import as a new image of 128, 256 or 512 pixels a side.
#pragma once
#include <cstdint>

#include "base/types.h"

// Writes the raw dump of the current item. 0 ok, 1 failure (reported; a
// failed save can leave a partial file).
i32 SaveImageRawData(const char* path);
// Imports a raw pixel dump as a new current image after the current item.
// The side follows from the file length; a longer file may have its first
// bytes skipped (the person is asked). 0 ok, 1 failure or cancelled (the
// list and the current item are left as they were). FFT dumps (fft set)
// are not imported yet: an internal error.
i32 ImportRawImage(bool fft, const char* path, bool trace, bool noDisplay);
// Writes the ASCII dump of the current item: the same values as decimal
// text, each followed by one blank, no line breaks ("%d " per pixel, "%f "
// per real and imaginary part). 0 ok, 1 failure (reported).
i32 SaveAsciiData(const char* path);
// Imports an ASCII pixel dump of 16384, 65536 or 262144 values as a new
// current image. 0 ok, 1 failure (reported; the list and the current item
// are left as they were). FFT dumps (fft set) are not imported yet: an
// internal error.
i32 ImportAsciiImage(bool fft, const char* path, bool trace, bool noDisplay);
// True for the lengths of raw pixel dumps of the three image sides.
bool IsRawImageLength(std::int64_t length);

// Raw and ASCII dumps. Raw: the current image's 16-bit pixels (nx*ny*2 bytes) or, for an
// item with FFT data, its complex values (nx*ny*8 bytes), followed, when the
// item has a mapping set, by every plane of the set as physical values (row
// by row, cx f32 each); no header. Their import as a new image of 128, 256
// or 512 pixels a side, and the plain memory-block file.
#pragma once
#include <cstdint>

#include "base/types.h"

struct ImageHeaderType;

// Writes the raw dump of the current item. 0 ok, 1 failure (reported; a
// failed save can leave a partial file).
i32 SaveImageRawData(const char* path);
// Imports a raw pixel dump as a new current image after the current item.
// The side follows from the file length; a longer file may have its first
// bytes skipped (the person is asked). With `fft` the file holds complex
// values: they become the item's FFT data and its pixels their display
// image. 0 ok, 1 failure or cancelled (the list and the current item are
// left as they were).
i32 ImportRawImage(bool fft, const char* path, bool trace, bool noDisplay);
// Writes the ASCII dump of the current item: the same values as decimal
// text, each followed by one blank, no line breaks ("%d " per pixel, "%f "
// per real and imaginary part, "%f " per mapping-plane value). 0 ok, 1
// failure (reported).
i32 SaveAsciiData(const char* path);
// Imports an ASCII pixel dump of 16384, 65536 or 262144 values as a new
// current image. 0 ok, 1 failure (reported; the list and the current item
// are left as they were). With `fft` the file holds 16384, 65536 or 262144
// complex values (real and imaginary part each).
i32 ImportAsciiImage(bool fft, const char* path, bool trace, bool noDisplay);
// True for the lengths of raw pixel dumps and raw FFT dumps of the three
// image sides.
bool IsRawImageLength(std::int64_t length);
bool IsRawFftLength(std::int64_t length);

// Writes a block whose first u32 is its own length in bytes, creating or
// truncating the file (0x8008 when it cannot be opened, 0x800B when the write
// fails).
void WriteMemoryBlockFile(const char* path, const void* block);

// The rows of an item's mapping set as physical values, for the dumps: cx
// values of row `row` of plane `plane` into `values`. Defined by the mapping
// module; without it (scanlib) there is nothing to convert and the result
// is false.
bool MappingRowValues(const ImageHeaderType* item, i32 plane, i32 row, f32* values);

// The ASCII header: an item's information lines as text, for use beside a
// raw or ASCII dump.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Writes one line per line of the item's information panel, then for images
// (in scanlib for every item) the values at raw 0 and 0xffff and a line
// naming the measurement. 0 when the file was written, 1 otherwise
// (reported; a null item is error 0x8300).
i32 SaveAsciiHeader(ImageHeaderType* item, const char* path);

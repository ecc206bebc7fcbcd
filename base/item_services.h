// Services that the data items need from modules built beside them: the
// display's frame stores and output tables, the spectroscopy-mapping and
// reference-spectrum code, and the host notification. Each is declared here
// with its owner's name and signature; the owner defines it, and that
// definition replaces the weak default in item_services.cpp. The defaults
// keep the data items usable (and testable) in a build without the owner:
// none of the attachments they release can exist without their owner.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Display: output table 0 as three byte planes of 256 entries (the colour
// table a new record starts with). Default: all zero.
void ReadOutputTable0(u8* red, u8* green, u8* blue);

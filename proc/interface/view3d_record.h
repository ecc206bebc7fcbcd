// The 3-D view record of an image (C3DParam) as the library fills it, and
// the defaults of the 3-D settings block kept in an image's header.
#pragma once
#include "base/types.h"

struct C3DParam;
struct ImageHeaderType;

// Fills the record from an image: 1 filled; 0 with the internal error for a
// null record or item or an item that is not an image.
int Populate3DParam(ImageHeaderType* item, C3DParam* record);
int Populate3DParamCurrent(C3DParam* record);

// Writes the settings block's defaults into the header when the block was
// never set (its first 32-bit field 0).
void Init3DSettingsBlock(ImageHeaderType* item);

// One voltage image of a spectroscopy-mapping set at full size with its
// information panel, and the checks every mapping operation starts with.
// The montage of several images is the display's (display/mapping_montage.h).
#pragma once
#include "base/types.h"

struct ImageHeaderType;
struct CITSHeaderType;

// The current item when it is an image with a set (and, with `needImages`,
// at least one image in it); otherwise reports 0x8300, 0x8311 or 0x8312
// and gives null.
ImageHeaderType* CurrentMappingImage(bool needImages);

// Shows the current image of the current item's set.
void DisplayCurrentCITSImage();
// The montage of the current item's set.
void DisplayCurrentCITSDataSet();
// The information panel for the set's current image.
void FormatCITSInfo(ImageHeaderType* image);

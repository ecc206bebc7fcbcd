// Spectra that belong to an image: group members (items whose groupId is
// the image's itemId) and the chain of attached reference spectra, records
// outside the item list hanging from the image (spsRefData; in a chained
// spectrum spsRefData is the next one). The chain's section of image files
// follows the mapping section: nSPSRefData spectrum records of 6090 header
// bytes and nx*8 data bytes each, with no header of its own.
#pragma once
#include <cstdio>

#include "base/types.h"

struct ImageHeaderType;

// Items whose group id equals `id`; 0 for -1.
i32 CountSpecInGroup(i32 id);
// Writes the group members (when `group` equals their number and is above
// 0), then up to `chain` spectra of the image's chain; returns the number
// of records written.
i32 SaveSPSRefSpec(std::FILE* file, ImageHeaderType* image, i16 group, i16 chain);
// Reads nSPSRefData records into the image's chain while the file holds
// enough bytes; sets nSPSRefData to the number chained and returns it, and
// switches the image display's spectrum markers on.
i32 LoadSPSRefSpec(std::FILE* file, ImageHeaderType* image);
// Frees the image's chain; the erase of an image calls it through the
// section's release.
void EraseSPSRefSpec(ImageHeaderType* item);
// Clears every item's chain field that still holds `head`.
void ClearSPSRefReferences(const ImageHeaderType* head);
// An ordinary data item after the current one with a copy of the spectrum
// (count, chain and group id reset); not made current. Null on failure.
ImageHeaderType* CopySpecToNewData(const ImageHeaderType* spectrum);
// X size of the first item with that id; 0 when there is none.
i32 GetGroupImageWidth(u32 id);

// Hands the section to the image file (done when the library loads).
void RegisterRefSpectraFileSection();

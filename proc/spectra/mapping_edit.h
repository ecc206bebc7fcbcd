// Editing of a spectroscopy-mapping set and turning parts of it into image
// items: one voltage image out as an image, an image in or over one, the
// whole set split into images, one image laid over the topography, the
// topography out, neighbouring voltages averaged, the set duplicated or
// erased, an image retitled, the current image stepped. Each works on the
// current item, an image with a set; every index is checked against the set
// before use.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Removes image `index` of the image's set; an index outside the set, or the
// last image (a set keeps at least one; "Erase all" removes the set), is
// refused (0x8003 "EraseCITSImage"). True when erased.
bool EraseCITSImage(ImageHeaderType* image, i32 index);
// A new current image item from image `index` of the current set; the index,
// or -1 when no item could be made.
i32 MakeImageFromCITSImage(i32 index);
void CopyCITSImage(i32 index);
// Puts the source image's pixels and calibration into the image of nearest
// voltage (asking first when no voltage matches); 1 done, 0 declined.
i32 PlaceImageInCITSDataSet(const ImageHeaderType* source);
i32 InsertCITSImage();
i32 ReplaceCITSImage();
void SplitCITSImages();
i32 CITSImageOverTopog();
void ExtractCITSTopoImage();
void EraseAllCITSImages();
void DuplicateCITSDataSet();
// The checks of the averaging before its number is asked: the set's image
// count, or -1 (reported) without a current set.
i32 AverageCITSImagesLimit();
// Averages groups of n neighbouring voltages in place (n from 2 to half the
// image count, else 0x800E).
void AverageCITSImages(i32 n);
void CITSTitle();
void SelectPreviousCITSImage();
void SelectNextCITSImage();
void PreviousCITSImage();
void NextCITSImage();

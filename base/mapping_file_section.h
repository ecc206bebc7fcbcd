// The mapping section of image files and the LMC threshold-hit block that
// follows the attached spectra: their writers and readers (plugged into the
// image file's section hooks), their checks and the upgrade of older
// data-set revisions.
//
// Mapping section: the first 390 bytes of the set's fixed part (Serial cut
// to its low two bytes), ImageCount records of 165 bytes, then the planes
// (16-bit values, or the high bytes when the image's packing byte is set).
// Threshold-hit block: 74-byte records, one per point of the image's set.
#pragma once
#include <cstdio>

#include "base/types.h"

struct ImageHeaderType;
struct CITSHeaderType;
struct CITSImageRecordType;

// 1 done (also for an image without set), 0 failure (reported).
i32 SaveCITSDataSet(std::FILE* file, ImageHeaderType* image);
// 1 done (also when no set is announced), 0 failure (reported; the image is
// left without set).
i32 LoadCITSDataSet(std::FILE* file, ImageHeaderType* image);
// Non-zero when a set header read from file is acceptable (the fault is
// traced).
i32 CheckValidCITSHeader(const CITSHeaderType* header);
// Brings one record (and the owning image header) of an older set revision
// up to date.
void UpdateCITSImageHeader(ImageHeaderType* image, const CITSHeaderType* set,
                           CITSImageRecordType* record);
i32 IsValidCITSImageRecord(const CITSImageRecordType* record);

// 0 done (also without block), -1 failure (reported).
i32 SaveLMCThresholdHitData(std::FILE* file, ImageHeaderType* image);
// 0 done (also when no block is announced), 1 the block was refused
// (reported; the image keeps its mapping set).
i32 LoadLMCThresholdHitData(std::FILE* file, ImageHeaderType* image);
// Faults found in the image's block, -1 when the image cannot carry one.
i32 CheckLMCThresholdHitData(const ImageHeaderType* image);

// Hands the two sections to the image file (done when the library loads).
void RegisterMappingFileSections();

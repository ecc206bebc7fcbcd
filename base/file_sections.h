// The sections that follow the pixels of an image file, in file order: the
// complex FFT data, the spectroscopy-mapping data set, the reference spectra
// and the LMC threshold-hit block. A stored header says which are present
// (fftData, mappingSet, nSPSRefData > 0, LMCThresholdHitDataPtr).
//
// Each section is written and read by the module that owns the attachment;
// that module registers its functions here when the library starts. The
// image file code calls them in file order. A section whose owner has not
// registered is not written (its presence word is stored as 0); on reading
// it is passed over by its size and reported, and a section that cannot be
// sized from the bytes present rejects the file, except the FFT block: the
// file ending inside it is reported and leaves the image without FFT data
// and without the sections behind it. An FFT block or a mapping section that its reader refuses is
// passed over the same way: the image is kept without it. A mapping section whose count or sides
// lie outside a data set's limits is reported (0x8009) and ends the reading: the image is kept
// without it and without the sections behind it, which cannot be located.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/types.h"

struct ImageHeaderType;

enum class ImageFileSection : int { kFftBlock = 0, kMappingSet, kRefSpectra, kLmcBlock };
inline constexpr int kImageFileSectionCount = 4;

struct ImageFileSectionIo {
  // Writes the section of `item` at the file position. For the reference
  // spectra `referring` and `attached` are the counts saveTiffImage chose
  // (the spectra taken over the image, and the attached chain) and the result
  // is the number of spectra written; the other sections ignore both and
  // return 1. -1 on failure, already reported.
  i32 (*save)(std::FILE* file, ImageHeaderType* item, i32 referring, i32 attached);
  // Reads the section from the file position and attaches it to `record`
  // (with SetFftData, SetMappingSet, SetSPSRefData or SetLMCThresholdHitData;
  // the reference-spectra reader also sets nSPSRefData to the number read).
  // True on success; on failure it has reported, freed what it attached and
  // cleared its presence word.
  bool (*load)(std::FILE* file, ImageHeaderType* record);
  // Frees what `load` attached to `record` and clears its presence word; used
  // when a later step of the load fails or an old header drops the section.
  void (*release)(ImageHeaderType* record);
  // Mapping set only (may be null elsewhere): replaces the data-source code
  // of every image record of the attached set by convert(code); the upgrade
  // of old headers uses it.
  void (*convertSourceCodes)(ImageHeaderType* record, u32 (*convert)(u32 code));
};

// Registers the functions of one section; null removes them.
void RegisterImageFileSection(ImageFileSection section, const ImageFileSectionIo* io);
// The registered functions, or null.
const ImageFileSectionIo* GetImageFileSection(ImageFileSection section);

// Sizes, as the file stores them.
inline constexpr std::int64_t kMappingHeaderBytes = 390;
inline constexpr std::int64_t kMappingImageRecordBytes = 165;
inline constexpr std::int64_t kLmcRecordBytes = 74;
inline constexpr i32 kMaxMappingImages = 4096;

// Reads the sections that follow the pixels, from the file position, as the
// record's presence words say. Sections not in `attachMask` (bit n for
// ImageFileSection n) are passed over; so are sections whose owner has not
// registered, which is reported, and mapping sections their reader refused.
// The presence word of every section not attached is cleared. On failure
// (reported) whatever was attached is released and false returned.
bool ReadImageFileSections(std::FILE* file, ImageHeaderType* record, unsigned attachMask);
// Releases every attachment a load gave `record`.
void ReleaseImageFileSections(ImageHeaderType* record);

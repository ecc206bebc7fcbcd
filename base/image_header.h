// Operations on the data-item record, one image or spectrum. The record
// itself is the host's view in vorlan/image_record.h: its first 6090 bytes
// are the header stored unchanged in image files, spectrum files and the
// reference spectra inside image files; the tail exists only in memory.
//
// The four attachment fields inside the stored bytes (fftData, mappingSet,
// SPSRefDataPtr, LMCThresholdHitDataPtr) stay 32-bit and hold 0 or 1: on file
// a non-zero value says that the section follows the pixels. The pointers
// themselves live in the tail; the Set... helpers below keep both in step.
// A header just read from a file may carry a 1 with no block behind it until
// the section reader attaches one, so code asks the tail pointer, never the
// stored word, whether an attachment is there.
#pragma once
#include <cstddef>

#include "base/types.h"
#include "vorlan/image_record.h"

inline constexpr i16 kCurrentRevNo = 700;
inline constexpr i32 kCurrentSubRevNo = 42;
// Places inside the two settings blocks that other modules own.
inline constexpr std::size_t kProfileRectOffset = 2176;  // four i32: left, top, right, bottom
inline constexpr std::size_t kView3DShownOffset = 2452;  // u16, set while shown in 3-D
inline constexpr std::size_t kLMCHitRecordBytes = 74;

// Item kinds.
inline constexpr u32 kKindImage = 1;
inline constexpr u32 kKindCurve = 2;
inline constexpr u32 kKindLineProfile = 3;
inline constexpr u32 kKindHistogram = 4;
inline constexpr u32 kKindFrequencySweep = 5;
inline constexpr u32 kKindPhaseShiftCurve = 7;

// Kinds 2 to 5 and 7 to 9 are spectra (curves drawn from specData).
bool IsSpectrumKind(u32 kind);

// Keep the stored presence words in step with the tail pointers.
inline void SetFftData(ImageHeaderType* im, MemHandleType* handle) {
  im->fftHandle = handle;
  im->fftData = handle != nullptr;
}
inline void SetMappingSet(ImageHeaderType* im, CITSHeaderType* set) {
  im->mappingSetData = set;
  im->mappingSet = set != nullptr;
}
inline void SetSPSRefData(ImageHeaderType* im, ImageHeaderType* first) {
  im->spsRefData = first;
  im->SPSRefDataPtr = first != nullptr;
}
inline void SetLMCThresholdHitData(ImageHeaderType* im, u8* block) {
  im->lmcThresholdHitData = block;
  im->LMCThresholdHitDataPtr = block != nullptr;
}

// Fills the 6090 stored bytes with the defaults of a new record (today's
// dates and times, identity LUT, colour table from output table 0, the
// profile and 3-D settings blocks) and sets groupId to -1; itemId, the data
// blocks and the links are left alone. Returns the record.
ImageHeaderType* InitImageHeader(ImageHeaderType* im, int nx, int ny);

// Record operations. A null record is reported as an internal error unless
// said otherwise; every misuse gives the neutral result.
//
// Copies the 6090 stored bytes and the attachment pointers (both records then
// share the FFT data, mapping set and reference spectra); the destination's
// 3-D flag and LMC threshold-hit block are cleared. With attachments (always
// in scanlib), a source with a mapping set and a threshold-hit block gives the
// destination its own copy of the block. 0 ok, 1 failure.
int CopyImageHeader(ImageHeaderType* dst, const ImageHeaderType* src, bool withAttachments);
// The destination takes over the source's data block (pixel handle and
// spectrum block).
void CopyHeaderPointers(ImageHeaderType* dst, const ImageHeaderType* src);
// nx*ny*2; sizes beyond the largest image are reported, the product returned.
long NoOfBytesInImage(int nx, int ny);
// The nx*ny pixel block into the record's pixel handle; false on failure.
bool AllocImageData(ImageHeaderType* im);
// Frees the pixel block of a valid handle; the handle words stay as they are.
void FreeItemData(ImageHeaderType* im);
void ZeroImageData(ImageHeaderType* im);
void CopyImageData(ImageHeaderType* dst, const ImageHeaderType* src);
u16 GetImagePoint(const ImageHeaderType* im, int x, int y);
// Row tables over a pixel block of rows of rowLength pixels.
void MakeRowPointers(u16* block, int firstRow, int lastRow, u16** table, int rowLength);
void CopyRowsFromPointers(u16* block, int firstRow, int lastRow, u16* const* table, int rowLength);
bool HasScanSize(const ImageHeaderType* im);
bool IsValidMapSize(int n);
bool IsSpectraMapItem(const ImageHeaderType* im);
bool CheckValidImageHeader(const ImageHeaderType* im);
bool CheckValidSpecHeader(const ImageHeaderType* im);
bool CheckHeaderIsImageType(const ImageHeaderType* im);
bool CheckHeaderIsSpecType(const ImageHeaderType* im);
// Points per side of the attached mapping set (cx, cy), 0 without one.
void MappingSetSize(const ImageHeaderType* im, int* cx, int* cy);

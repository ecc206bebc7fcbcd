// The image data file: a TIFF file whose first 7124 bytes are fixed (the
// TIFF prefix, the 6090-byte stored header at offset 10, a 17-entry
// directory at 6100 and its value area), followed by the pixel block and the
// optional sections of the image's attachments (base/file_sections.h).
// Files of older revisions hold the header at offset 0 followed by the
// pixels, possibly packed; they are read too, and every header read is
// brought to revision 700, sub-revision 42.
#pragma once
#include <cstddef>
#include <cstdio>

#include "base/types.h"

struct ImageHeaderType;

// Layout of the fixed head.
inline constexpr u16 kTiffByteOrder = 0x4949;  // "II"
inline constexpr u16 kTiffMagic = 42;
inline constexpr u32 kTiffDirectoryOffset = 6100;
inline constexpr u16 kTiffPixelGap = 1024;  // pixels at directory offset + this
inline constexpr std::size_t kTiffHeaderOffset = 10;
inline constexpr std::size_t kTiffDirectoryEntries = 17;
inline constexpr std::size_t kTiffValueAreaOffset = 6310;
inline constexpr std::size_t kTiffHeadBytes = 7124;
// File offset of the stored reference-spectra count (nSPSRefData).
inline constexpr std::size_t kTiffRefSpectraCountOffset = kTiffHeaderOffset + 2764;

// TIFF field types used in the directory.
enum : u16 { kTiffAscii = 2, kTiffShort = 3, kTiffLong = 4, kTiffRational = 5 };

#pragma pack(push, 1)
// One 12-byte directory entry: tag, type, count, value or value offset.
struct TiffDirEntry {
  u16 tag;
  u16 type;
  u32 count;
  u32 value;
};
#pragma pack(pop)
static_assert(sizeof(TiffDirEntry) == 12);
static_assert(offsetof(TiffDirEntry, type) == 2);
static_assert(offsetof(TiffDirEntry, count) == 4);
static_assert(offsetof(TiffDirEntry, value) == 8);
static_assert(kTiffDirectoryOffset + 2 + kTiffDirectoryEntries * sizeof(TiffDirEntry) + 4 ==
              kTiffValueAreaOffset);

// --- Writing -------------------------------------------------------------

// Writes the item as an image file with 16-bit (bitsFlag 0) or 8-bit
// (bitsFlag 1) pixels and the sections of its attachments. Renews the
// item's save date and time and sets packing 0, bitsPerPixel and
// DisplayMode. 0 ok, 1 failure (reported; a failed save leaves a partial
// file).
i32 saveTiffImage(ImageHeaderType* item, const char* path, i32 bitsFlag);
// Builds the 7124-byte head of `item` and writes it at the file's start; an
// 8-bit image's directory points its colour map at `colourMapOffset`. True
// when the head was written.
bool WRITE_TIFF_HEADER(std::FILE* file, const ImageHeaderType* item, u32 colourMapOffset);
void SetTiffTag(TiffDirEntry* entry, u16 tag, u16 type, u32 count, u32 value);
// Writes the colour map of an 8-bit image at `offset` and returns to the
// previous file position. 0 ok, 1 failure (reported).
i32 WriteTiffColourMap(std::FILE* file, const ImageHeaderType* item, u32 offset);

// --- Reading -------------------------------------------------------------

// Reads an image file into a new item after the current one and makes it
// current, then shows it unless noDisplay is set. imageOnly drops the
// attachments. 0 ok, 1 failure (reported; the list and the current item are
// left as they were).
i32 loadImage(const char* path, bool imageOnly, bool trace, bool noDisplay);
// Reads and checks the header and positions the file at the pixel block.
bool loadImageHeader(std::FILE* file, ImageHeaderType* record);
// Expands one 4-bit delta row of nx values from at most `available` source
// bytes; returns the bytes consumed, 0 when the row runs past them.
std::size_t DecompressRow4Bit(const u8* source, std::size_t available, u16* row, i32 nx, i32 shift);

// Brings a header of any known revision to 700/42; returns the factor by
// which a spectrum's Y values are to be divided (0.1 for some old spectrum
// types, else 1.0).
f32 UpdateOldImageHeader(ImageHeaderType* record, bool spectrum);
// True for the revisions UpdateOldImageHeader knows.
bool IsKnownImageRevision(i32 revision);
// Stored header bytes of a legacy file of that revision: 902, 1872 or 6090.
std::size_t LegacyHeaderBytes(i32 revision);
u32 ConvertOldSourceBit(u32 oldBit);

// While the file finder loads its thumbnails the image-only load keeps the
// reference-spectra count.
void SetFileFinderLoading(bool loading);
bool IsFileFinderLoading();
// Set by the host (dl_SetLoadReportFlag): no 3-D announcement while loading.
void SetLoadReportFlag(i32 value);
i32 GetLoadReportFlag();

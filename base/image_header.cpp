/*
 * Sets up, copies and checks the record that describes one image or spectrum, and manages its
 * pixel block. InitImageHeader writes the size into the record and AllocImageData takes the block
 * size from there, so they run in that order. The functions that read or change pixels check the
 * memory handle before touching the block. Copying a header shares most attachments between two
 * records, while the threshold-hit block is either duplicated or dropped. Misuse is mostly
 * reported through ReportError and answered with a neutral value, so callers must look at the
 * result.
 */
#include "base/image_header.h"

#include <cstring>
#include <utility>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "platform/clock.h"

namespace {

// Writes a value at a record offset inside one of the untyped settings blocks.
template <typename T>
void PutAt(ImageHeaderType* im, std::size_t offset, T value) {
  // Some offsets, such as 2454 for a float, are not aligned, hence the byte copy. The template
  // type decides how many bytes are overwritten, so it must match the field's width.
  std::memcpy(reinterpret_cast<u8*>(im) + offset, &value, sizeof value);
}

// Days since 1970-01-01 in the Gregorian calendar. The year is counted from March, so the leap day
// falls at its end: 1970-01-01 becomes day 306 of year 1969, and 4 * 146097 + 135080 - 719468
// gives 0.
i64 DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  // Rounds down for negative years too. An era is 400 years, or 146097 days, after which the
  // calendar repeats.
  const i64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<i64>(doe) - 719468;
}

// FILETIME (100 ns since 1601-01-01) of a local wall-clock time.
u64 LocalFileTime(const vorlan::platform::LocalTime& t) {
  constexpr i64 kDays1601To1970 = 134774;
  const i64 days = DaysFromCivil(t.year, t.month, t.day) + kDays1601To1970;
  const i64 secs = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  // A second is 10,000,000 units and a millisecond 10,000, so 1.5 s adds 15,000,000. No time zone
  // is applied.
  return static_cast<u64>(secs) * 10000000ULL + static_cast<u64>(t.millisecond) * 10000ULL;
}

void SetProfileDefaults(ImageHeaderType* im, int nx, int ny) {
  PutAt<u16>(im, 2108, 1);
  PutAt<u8>(im, 2160, 1);
  // The middle half of the image: a side of 512 gives 128 to 384. A negative size gives the edges
  // in reverse (-4 gives -1 and -3), which the swaps put right.
  i32 left = nx / 4, top = ny / 4, right = 3 * nx / 4, bottom = 3 * ny / 4;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  PutAt<i32>(im, kProfileRectOffset, left);
  PutAt<i32>(im, kProfileRectOffset + 4, top);
  PutAt<i32>(im, kProfileRectOffset + 8, right);
  PutAt<i32>(im, kProfileRectOffset + 12, bottom);
  PutAt<u16>(im, 2192, 1);
  PutAt<u16>(im, 2200, 128);
  PutAt<u16>(im, 2202, 255);
  PutAt<u16>(im, 2204, 128);
}

// The 3-D view's own defaults, the block it falls back to when the record's
// block starts with a zero word.
void SetView3DDefaults(ImageHeaderType* im) {
  // Offsets not listed here keep the zero from InitImageHeader's memset, so this must run after
  // it.
  PutAt<u32>(im, 2280, 32);
  PutAt<f32>(im, 2284, 30.0f);
  PutAt<f32>(im, 2292, 20.0f);
  PutAt<f32>(im, 2296, 0.1f);
  PutAt<f32>(im, 2304, 1.21f);
  PutAt<f32>(im, 2312, 0.2f);
  PutAt<f32>(im, 2320, 4.0f);
  PutAt<f32>(im, 2324, 4.0f);
  PutAt<f32>(im, 2328, 0.5f);
  PutAt<f32>(im, 2332, 0.5f);
  PutAt<f32>(im, 2336, 10.0f);
  const u16 colours[6] = {255, 128, 64, 0, 255, 0};
  for (int i = 0; i < 6; ++i) PutAt<u16>(im, 2340 + 2 * i, colours[i]);
  PutAt<f32>(im, 2368, 1.0f);
  for (std::size_t off = 2376; off <= 2384; off += 2) PutAt<u16>(im, off, 1);
  // LOGFONT at 2388: height, width, escapement, orientation 0; weight 400;
  // no italic, underline or strike-out; character set 1; pitch and family
  // 0x30; face name.
  PutAt<i32>(im, 2388 + 16, 400);
  PutAt<u8>(im, 2388 + 23, 1);
  PutAt<u8>(im, 2388 + 27, 0x30);
  // Only the 12 letters are copied; the terminating zero is the cleared byte behind them.
  std::memcpy(reinterpret_cast<u8*>(im) + 2388 + 28, "MS Shell Dlg", 12);
  PutAt<u32>(im, 2448, 0xFFFFFF);
  PutAt<f32>(im, 2454, 1.0f);
  PutAt<f32>(im, 2462, 0.75f);
  PutAt<f32>(im, 2466, 0.75f);
  PutAt<f32>(im, 2470, 0.3f);
  PutAt<u16>(im, 2474, 1);
  PutAt<u16>(im, 2476, 0);
  PutAt<u16>(im, 2478, 1);
  PutAt<u32>(im, 2480, 1);
}

// Two negative sizes give a positive count, so callers test the signs themselves.
long PixelCount(const ImageHeaderType* im) { return static_cast<long>(im->nx) * im->ny; }

}  // namespace

bool IsSpectrumKind(u32 kind) {
  switch (kind) {
    case kKindCurve:
    case kKindLineProfile:
    case kKindHistogram:
    case kKindFrequencySweep:
    case kKindPhaseShiftCurve:
    case 8:
    case 9: return true;
    // Kind 6 ends here. As it is not kKindImage either, both header type checks below report it as
    // an internal error.
    default: return false;
  }
}

ImageHeaderType* InitImageHeader(ImageHeaderType* im, int nx, int ny) {
  if (im == nullptr) {
    ReportError(kInternalError, "InitImageHeader");
    return nullptr;
  }
  // This also clears the presence words of the attachments, while the tail pointers keep their
  // values. On a reused record the two can therefore differ until the Set... helpers are called.
  std::memset(im, 0, kStoredHeaderBytes);
  im->RevNo = kCurrentRevNo;
  im->SubRevNo = kCurrentSubRevNo;
  // The size is stored in 16 bits, so values above 32767 do not survive the cast.
  im->nx = static_cast<i16>(nx);
  im->ny = static_cast<i16>(ny);

  // One clock reading serves all the stamps, so a new record has equal created and saved times and
  // an acquisition of zero length.
  const vorlan::platform::LocalTime now = vorlan::platform::GetClock().Now();
  const DosDateType date{static_cast<u8>(now.day), static_cast<u8>(now.month),
                         static_cast<u16>(now.year), static_cast<u8>(now.weekday)};
  const DosTimeType time{static_cast<u8>(now.hour), static_cast<u8>(now.minute),
                         static_cast<u8>(now.second), static_cast<u8>(now.millisecond / 10)};
  im->createdDate = date;
  im->savedDate = date;
  im->createdTime = time;
  im->savedTime = time;
  im->acqStart = LocalFileTime(now);
  im->acqEnd = im->acqStart;

  for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(i);
  ReadOutputTable0(im->colourRed, im->colourGreen, im->colourBlue);
  im->stsPointX = -1;
  im->stsPointY = -1;
  im->routeEndX = -1;
  im->routeEndY = -1;
  im->kind = kKindImage;
  im->source = 1;
  im->DisplayMode = 1;
  im->brightness = 128.0f;
  im->gamma = 1.0f;
  SetProfileDefaults(im, nx, ny);
  SetView3DDefaults(im);
  im->lmcThreshold1Kind = 3;
  im->lmcThreshold2Kind = 3;
  im->lmcSetting3272 = 16;
  im->lmcSetting3276 = 1024;
  PutAt<i16>(im, 3308, 1);
  PutAt<u32>(im, 3328, 1);

  // Ties the record to no image. With 0 it would count as a spectrum of an item whose itemId is 0.
  im->groupId = -1;
  return im;
}

int CopyImageHeader(ImageHeaderType* dst, const ImageHeaderType* src, bool withAttachments) {
  if (dst == nullptr || src == nullptr) {
    ReportError(kInternalError, "CopyImageHeader 1");
    return 1;
  }
  // Without this return, a copy onto itself would lose its own threshold-hit block further down.
  if (dst == src) return 0;
  std::memcpy(dst, src, kStoredHeaderBytes);
  // The presence words came with the stored bytes, so only the pointers are left to copy. Both
  // records now point to the same blocks, which must be freed only once; what dst pointed to
  // before is not freed here.
  dst->fftHandle = src->fftHandle;
  dst->mappingSetData = src->mappingSetData;
  dst->spsRefData = src->spsRefData;
  PutAt<u16>(dst, kView3DShownOffset, 0);
  // Clears the pointer and the presence word copied from the source together, so dst never shares
  // the source's block.
  SetLMCThresholdHitData(dst, nullptr);

  if (!(withAttachments || vorlan::flavour::kHeaderCopiesAlwaysOwnThresholdBlock)) return 0;
  // The block's size is known only through the mapping set, so without the set there is nothing to
  // copy, and that counts as success.
  if (src->mappingSetData == nullptr || src->lmcThresholdHitData == nullptr) return 0;
  // Hits without an active threshold are reported, but the copy still goes ahead.
  if (src->lmcThreshold1On == 0 && src->lmcThreshold2On == 0)
    ReportError(kInternalError, "CopyImageHeadersrc  %d %d", src->lmcThreshold1On,
                src->lmcThreshold2On);
  int cx = 0, cy = 0;
  MappingSetSize(src, &cx, &cy);
  // A 64 x 64 set needs 64 * 64 * 74 = 303104 bytes. If this fails, dst already holds the copied
  // header and the shared pointers.
  if (AllocateHeaderMemory_LMCThresholdHitDataPtr(dst, cx, cy) != 0) {
    ReportError(kInternalError, "CopyImageHeader 2");
    return 1;
  }
  std::memcpy(dst->lmcThresholdHitData, src->lmcThresholdHitData,
              static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy) * kLMCHitRecordBytes);
  return 0;
}

void CopyHeaderPointers(ImageHeaderType* dst, const ImageHeaderType* src) {
  if (dst == nullptr || src == nullptr) {
    ReportError(kInternalError, "CopyHeaderPointers");
    return;
  }
  // The source keeps its pointers too, so afterwards only one of the two records may free the
  // block.
  dst->pixelAllocated = src->pixelAllocated;
  dst->pixelData = src->pixelData;
  dst->specData = src->specData;
}

long NoOfBytesInImage(int nx, int ny) {
  if (nx >= 12289 || ny >= 4097) ReportError(kInternalError, "NoOfBytesInImage");
  return static_cast<long>(nx) * ny * 2;
}

bool AllocImageData(ImageHeaderType* im) {
  if (im == nullptr) return false;
  MemHandleType handle{};
  // A record with a negative size gets no block: nx*ny of two negative sizes
  // would otherwise allocate a block that matches neither.
  if (im->nx < 0 || im->ny < 0) {
    ReportError(err::kNoMemoryForImage);
    return false;
  }
  // The handle reaches the record only on success, so a failure leaves the old one in place. A
  // success overwrites it without freeing, so an earlier block has to be released first.
  if (!AllocateImageMem(static_cast<std::size_t>(PixelCount(im)), sizeof(u16), &handle))
    return false;
  im->pixelAllocated = handle.allocated;
  im->pixelData = static_cast<u16*>(handle.block);
  return true;
}

void FreeItemData(ImageHeaderType* im) {
  if (im == nullptr) return;
  // pixelData still holds the old address afterwards, so the record needs a new block before its
  // pixels are used again.
  FreeImageMem(im->pixelAllocated, im->pixelData);
}

void ZeroImageData(ImageHeaderType* im) {
  if (im == nullptr || !IsMemHandleValid(im->pixelAllocated, im->pixelData)) {
    ReportError(kInternalError, "ZeroImageData");
    return;
  }
  // A negative count would turn into a huge size in the cast, so empty and negative sizes are
  // skipped without a report.
  if (im->nx > 0 && im->ny > 0)
    std::memset(im->pixelData, 0, static_cast<std::size_t>(PixelCount(im)) * sizeof(u16));
}

void CopyImageData(ImageHeaderType* dst, const ImageHeaderType* src) {
  if (dst == nullptr || src == nullptr) {
    ReportError(kInternalError, "CopyImageData");
    return;
  }
  // Both sides must match, not just the byte count: 256 x 512 into 512 x 256 is refused because
  // the rows would break up.
  if (dst->nx != src->nx || dst->ny != src->ny) {
    ReportError(kInternalError, "CopyImageData1");
    return;
  }
  if (!IsMemHandleValid(dst->pixelAllocated, dst->pixelData) ||
      !IsMemHandleValid(src->pixelAllocated, src->pixelData)) {
    ReportError(kInternalError, "CopyImageData");
    return;
  }
  // Two records can share one block after CopyHeaderPointers, and memcpy must not be given the
  // same memory twice.
  if (src->nx > 0 && src->ny > 0 && dst->pixelData != src->pixelData)
    std::memcpy(dst->pixelData, src->pixelData,
                static_cast<std::size_t>(PixelCount(src)) * sizeof(u16));
}

u16 GetImagePoint(const ImageHeaderType* im, int x, int y) {
  // The 0 returned on failure is also a valid pixel value, so only the report tells them apart.
  // Pixels lie row by row: with nx = 512, point (3, 2) is element 2 * 512 + 3 = 1027.
  if (im == nullptr || im->kind != kKindImage || x < 0 || x >= im->nx || y < 0 || y >= im->ny ||
      !IsMemHandleValid(im->pixelAllocated, im->pixelData)) {
    ReportError(kInternalError, "GetImagePoint (%d %d)", x, y);
    return 0;
  }
  return im->pixelData[static_cast<long>(y) * im->nx + x];
}

void MakeRowPointers(u16* block, int firstRow, int lastRow, u16** table, int rowLength) {
  // lastRow is included and the table starts at 0 for firstRow: rows 10 to 12 fill entries 0 to 2.
  // The table needs lastRow - firstRow + 1 places.
  for (int r = firstRow; r <= lastRow; ++r)
    table[r - firstRow] = block + static_cast<long>(r) * rowLength;
}

void CopyRowsFromPointers(u16* block, int firstRow, int lastRow, u16* const* table, int rowLength) {
  // A table from MakeRowPointers can point into this same block, hence memmove. Rows are copied in
  // rising order, so an entry that points to a row already overwritten delivers its new contents.
  for (int r = firstRow; r <= lastRow; ++r)
    std::memmove(block + static_cast<long>(r) * rowLength, table[r - firstRow],
                 static_cast<std::size_t>(rowLength) * sizeof(u16));
}

bool HasScanSize(const ImageHeaderType* im) {
  if (im == nullptr) {
    ReportError(kInternalError, "HasScanSize");
    return false;
  }
  return im->scanSizeX > 0.01f && im->scanSizeY > 0.01f && im->scanParamsValid != 0;
}

bool IsValidMapSize(int n) {
  switch (n) {
    case 16:
    case 32:
    case 64:
    case 128:
    case 256:
    case 512: return true;
    default: return false;
  }
}

void MappingSetSize(const ImageHeaderType* im, int* cx, int* cy) {
  *cx = 0;
  *cy = 0;
  if (im == nullptr || im->mappingSetData == nullptr) return;
  // The set's header holds its points per side as i16 at bytes 4 and 6.
  i16 sx, sy;
  std::memcpy(&sx, reinterpret_cast<const u8*>(im->mappingSetData) + 4, 2);
  std::memcpy(&sy, reinterpret_cast<const u8*>(im->mappingSetData) + 6, 2);
  *cx = sx;
  *cy = sy;
}

bool IsSpectraMapItem(const ImageHeaderType* im) {
  if (im == nullptr) {
    ReportError(kInternalError, "IsSpectraMapItem");
    return false;
  }
  int cx = 0, cy = 0;
  MappingSetSize(im, &cx, &cy);
  // Image and set must be squares of the same size, for example 64 x 64 pixels with 64 x 64
  // points. Without a set cx is 0, which is no valid map size.
  return im->mappingSetData != nullptr && IsValidMapSize(cx) && im->nx == im->ny && im->nx == cx &&
         cx == cy;
}

bool CheckValidImageHeader(const ImageHeaderType* im) {
  if (im == nullptr) {
    ReportError(kInternalError, "CheckValidImageHeader");
    return false;
  }
  // Images must be square, and a revision newer than this code knows is refused. A refusal gives
  // no message, so callers report it if they need to.
  if (im->nx != im->ny || im->RevNo < 0 || im->RevNo > kCurrentRevNo) return false;
  // A header read from a file says by its stored word that a set follows.
  if (im->mappingSet != 0 || im->mappingSetData != nullptr) return IsValidMapSize(im->nx);
  switch (im->nx) {
    case 16:
    case 32:
    case 64:
    case 128:
    case 256:
    case 512:
    case 1024:
    case 2048:
    case 4096: return true;
    default: return false;
  }
}

bool CheckValidSpecHeader(const ImageHeaderType* im) {
  if (im == nullptr) {
    ReportError(kInternalError, "CheckValidSpecHeader");
    return false;
  }
  // A spectrum needs 3 to 8192 points; ny is not looked at here.
  return im->nx >= 3 && im->nx <= 8192 && im->RevNo >= 0 && im->RevNo <= kCurrentRevNo;
}

bool CheckHeaderIsImageType(const ImageHeaderType* im) {
  if (im == nullptr) return false;
  if (im->kind == kKindImage) return true;
  // A spectrum is an ordinary no and stays quiet; only a kind that is neither image nor spectrum
  // is reported. CheckHeaderIsSpecType mirrors this.
  if (!IsSpectrumKind(im->kind))
    ReportError(kInternalError, "CheckHeaderIsImageType %d", static_cast<int>(im->kind));
  return false;
}

bool CheckHeaderIsSpecType(const ImageHeaderType* im) {
  if (im == nullptr) return false;
  if (IsSpectrumKind(im->kind)) return true;
  if (im->kind != kKindImage)
    ReportError(kInternalError, "CheckHeaderIsSpecType %d", static_cast<int>(im->kind));
  return false;
}

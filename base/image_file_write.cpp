// Writing image files: the fixed head, the pixel block, the sections of the
// attachments and, for 8-bit images, the colour map after the last section.
#include <sys/types.h>

#include <cstring>
#include <new>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/file_sections.h"
#include "base/flavour.h"
#include "base/image_file.h"
#include "base/image_file_io.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/wait_cursor.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kValueAreaEnd = kTiffHeadBytes;
constexpr const char* kMakeText = vorlan::flavour::kImageFileMakeText;
constexpr const char* kModelText = "Ulvo SPM";
constexpr const char* kHostText = "Windows 32-bit";
// Index of the last directory entry. WRITE_TIFF_HEADER fills this slot and SaveImage later patches
// its value through the same index, so both must agree on it.
constexpr std::size_t kColourMapSlot = 16;
constexpr u16 kTagSampleFormat = 339;

template <typename T>
void PutLe(u8* p, T v) {
  // The bytes go out in the machine's own order, so the result is little-endian only on a
  // little-endian machine. Copying also allows odd offsets, which the texts in the value area can
  // cause.
  std::memcpy(p, &v, sizeof v);
}

// The value area of the head, filled from its start.
class ValueArea {
 public:
  explicit ValueArea(u8* head) : head_(head) {}
  // A text and its terminating zero, cut to the room left; returns the
  // entry's count, and the offset in `offset`.
  u32 Text(const char* text, std::size_t length, u32* offset) {
    std::size_t room = kValueAreaEnd - pos_;
    std::size_t n = length + 1 < room ? length + 1 : room;
    // The terminating zero is not copied. It is already in the cleared head, so the area must
    // start zeroed: "Ulvo SPM" copies 8 bytes but takes up 9.
    std::memcpy(head_ + pos_, text, n > length ? length : n);
    *offset = static_cast<u32>(pos_);
    pos_ += n;
    return static_cast<u32>(n);
  }
  u32 Rational(u32 numerator, u32 denominator) {
    const u32 at = static_cast<u32>(pos_);
    PutLe<u32>(head_ + pos_, numerator);
    PutLe<u32>(head_ + pos_ + 4, denominator);
    pos_ += 8;
    return at;
  }

 private:
  u8* head_;
  std::size_t pos_ = kTiffValueAreaOffset;
};

// An ASCII entry: values of up to four bytes sit in the entry itself, as
// TIFF readers expect; longer ones at their place in the value area.
void SetAsciiTag(TiffDirEntry* e, u16 tag, const u8* head, u32 count, u32 offset) {
  u32 value = offset;
  // An empty title has count 1, its terminating zero, and so ends up as value 0 inside the entry.
  if (count <= 4) {
    value = 0;
    std::memcpy(&value, head + offset, count);
  }
  SetTiffTag(e, tag, kTiffAscii, count, value);
}

u32 PixelBytes(const ImageHeaderType* im) {
  // One byte per pixel up to 8 bits, otherwise two: 512 x 512 gives 262144 or 524288 bytes.
  // SaveImage uses the sum of this and the head size as the end of the pixel block.
  return static_cast<u32>(im->nx) * static_cast<u32>(im->ny) * (im->bitsPerPixel <= 8 ? 1 : 2);
}

void StampSaveTime(ImageHeaderType* im) {
  const vorlan::platform::LocalTime now = vorlan::platform::GetClock().Now();
  im->savedDate = DosDateType{static_cast<u8>(now.day), static_cast<u8>(now.month),
                              static_cast<u16>(now.year), static_cast<u8>(now.weekday)};
  im->savedTime = DosTimeType{static_cast<u8>(now.hour), static_cast<u8>(now.minute),
                              static_cast<u8>(now.second), static_cast<u8>(now.millisecond / 10)};
}

// Spectra taken over the image (CountSpecInGroup of its identifier).
i32 CountReferringSpectra(const ImageHeaderType* im) {
  i32 n = 0;
  for (const ImageHeaderType* p = GetDataListHead(); p; p = p->next) {
    // -1 is the group a new record gets and means no image. Testing it first keeps such records
    // from matching an itemId that turns into -1 in the cast.
    if (p->groupId != -1 && p->groupId == static_cast<i32>(im->itemId)) ++n;
  }
  return n;
}

// The questions about the spectra saved with the image (default Yes).
bool AskSaveReferring(i32 n) {
  char text[128];
  std::snprintf(text, sizeof text,
                vorlan::flavour::kOffersToResaveReferringSpectra
                    ? "Re-save %d spectra with this image?"
                    : "Save %d spectra referencing this image?",
                n);
  return AskYesNo(text, true, false);
}

bool AskSaveAttached(i32 n) {
  char text[128];
  std::snprintf(text, sizeof text, "Save %d spectra attached to this image?", n);
  return AskYesNo(text, true, false);
}

// A section is written only when the item holds the attachment and its
// owner has registered a writer.
const ImageFileSectionIo* Writer(ImageFileSection s, bool attached) {
  const ImageFileSectionIo* io = GetImageFileSection(s);
  // A missing attachment is normal and stays quiet; one without a writer is reported. Either way
  // the null result makes SaveImage leave the section out and clear its word in the head, and the
  // save goes on.
  if (!attached) return nullptr;
  if (io && io->save) return io;
  // Indexed by the section's numeric value, so the order must follow ImageFileSection.
  static constexpr const char* kNames[kImageFileSectionCount] = {
      "FFT data", "SPS mapping data", "SPS reference spectra", "LMC threshold data"};
  ReportError(kInternalError, "saveTiffImage: %s not written (no writer)",
              kNames[static_cast<int>(s)]);
  return nullptr;
}

// Writes `value` at `offset` and returns to where the file was.
template <typename T>
bool Patch(std::FILE* f, long offset, T value) {
  // The sections and the colour map are appended at the current position, so it is restored even
  // when the write fails. The result tells only whether the patch itself was written.
  const off_t end = ::ftello(f);
  u8 b[sizeof value];
  PutLe<T>(b, value);
  const bool ok = ::fseeko(f, offset, SEEK_SET) == 0 && WriteAll(f, b, sizeof b);
  ::fseeko(f, end, SEEK_SET);
  return ok;
}

bool WritePixels(std::FILE* f, const ImageHeaderType* im, bool eightBit) {
  const std::size_t nx = static_cast<std::size_t>(im->nx), ny = static_cast<std::size_t>(im->ny);
  if (!eightBit) return WriteAll(f, im->pixelData, nx * ny * 2);
  std::vector<u8> row;
  try {
    row.resize(nx);
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return false;
  }
  for (std::size_t y = 0; y < ny; ++y) {
    const u16* src = im->pixelData + y * nx;
    // Keeps the high byte: 0x1234 becomes 0x12 and 65535 becomes 255. The pixels in memory stay
    // 16-bit; only the row buffer holds the reduced values.
    for (std::size_t x = 0; x < nx; ++x) row[x] = static_cast<u8>(src[x] >> 8);
    if (!WriteAll(f, row.data(), nx)) return false;
  }
  return true;
}

// Returns 0 on success and 1 on failure. The argument checks come before the file is opened, so a
// rejected item never touches the path. Everything that decides the head's contents, the user's
// answers included, is settled before the first byte is written.
i32 SaveImage(ImageHeaderType* item, const char* path, i32 bitsFlag) {
  if (!item) {
    ReportError(err::kNoImages);
    return 1;
  }
  if (bitsFlag != 0 && bitsFlag != 1) {
    ReportError(kInternalError, "bitno=%d", bitsFlag);
    return 1;
  }
  // CheckValidImageHeader gives false for a bad size or revision without a message, so the report
  // is made here.
  if (!item->pixelData || !CheckValidImageHeader(item)) {
    ReportError(kInternalError, "%s", "saveTiffImage");
    return 1;
  }
  vorlan::platform::SafeFile file(path ? path : "");
  std::FILE* f = file.get();
  if (!f) {
    ReportFileError(err::kDataFileOpen, path);
    return 1;
  }

  // From here the item itself is changed, not just the copy that is written: date, time, packing,
  // bits per pixel and display mode keep their new values even if a later write fails.
  StampSaveTime(item);
  item->packing = 0;
  item->bitsPerPixel = bitsFlag == 0 ? 16 : 8;

  i32 referring = CountReferringSpectra(item);
  if (referring > 0 && !AskSaveReferring(referring)) referring = 0;
  i32 attached = 0;
  if (item->spsRefData && item->nSPSRefData > 0) {
    attached = item->nSPSRefData;
    if (vorlan::flavour::kAsksToSaveAttachedSpectra && !AskSaveAttached(attached)) {
      attached = 0;
    }
  }
  u16 shown3D;
  std::memcpy(&shown3D, reinterpret_cast<const u8*>(item) + kView3DShownOffset, 2);
  item->DisplayMode = shown3D ? 4 : 1;

  // The head says which sections follow: exactly those written below.
  const ImageFileSectionIo* fft = Writer(ImageFileSection::kFftBlock, item->fftHandle);
  const ImageFileSectionIo* map = Writer(ImageFileSection::kMappingSet, item->mappingSetData);
  // Referring and attached spectra share one section. The question whether there is anything to
  // write is already answered by the condition, hence the plain true.
  const ImageFileSectionIo* refs =
      referring > 0 || attached >= 1 ? Writer(ImageFileSection::kRefSpectra, true) : nullptr;
  // The threshold block is written only along with the mapping set, whose points per side
  // determine the block's size.
  const ImageFileSectionIo* lmc =
      map ? Writer(ImageFileSection::kLmcBlock, item->lmcThresholdHitData) : nullptr;
  // The presence words are set in a copy, so the item's own words stay in step with its tail
  // pointers. An FFT block without a writer, for instance, gives 0 in the file and still 1 in
  // memory.
  ImageHeaderType head = *item;
  head.fftData = fft != nullptr;
  head.mappingSet = map != nullptr;
  head.LMCThresholdHitDataPtr = lmc != nullptr;
  head.nSPSRefData = static_cast<i16>(refs ? referring + attached : 0);

  const bool eightBit = bitsFlag == 1;
  // The provisional place of the colour map. It is right only if no section follows the pixels;
  // otherwise the entry is patched once the real end is known.
  const u32 pixelEnd = static_cast<u32>(kTiffHeadBytes) + PixelBytes(&head);
  // The first failure stops all later writes through the short-circuit on ok. Each part is written
  // where the previous one ended, so the order of these calls is the layout of the file.
  bool ok = WRITE_TIFF_HEADER(f, &head, pixelEnd);
  ok = ok && WritePixels(f, item, eightBit);
  ok = ok && (!fft || fft->save(f, item, 0, 0) >= 0);
  ok = ok && (!map || map->save(f, item, 0, 0) >= 0);
  if (ok && refs) {
    const i32 written = refs->save(f, item, referring, attached);
    ok = written >= 0;
    // The stored count must be the number of spectra that follow, or the
    // reader would take a later section for spectra.
    if (ok && written != head.nSPSRefData) {
      ok = Patch<u16>(f, kTiffRefSpectraCountOffset, static_cast<u16>(written));
    }
  }
  ok = ok && (!lmc || lmc->save(f, item, 0, 0) >= 0);
  if (ok && eightBit) {
    // The colour map goes after the last section, where nothing overwrites it.
    const off_t end = ::ftello(f);
    ok = end >= 0;
    if (ok && static_cast<u32>(end) != pixelEnd) {
      // Skips the 2-byte entry count, the 16 earlier entries, and the tag, type and count of the
      // last one (2 + 2 + 4 = 8 bytes), which leads to its value field.
      ok = Patch<u32>(f, kTiffDirectoryOffset + 2 + kColourMapSlot * sizeof(TiffDirEntry) + 8,
                      static_cast<u32>(end));
    }
    ok = ok && WriteTiffColourMap(f, item, static_cast<u32>(end)) == 0;
  }
  // The file is committed only after every write has succeeded, and a failed commit also counts as
  // a failed save.
  return ok && CommitWrittenFile(file, path) ? 0 : 1;
}

}  // namespace

void SetTiffTag(TiffDirEntry* entry, u16 tag, u16 type, u32 count, u32 value) {
  entry->tag = tag;
  entry->type = type;
  entry->count = count;
  // A short lies in the low two bytes, which come first in little-endian order, where TIFF expects
  // a left-justified value.
  entry->value = value;
}

// Builds the whole head in memory and writes it at the start of the file in one piece, leaving the
// position at the first pixel byte. The item's stored bytes are copied unchanged, so its presence
// words and spectrum count must already be those meant for the file.
bool WRITE_TIFF_HEADER(std::FILE* f, const ImageHeaderType* item, u32 colourMapOffset) {
  u8 head[kTiffHeadBytes] = {};
  PutLe<u16>(head, kTiffByteOrder);
  PutLe<u16>(head + 2, kTiffMagic);
  PutLe<u32>(head + 4, kTiffDirectoryOffset);
  PutLe<u16>(head + 8, kTiffPixelGap);
  std::memcpy(head + kTiffHeaderOffset, item, kStoredHeaderBytes);
  PutLe<u16>(head + kTiffDirectoryOffset, static_cast<u16>(kTiffDirectoryEntries));
  TiffDirEntry dir[kTiffDirectoryEntries] = {};

  const u32 bits = item->bitsPerPixel;
  // The value area is filled before the directory, because SetAsciiTag reads short texts back out
  // of the head. The title is measured with a limit, as it may fill its field without a
  // terminating zero.
  ValueArea area(head);
  u32 titleAt, makeAt, modelAt, hostAt;
  const u32 titleCount = area.Text(item->title, strnlen(item->title, sizeof item->title), &titleAt);
  const u32 makeCount = area.Text(kMakeText, std::strlen(kMakeText), &makeAt);
  const u32 modelCount = area.Text(kModelText, std::strlen(kModelText), &modelAt);
  const u32 xResAt = area.Rational(72, 1);
  const u32 yResAt = area.Rational(72, 1);
  const u32 hostCount = area.Text(kHostText, std::strlen(kHostText), &hostAt);

  const u32 nx = static_cast<u32>(item->nx), ny = static_cast<u32>(item->ny);
  // TIFF wants the entries in ascending tag order, so a new tag must go in at its sorted place.
  // That moves the later slots, kColourMapSlot among them.
  SetTiffTag(&dir[0], 256, kTiffLong, 1, nx);
  SetTiffTag(&dir[1], 257, kTiffLong, 1, ny);
  SetTiffTag(&dir[2], 258, kTiffShort, 1, bits);
  SetTiffTag(&dir[3], 259, kTiffShort, 1, 1);
  // 3 means palette colour, which needs the colour map; 1 means grey with zero as black.
  SetTiffTag(&dir[4], 262, kTiffShort, 1, bits <= 8 ? 3 : 1);
  SetAsciiTag(&dir[5], 270, head, titleCount, titleAt);
  SetAsciiTag(&dir[6], 271, head, makeCount, makeAt);
  SetAsciiTag(&dir[7], 272, head, modelCount, modelAt);
  // The image is a single strip directly behind the head, with all ny rows in it. Its offset is
  // stored as a short, so the head must stay below 65536 bytes.
  SetTiffTag(&dir[8], 273, kTiffShort, 1, static_cast<u32>(kTiffHeadBytes));
  SetTiffTag(&dir[9], 277, kTiffShort, 1, 1);
  SetTiffTag(&dir[10], 278, kTiffLong, 1, ny);
  SetTiffTag(&dir[11], 279, kTiffLong, 1, PixelBytes(item));
  SetTiffTag(&dir[12], 282, kTiffRational, 1, xResAt);
  SetTiffTag(&dir[13], 283, kTiffRational, 1, yResAt);
  // Unit 2 is the inch, which makes the two rationals 72 dots per inch.
  SetTiffTag(&dir[14], 296, kTiffShort, 1, 2);
  SetAsciiTag(&dir[15], 316, head, hostCount, hostAt);
  if (bits <= 8) {
    // Three colours times 2^bits values: 768 for 8 bits. Both tags possible in this slot are above
    // 316, so the order holds either way.
    SetTiffTag(&dir[kColourMapSlot], 320, kTiffShort, 3u << bits, colourMapOffset);
  } else {
    // No colour map: the last entry states unsigned integer samples.
    SetTiffTag(&dir[kColourMapSlot], kTagSampleFormat, kTiffShort, 1, 1);
  }
  std::memcpy(head + kTiffDirectoryOffset + 2, dir, sizeof dir);  // no further directory follows

  return ::fseeko(f, 0, SEEK_SET) == 0 && WriteAll(f, head, sizeof head);
}

i32 WriteTiffColourMap(std::FILE* f, const ImageHeaderType* item, u32 offset) {
  // The table size follows the record's bits per pixel, so SaveImage has to set that field first:
  // 8 bits give 256 entries per colour.
  const u32 entries = 1u << item->bitsPerPixel;
  std::vector<u16> map;
  try {
    map.resize(3 * std::size_t{entries});
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return 1;
  }
  // The colour table currently selected for display.
  const u16* table[3] = {};
  ReadSelectedColourTable(&table[0], &table[1], &table[2]);
  // Pixel values per LUT step: 1 for 256 entries, 256 for 65536. The lower bound of 1 prevents a
  // division by zero for smaller tables.
  const u32 per = entries / 256 ? entries / 256 : 1;
  for (u32 v = 0; v < entries; ++v) {
    u32 k = v / per;
    if (k > 255) k = 255;
    // Maps a LUT byte to the colour table range 35 to 162: 0 gives 35, 128 gives 99 and 255 gives
    // 127 + 35 = 162.
    u32 j = (item->lut[k] >> 1) + 35u;
    if (j > 162) j = 162;
    // TIFF stores all reds, then all greens, then all blues, as 16-bit values; the factor 256
    // turns 255 into 65280.
    for (int p = 0; p < 3; ++p)
      map[p * std::size_t{entries} + v] = static_cast<u16>(table[p][j] * 256);
  }
  const off_t here = ::ftello(f);
  const bool ok =
      ::fseeko(f, offset, SEEK_SET) == 0 && WriteAll(f, map.data(), map.size() * sizeof(u16));
  ::fseeko(f, here, SEEK_SET);
  return ok ? 0 : 1;
}

// SaveImage has many early returns; wrapping it here ensures that each of them is traced and ends
// the hourglass. A null path becomes an empty text so that it can be printed.
i32 saveTiffImage(ImageHeaderType* item, const char* path, i32 bitsFlag) {
  ap_SetHourGlass(1);
  if (!path) path = "";
  const i32 result = SaveImage(item, path, bitsFlag);
  TracePrintf(result == 0 ? "Save image %s\n" : "Error on saving image %s\n", path);
  ap_SetHourGlass(0);
  return result;
}

// Reading image files: the current TIFF-based files and the header-only
// files of older revisions, with their plain, bit-packed and 4-bit delta
// coded pixels.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "base/file_sections.h"
#include "base/image_file.h"
#include "base/image_file_services.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/messages.h"
#include "platform/files.h"

namespace {

bool g_fileFinderLoading = false;
i32 g_loadReportFlag = 0;

constexpr unsigned kAllSections = (1u << kImageFileSectionCount) - 1;
constexpr unsigned Bit(ImageFileSection s) { return 1u << static_cast<int>(s); }
constexpr std::size_t kLegacyMoreDataAt = 844;

template <typename T>
T ReadLe(const u8* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The file being read, as its descriptor, length and read position: the
// head and the pixels each come in one positioned read straight into their
// memory, and the length is asked once, not at every check (the questions,
// a stream's buffer and the passes through it together cost nearly as much
// again as reading an image's pixels). The sections after the pixels are
// read through a stream on the descriptor, made only for a file that has
// them.
struct Source {
  int fd = -1;
  std::FILE* stream = nullptr;
  std::int64_t size = 0;
  std::int64_t at = 0;
  bool failed = false;  // a read failed (not: the file ended)

  // The descriptor of a file, at the file's start; the length comes from a
  // seek to the end (a status query costs as much as a tenth of an image's
  // read here). The descriptor's own position is not used again: every read
  // names its position and a stream is placed before it reads.
  explicit Source(int file) : fd(file) {
    const off_t end = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
    size = end < 0 ? 0 : end;
  }

  std::int64_t Remaining() const { return size > at ? size - at : 0; }
  // Reads n bytes, or up to the end of the file or an error; returns the
  // total read and moves the position past it.
  std::size_t Read(void* buffer, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd, static_cast<u8*>(buffer) + got, n - got,
                                static_cast<off_t>(at + static_cast<std::int64_t>(got)));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        failed = r < 0;
        break;
      }
      got += static_cast<std::size_t>(r);
    }
    at += static_cast<std::int64_t>(got);
    return got;
  }
  // A stream on the descriptor at the position; null (reported 0x8036) when
  // none can be made. Closing it closes the descriptor.
  std::FILE* StreamHere() {
    if (stream == nullptr) stream = ::fdopen(fd, "rb");
    if (stream == nullptr || ::fseeko(stream, static_cast<off_t>(at), SEEK_SET) != 0) {
      ReportError(err::kDataFileRead);
      return nullptr;
    }
    return stream;
  }
  // Closes the file (through its stream when one was made): false when the
  // close failed.
  bool Close() {
    const bool closed = stream != nullptr ? std::fclose(stream) == 0 : ::close(fd) == 0;
    stream = nullptr;
    fd = -1;
    return closed;
  }
};

// Reports a read that brought fewer bytes than asked: 0x8036 when the read
// failed, else 0x8006.
void ReportShortRead(const Source& s) {
  ReportError(s.failed ? err::kDataFileRead : err::kDataFileTooShort);
}

bool IsEightBit(const ImageHeaderType* r) { return r->bitsPerPixel == 0 || r->bitsPerPixel == 8; }

// The shift of the 4-bit delta rows of a record, -1 when its packing gives
// none that a 16-bit value can hold.
i32 DeltaShift(const ImageHeaderType* r) {
  const i32 p = r->packing;
  const i32 shift = IsEightBit(r) ? p + 7 : p - 1;
  return shift >= 0 && shift <= 15 ? shift : -1;
}

// The largest and smallest number of bytes a 4-bit delta row of nx values
// occupies.
std::int64_t MaxDeltaRowBytes(i32 nx) { return 1 + (3 * std::int64_t{nx - 1} + 1) / 2; }
std::int64_t MinDeltaRowBytes(i32 nx) { return 1 + std::int64_t{nx} / 2; }

std::int64_t PixelCount(const ImageHeaderType* r) { return std::int64_t{r->nx} * r->ny; }

// The fewest bytes the pixel block of a record can occupy.
std::int64_t MinPixelBytes(const ImageHeaderType* r) {
  if (r->packing == 0) return PixelCount(r) * (IsEightBit(r) ? 1 : 2);
  if (r->packing == 16) return (PixelCount(r) + 7) / 8;
  return r->ny * MinDeltaRowBytes(r->nx);
}

void ReadFailed(const char* who, std::size_t got, std::size_t want) {
  TracePrintf("%s %d %d\n", who, static_cast<int>(got), static_cast<int>(want));
}

// Reads `want` bytes of the pixel block into `buffer`: false (reported)
// when the file ends before them or the read fails.
bool ReadBlock(Source& s, void* buffer, std::size_t want, const char* who) {
  if (static_cast<std::int64_t>(want) > s.Remaining()) {
    ReadFailed(who, 0, want);
    ReportError(err::kDataFileTooShort);
    return false;
  }
  const std::size_t got = s.Read(buffer, want);
  if (got != want) {
    ReadFailed(who, got, want);
    ReportShortRead(s);
    return false;
  }
  return true;
}

// Plain pixels: 16-bit values, or 8-bit values widened to value * 256.
bool ReadPlainPixels(Source& s, ImageHeaderType* r, bool eightBit, const char* who) {
  const std::size_t n = static_cast<std::size_t>(PixelCount(r));
  if (!ReadBlock(s, r->pixelData, n * (eightBit ? 1 : 2), who)) return false;
  if (eightBit) {  // widen in place, from the last pixel down
    const u8* bytes = reinterpret_cast<const u8*>(r->pixelData);
    for (std::size_t i = n; i-- > 0;) r->pixelData[i] = static_cast<u16>(bytes[i] << 8);
  }
  return true;
}

// One bit per pixel, least significant bit first: set 65535, clear 0.
bool ReadBitPixels(Source& s, ImageHeaderType* r, const char* who) {
  const std::size_t n = static_cast<std::size_t>(PixelCount(r));
  if (!ReadBlock(s, r->pixelData, (n + 7) / 8, who)) return false;
  const u8* bytes = reinterpret_cast<const u8*>(r->pixelData);
  for (std::size_t i = n; i-- > 0;) {  // from the end: the bits stay ahead
    r->pixelData[i] = (bytes[i / 8] >> (i % 8)) & 1 ? 65535 : 0;
  }
  return true;
}

// 4-bit delta rows, each from a byte boundary.
bool ReadDeltaPixels(Source& s, ImageHeaderType* r, i32 shift, const char* who) {
  const i32 nx = r->nx, ny = r->ny;
  const std::int64_t worst = ny * MaxDeltaRowBytes(nx);
  const std::int64_t left = s.Remaining();
  const std::size_t want = static_cast<std::size_t>(left < worst ? left : worst);
  std::vector<u8> packed;
  try {
    packed.resize(want);
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return false;
  }
  const std::int64_t start = s.at;
  const std::size_t got = s.Read(packed.data(), want);
  if (got != want) {
    ReadFailed(who, got, want);
    ReportShortRead(s);
    return false;
  }
  std::size_t used = 0;
  for (i32 y = 0; y < ny; ++y) {
    const std::size_t n = DecompressRow4Bit(packed.data() + used, got - used,
                                            r->pixelData + std::size_t(y) * nx, nx, shift);
    if (n == 0) {
      ReadFailed(who, got, used);
      ReportError(err::kDataFileTooShort);
      return false;
    }
    used += n;
  }
  // The sections follow the packed block directly.
  s.at = start + static_cast<std::int64_t>(used);
  return true;
}

bool ReadPixels(Source& s, ImageHeaderType* r, bool eightBit, const char* who) {
  if (r->packing == 0) return ReadPlainPixels(s, r, eightBit, who);
  if (r->packing == 16) return ReadBitPixels(s, r, who);
  const i32 shift = DeltaShift(r);
  if (shift < 0) {
    ReportError(err::kInvalidHeader);
    return false;
  }
  return ReadDeltaPixels(s, r, shift, who);
}

// The sections after the pixels, read through a stream from where the
// pixels end. A record that names no section needs no stream: the section
// reader then only clears its words and reads nothing.
bool ReadSections(Source& s, ImageHeaderType* r, unsigned attachMask) {
  const bool any =
      r->fftData != 0 || r->mappingSet != 0 || r->nSPSRefData > 0 || r->LMCThresholdHitDataPtr != 0;
  if (!any) return ReadImageFileSections(nullptr, r, attachMask);
  std::FILE* f = s.StreamHere();
  return f != nullptr && ReadImageFileSections(f, r, attachMask);
}

void FreePixels(ImageHeaderType* r) {
  FreeItemData(r);
  r->pixelData = nullptr;
  r->pixelAllocated = 0;
}

}  // namespace

void SetFileFinderLoading(bool loading) { g_fileFinderLoading = loading; }
bool IsFileFinderLoading() { return g_fileFinderLoading; }
void SetLoadReportFlag(i32 value) { g_loadReportFlag = value; }
i32 GetLoadReportFlag() { return g_loadReportFlag; }

std::size_t DecompressRow4Bit(const u8* source, std::size_t available, u16* row, i32 nx,
                              i32 shift) {
  if (nx <= 0 || available == 0 || shift < 0 || shift > 15) return 0;
  std::size_t nibble = 2;  // nibble index into the source, high nibble first
  const std::size_t limit = available * 2;
  auto next = [&](u32* code) {
    if (nibble >= limit) return false;
    const u8 b = source[nibble / 2];
    *code = nibble % 2 == 0 ? b >> 4 : b & 0x0F;
    ++nibble;
    return true;
  };
  u16 value = static_cast<u16>(u32{source[0]} << shift);
  row[0] = value;
  for (i32 x = 1; x < nx; ++x) {
    u32 c;
    if (!next(&c)) return 0;
    if (c == 0) {
      u32 hi, lo;
      if (!next(&hi) || !next(&lo)) return 0;
      value = static_cast<u16>(((hi << 4) | lo) << shift);
    } else {
      value = static_cast<u16>(value + static_cast<u32>((static_cast<i32>(c) - 8) * (1 << shift)));
    }
    row[x] = value;
  }
  return (nibble + 1) / 2;
}

namespace {

// The head from the file's start: read at once (the TIFF prefix and the
// stored header), checked, and the position put at the pixel block.
bool ReadHead(Source& s, ImageHeaderType* r) {
  u8 head[kTiffHeaderOffset + kStoredHeaderBytes];
  s.at = 0;
  const std::size_t got = s.Read(head, sizeof head);
  if (got < kTiffHeaderOffset) {
    ReportShortRead(s);
    return false;
  }
  const u16 order = ReadLe<u16>(head), magic = ReadLe<u16>(head + 2);
  const u32 directory = ReadLe<u32>(head + 4);
  const u16 gap = ReadLe<u16>(head + 8);
  const bool tiff = order == kTiffByteOrder && magic == kTiffMagic && gap <= kTiffPixelGap;
  if (!tiff) {
    const i32 rev = static_cast<i16>(order);
    if (!(rev == 0 || rev == 100 || (rev >= 103 && rev <= 700))) {
      ReportError(err::kInvalidHeader);
      return false;
    }
  }
  // A TIFF file's record follows its prefix; an older file's starts the file.
  const std::size_t at = tiff ? kTiffHeaderOffset : 0;
  const std::size_t stored = std::min(got - at, kStoredHeaderBytes);
  std::memcpy(r, head + at, stored);
  if (stored < kStoredHeaderBytes) {
    const i32 rev = stored >= 2 ? r->RevNo : -1;
    const bool enough =
        (rev >= 0 && rev <= 303 && stored >= 902) || (rev >= 0 && rev <= 404 && stored >= 1872);
    if (s.failed || !enough) {
      ReportError(s.failed ? err::kDataFileRead : err::kDataFileTooShort);
      return false;
    }
  }
  const i32 rev = r->RevNo;
  // Bytes that older headers do not have.
  if (rev <= 404) {
    const std::size_t keep = LegacyHeaderBytes(rev);
    std::memset(reinterpret_cast<u8*>(r) + keep, 0, kStoredHeaderBytes - keep);
  }
  if (!CheckValidImageHeader(r) ||
      !(r->bitsPerPixel == 0 || r->bitsPerPixel == 8 || r->bitsPerPixel == 16)) {
    ReportError(err::kInvalidHeader);
    return false;
  }
  if (!IsKnownImageRevision(rev)) {
    ReportError(err::kInvalidRevision);
    return false;
  }
  std::int64_t pixels = static_cast<std::int64_t>(LegacyHeaderBytes(rev));
  if (tiff) {
    pixels = std::int64_t{directory} + gap;
    if (pixels < static_cast<std::int64_t>(kTiffHeaderOffset + kStoredHeaderBytes)) {
      ReportError(err::kInvalidHeader);  // the pixels cannot lie inside the head
      return false;
    }
  }
  s.at = pixels;
  return true;
}

// Pixels of a 16-bit or packed file, then the sections of `attachMask`.
bool loadImageVer104Later(Source& s, ImageHeaderType* r, unsigned attachMask) {
  if (!ReadPixels(s, r, false, "loadImageVer104Later")) return false;
  return ReadSections(s, r, attachMask);
}

// Pixels of an 8-bit or legacy file, then the FFT block.
bool loadImageUptoVer103(Source& s, ImageHeaderType* r, unsigned attachMask) {
  if (!ReadPixels(s, r, true, "loadImageUptoVer103")) return false;
  // These files carry no section but the FFT block for this reader.
  r->mappingSet = 0;
  r->nSPSRefData = 0;
  r->SPSRefDataPtr = 0;
  r->LMCThresholdHitDataPtr = 0;
  return ReadSections(s, r, attachMask & Bit(ImageFileSection::kFftBlock));
}

}  // namespace

bool loadImageHeader(std::FILE* f, ImageHeaderType* r) {
  Source s(::fileno(f));
  return ReadHead(s, r) && ::fseeko(f, static_cast<off_t>(s.at), SEEK_SET) == 0;
}

i32 loadImage(const char* path, bool imageOnly, bool trace, bool noDisplay) {
  if (!path) path = "";
  ImageHeaderType* rec = AllocateHeader();
  if (!rec) {
    TracePrintf("Error on loading %s\n", path);
    return 1;
  }
  const int fd = ::open(vorlan::platform::MapPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ReportFileError(err::kDataFileOpen, path);
    FreeHeader(rec);
    TracePrintf("Error on loading %s\n", path);
    return 1;
  }

  ImageHeaderType* item = nullptr;
  Source s(fd);
  bool ok = ReadHead(s, rec);
  bool keepRefSpectraOnly = false;
  if (ok && imageOnly) {
    if (IsFileFinderLoading() && rec->nSPSRefData > 0) {
      // The reference spectra follow the other sections: pass over those.
      keepRefSpectraOnly = true;
    } else {
      rec->fftData = 0;
      rec->mappingSet = 0;
      rec->LMCThresholdHitDataPtr = 0;
      rec->nSPSRefData = 0;
    }
    std::memset(reinterpret_cast<u8*>(rec) + kLegacyMoreDataAt, 0, 4);
  }
  if (ok && MinPixelBytes(rec) > s.Remaining()) {
    ReportError(err::kDataFileTooShort);
    ok = false;
  }
  if (ok) ok = AllocImageData(rec);
  if (ok) {
    const unsigned mask = keepRefSpectraOnly ? Bit(ImageFileSection::kRefSpectra) : kAllSections;
    ok = IsEightBit(rec) ? loadImageUptoVer103(s, rec, mask) : loadImageVer104Later(s, rec, mask);
    if (!ok && keepRefSpectraOnly && rec->pixelAllocated) {
      // A thumbnail needs the pixels only.
      rec->nSPSRefData = 0;
      ok = true;
    }
    if (!ok) FreePixels(rec);
  }
  if (ok) {
    UpdateOldImageHeader(rec, false);
    // Whatever its stored kind word says, only an image can be shown, saved
    // and closed as one.
    if (rec->kind != kKindImage) {
      ReportError(err::kInvalidHeader);
      ReleaseImageFileSections(rec);
      FreePixels(rec);
      ok = false;
    }
  }
  if (ok) {
    BuildPath(rec->path, {path});
    item = NewDataItem(GetCurrentData());
    if (item && CopyImageHeader(item, rec, true) != 0) {
      FreeDataItem(item);
      item = nullptr;
    }
    if (item) {
      CopyHeaderPointers(item, rec);
      SetCurrentData(item);
      std::memset(reinterpret_cast<u8*>(item) + kView3DShownOffset, 0, 2);
    } else {
      ReleaseImageFileSections(rec);
      FreePixels(rec);
      ok = false;
    }
  }
  if (!s.Close()) ReportFileError(err::kDataFileClose, path);
  FreeHeader(rec);
  if (!ok) {
    TracePrintf("Error on loading %s\n", path);
    return 1;
  }
  if (trace) TracePrintf("Load %s\n", path);

  if (!noDisplay) {
    switch (item->DisplayMode) {
      case 1: DisplayLoadedImage(false); break;
      case 2: DisplayLoadedImage(true); break;
      case 4:
        if (!IsFileFinderLoading() && g_loadReportFlag == 0) AnnounceCurrentItem3D();
        DisplayLoadedImage(false);
        break;
      default:
        ReportError(kInternalError, "loadmiage DisplayMode=%d",
                    static_cast<int>(item->DisplayMode));
        DisplayLoadedImage(false);
        break;
    }
  }
  return 0;
}

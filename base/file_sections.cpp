#include "base/file_sections.h"

#include <sys/types.h>

#include <cstring>

#include "base/errors.h"
#include "base/image_file.h"
#include "base/image_file_io.h"
#include "base/image_header.h"
#include "base/messages.h"

namespace {

ImageFileSectionIo g_sections[kImageFileSectionCount];
bool g_registered[kImageFileSectionCount];

constexpr const char* kSectionNames[kImageFileSectionCount] = {
    "FFT data", "SPS mapping data", "SPS reference spectra", "LMC threshold data"};

const ImageFileSectionIo* Io(ImageFileSection s) { return GetImageFileSection(s); }

bool Wanted(unsigned mask, ImageFileSection s) { return (mask >> static_cast<int>(s)) & 1u; }

template <typename T>
T ReadLe(const u8* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::int64_t Position(std::FILE* f) { return ::ftello(f); }
bool SeekTo(std::FILE* f, std::int64_t pos) { return ::fseeko(f, pos, SEEK_SET) == 0; }

// Bytes from the position to the end of the file.
std::int64_t Remaining(std::FILE* f) {
  const std::int64_t here = Position(f), end = SeekFile(f);
  return here < 0 || end < here ? 0 : end - here;
}

// Reads n bytes at the position and returns to it: false (reported) when
// they are not all there.
bool Peek(std::FILE* f, void* buf, std::size_t n) {
  const std::int64_t here = Position(f);
  const std::size_t got = ReadFileChecked(f, buf, n);
  const bool failed = std::ferror(f) != 0;
  std::clearerr(f);
  SeekTo(f, here);
  if (got == n) return true;
  ReportError(failed ? err::kDataFileRead : err::kDataFileTooShort);
  return false;
}

// Passes over `bytes` bytes; false (0x8006) when the file is shorter.
bool PassOver(std::FILE* f, std::int64_t bytes) {
  if (bytes > Remaining(f)) {
    ReportError(err::kDataFileTooShort);
    return false;
  }
  return SeekTo(f, Position(f) + bytes);
}

// Geometry of the mapping section at the file position.
struct MappingGeometry {
  i32 images = 0, cx = 0, cy = 0;
  std::int64_t bytes = 0;
};

enum class Sizing { kSized, kUnsized, kFailed };

// kSized: the section's count and sides lie within the limits of a data set
// and its bytes are all present. kUnsized: count or sides are out of those
// limits, so neither the section nor what follows it can be located
// (reported 0x8009). kFailed: the file ends inside the section (reported).
Sizing ReadMappingGeometry(std::FILE* f, const ImageHeaderType* rec, MappingGeometry* g) {
  u8 head[8];
  if (Remaining(f) < kMappingHeaderBytes) {
    ReportError(err::kDataFileTooShort);
    return Sizing::kFailed;
  }
  if (!Peek(f, head, sizeof head)) return Sizing::kFailed;
  g->images = ReadLe<i16>(head + 2);
  g->cx = ReadLe<i16>(head + 4);
  g->cy = ReadLe<i16>(head + 6);
  if (g->images < 1 || g->images > kMaxMappingImages || !IsValidMapSize(g->cx) ||
      !IsValidMapSize(g->cy)) {
    ReportError(err::kInvalidHeader);
    return Sizing::kUnsized;
  }
  const std::int64_t plane = std::int64_t{g->cx} * g->cy * (rec->packing != 0 ? 1 : 2);
  g->bytes = kMappingHeaderBytes + g->images * (kMappingImageRecordBytes + plane);
  if (g->bytes > Remaining(f)) {
    ReportError(err::kDataFileTooShort);
    return Sizing::kFailed;
  }
  return Sizing::kSized;
}

// Passes over the stored reference spectra: each a stored header (shorter
// for old revisions) and nx*8 data bytes. Like their reader, stops when the
// rest of the file cannot hold another header.
bool PassOverRefSpectra(std::FILE* f, i32 count) {
  for (i32 i = 0; i < count; ++i) {
    const std::int64_t left = Remaining(f);
    u8 head[86];
    if (left < static_cast<std::int64_t>(LegacyHeaderBytes(0))) return true;
    if (!Peek(f, head, sizeof head)) return false;
    const i16 rev = ReadLe<i16>(head);
    const i16 nx = ReadLe<i16>(head + 82);
    if (rev < 0 || rev > 700 || nx < 3 || nx > 8192) {
      ReportError(err::kInvalidHeader);
      return false;
    }
    const std::int64_t headerBytes = static_cast<std::int64_t>(LegacyHeaderBytes(rev));
    if (left < headerBytes) return true;
    if (!PassOver(f, headerBytes + std::int64_t{nx} * 8)) return false;
  }
  return true;
}

void NoReader(ImageFileSection s) {
  ReportError(kInternalError, "loadImage: %s not read (no reader)",
              kSectionNames[static_cast<int>(s)]);
}

bool Attached(const ImageHeaderType* rec, ImageFileSection s) {
  switch (s) {
    case ImageFileSection::kFftBlock: return rec->fftHandle != nullptr;
    case ImageFileSection::kMappingSet: return rec->mappingSetData != nullptr;
    case ImageFileSection::kRefSpectra: return rec->spsRefData != nullptr;
    case ImageFileSection::kLmcBlock: return rec->lmcThresholdHitData != nullptr;
  }
  return false;
}

bool Fail(ImageHeaderType* rec) {
  ReleaseImageFileSections(rec);
  rec->fftData = 0;
  rec->mappingSet = 0;
  rec->SPSRefDataPtr = 0;
  rec->LMCThresholdHitDataPtr = 0;
  return false;
}

}  // namespace

void RegisterImageFileSection(ImageFileSection section, const ImageFileSectionIo* io) {
  const int i = static_cast<int>(section);
  if (i < 0 || i >= kImageFileSectionCount) return;
  g_registered[i] = io != nullptr;
  g_sections[i] = io ? *io : ImageFileSectionIo{};
}

const ImageFileSectionIo* GetImageFileSection(ImageFileSection section) {
  const int i = static_cast<int>(section);
  if (i < 0 || i >= kImageFileSectionCount || !g_registered[i]) return nullptr;
  return &g_sections[i];
}

void ReleaseImageFileSections(ImageHeaderType* record) {
  for (int i = kImageFileSectionCount - 1; i >= 0; --i) {
    const auto s = static_cast<ImageFileSection>(i);
    const ImageFileSectionIo* io = Io(s);
    if (io && io->release && Attached(record, s)) io->release(record);
  }
}

bool ReadImageFileSections(std::FILE* f, ImageHeaderType* rec, unsigned attachMask) {
  // The stored pointer words only say "present"; an attachment is made only
  // by a reader below.
  const bool hasFft = rec->fftData != 0, hasMap = rec->mappingSet != 0;
  const bool hasLmc = rec->LMCThresholdHitDataPtr != 0;
  rec->fftData = rec->mappingSet = rec->SPSRefDataPtr = rec->LMCThresholdHitDataPtr = 0;

  // The FFT block costs the image only its FFT data: a block its reader
  // refuses is passed over; one the file ends inside is reported and leaves
  // the image without it and without the sections behind it.
  if (hasFft) {
    const std::int64_t bytes = std::int64_t{rec->nx} * rec->ny * 8;
    const ImageFileSectionIo* io = Io(ImageFileSection::kFftBlock);
    if (bytes > Remaining(f)) {
      ReportError(err::kDataFileTooShort);
      TracePrintf("%s", "loadImage: FFT data and the sections after them not read\n");
      rec->nSPSRefData = 0;
      return true;
    }
    const std::int64_t start = Position(f);
    if (Wanted(attachMask, ImageFileSection::kFftBlock) && io && io->load) {
      rec->fftData = 1;
      if (!io->load(f, rec)) rec->fftData = 0;
    } else if (Wanted(attachMask, ImageFileSection::kFftBlock)) {
      NoReader(ImageFileSection::kFftBlock);
    }
    if (!SeekTo(f, start + bytes)) {
      ReportError(err::kDataFileRead);
      return Fail(rec);
    }
  }

  // A mapping section that cannot be read costs the image its set, not the
  // image: the section is reported and passed over by its size. One that
  // cannot even be sized hides the sections after it, which are left out.
  MappingGeometry map;
  bool mapAttached = false;
  if (hasMap) {
    switch (ReadMappingGeometry(f, rec, &map)) {
      case Sizing::kSized: break;
      case Sizing::kFailed: return Fail(rec);
      case Sizing::kUnsized:
        TracePrintf("%s", "loadImage: sections after the SPS mapping data not read\n");
        rec->nSPSRefData = 0;
        return true;
    }
    const ImageFileSectionIo* io = Io(ImageFileSection::kMappingSet);
    if (Wanted(attachMask, ImageFileSection::kMappingSet) && io && io->load) {
      const std::int64_t start = Position(f);
      rec->mappingSet = 1;
      mapAttached = io->load(f, rec);
      if (!mapAttached && !SeekTo(f, start + map.bytes)) {
        ReportError(err::kDataFileRead);
        return Fail(rec);
      }
    } else {
      if (Wanted(attachMask, ImageFileSection::kMappingSet)) {
        NoReader(ImageFileSection::kMappingSet);
      }
      if (!PassOver(f, map.bytes)) return Fail(rec);
    }
  }

  if (rec->nSPSRefData > 0) {
    const ImageFileSectionIo* io = Io(ImageFileSection::kRefSpectra);
    if (Wanted(attachMask, ImageFileSection::kRefSpectra) && io && io->load) {
      if (!io->load(f, rec)) return Fail(rec);
    } else {
      if (Wanted(attachMask, ImageFileSection::kRefSpectra)) {
        NoReader(ImageFileSection::kRefSpectra);
      }
      if (!PassOverRefSpectra(f, rec->nSPSRefData)) return Fail(rec);
      rec->nSPSRefData = 0;
    }
  }

  if (hasLmc) {
    // The block has one record per point of the mapping set; without the set
    // it cannot be sized or used.
    if (!hasMap) {
      ReportError(err::kInvalidHeader);
      return Fail(rec);
    }
    const std::int64_t bytes = std::int64_t{map.cx} * map.cy * kLmcRecordBytes;
    if (bytes > Remaining(f)) {
      ReportError(err::kDataFileTooShort);
      return Fail(rec);
    }
    const ImageFileSectionIo* io = Io(ImageFileSection::kLmcBlock);
    if (Wanted(attachMask, ImageFileSection::kLmcBlock) && mapAttached && io && io->load) {
      rec->LMCThresholdHitDataPtr = 1;
      if (!io->load(f, rec)) return Fail(rec);
    } else if (Wanted(attachMask, ImageFileSection::kLmcBlock) && mapAttached) {
      NoReader(ImageFileSection::kLmcBlock);
    }
  }
  return true;
}

// Reading and writing mask files.
#include "base/mask_file.h"

#include <cstring>
#include <vector>

#include "base/dos_calls.h"
#include "base/errors.h"
#include "base/image_file_io.h"
#include "base/messages.h"
#include "base/wait_cursor.h"
#include "platform/files.h"

namespace {

constexpr i16 kMaskRevision = 700;
// Serves twice: as the fewest bytes that hold the revision and size words, and as the place where
// legacy pixels begin.
constexpr std::size_t kLegacyMaskOffset = 8;

bool IsMaskSide(i32 n) { return n == 128 || n == 256 || n == 512; }

bool IsLegacyMaskRevision(i32 r) {
  return r == 0 || (r >= 100 && r <= 105) || (r >= 200 && r <= 204);
}

// Reads the mask body into `into` (one byte per pixel, 0 or 0xFF).
bool ReadMaskBody(std::FILE* f, bool packed, std::size_t pixels, u8* into) {
  // A packed 512 x 512 mask has 262144 pixels and takes 32768 bytes; a legacy one takes a byte for
  // each pixel.
  const std::size_t want = packed ? pixels / 8 : pixels;
  // The body goes into a buffer first, so a file that ends early leaves the caller's mask
  // untouched.
  std::vector<u8> body(want);
  const std::size_t got = ReadFileChecked(f, body.data(), want);
  if (got != want) {
    if (DebugFlag) TracePrintf("loadMask %d %d\n", static_cast<int>(got), static_cast<int>(want));
    ReportError(std::ferror(f) ? err::kDataFileRead : err::kDataFileTooShort);
    return false;
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    // Pixel 10 of a packed mask is bit 2 of byte 1. In a legacy body any non-zero byte counts as
    // set.
    const bool set = packed ? (body[i / 8] >> (i % 8)) & 1 : body[i] != 0;
    into[i] = set ? 0xFF : 0;
  }
  return true;
}

bool LoadMaskFrom(std::FILE* f, i32 nx, i32 ny, u8* mask) {
  MaskFileHeader h;
  const std::size_t got = ReadFileChecked(f, &h, sizeof h);
  // Just the first 8 bytes are required at this point, since the layout is unknown until the
  // revision is read. The full header length is demanded later, for the current revision.
  if (got < kLegacyMaskOffset) {
    ReportError(std::ferror(f) ? err::kDataFileRead : err::kDataFileTooShort);
    return false;
  }
  bool packed = true;
  i32 width = h.nx, height = h.ny;
  if (IsLegacyMaskRevision(h.revision)) {
    packed = false;
    width = h.packed;  // the legacy width word
    height = h.ny;
    // Reading the 167-byte header has already run into the legacy pixels, so the file is set back
    // to where they start.
    if (std::fseek(f, kLegacyMaskOffset, SEEK_SET) != 0) {
      ReportError(err::kDataFileRead);
      return false;
    }
  } else if (h.revision != kMaskRevision) {
    ReportError(err::kInvalidRevision);
    return false;
  } else if (got < sizeof h) {
    ReportError(std::ferror(f) ? err::kDataFileRead : err::kDataFileTooShort);
    return false;
  } else if (h.packed != 1) {
    ReportError(err::kInvalidHeader);
    return false;
  }
  if (!IsMaskSide(width) || !IsMaskSide(height)) {
    if (DebugFlag) TracePrintf("Mask x=%d y=%d\n", width, height);
    ReportError(err::kInvalidHeader);
    return false;
  }
  // The body is read with the caller's sizes, so they must match the file's exactly; a 256 x 256
  // file is refused for a 128 x 128 mask.
  if (width != nx || height != ny) {
    ReportError(err::kWindowWrongSize);
    return false;
  }
  return ReadMaskBody(f, packed, static_cast<std::size_t>(nx) * ny, mask);
}

}  // namespace

i32 SaveWindowFile(const char* path, i32 nx, i32 ny, u8* mask) {
  if (!path) path = "";
  ap_SetHourGlass(1);
  bool ok = false;
  // Non-positive sizes give 0 pixels and so fall into the size error below.
  const std::size_t pixels = nx > 0 && ny > 0 ? static_cast<std::size_t>(nx) * ny : 0;
  if (!mask) {
    // The branches of this chain share one exit, so the trace is written and the wait cursor taken
    // back after a failure too.
    ReportError(0x8505);
  } else if (pixels == 0 || pixels % 8 != 0 || nx > 0x7FFF || ny > 0x7FFF) {
    ReportError(kInternalError, "SaveWindowFile %d %d", nx, ny);
  } else if (vorlan::platform::SafeFile file(path); !file) {
    ReportFileError(err::kDataFileOpen, path);
  } else {
    std::FILE* f = file.get();
    MaskFileHeader h{};
    h.revision = kMaskRevision;
    h.nx = static_cast<i16>(nx);
    h.ny = static_cast<i16>(ny);
    h.packed = 1;
    _dos_getdate(&h.savedDate);
    _dos_gettime(&h.savedTime);
    std::vector<u8> bits(pixels / 8, 0);
    for (std::size_t i = 0; i < pixels; ++i) {
      if (mask[i] != 0) {
        bits[i / 8] |= static_cast<u8>(1u << (i % 8));
        // The caller's mask is normalised before the file is written, so this change stays even
        // when a write then fails.
        mask[i] = 0xFF;
      }
    }
    // The chain stops at the first failure, so the file is committed only after header and bits
    // have both been written.
    ok = WriteAll(f, &h, sizeof h) && WriteAll(f, bits.data(), bits.size()) &&
         CommitWrittenFile(file, path);
  }
  TracePrintf(ok ? "Save window %s\n" : "Error on saving window %s\n", path);
  ap_SetHourGlass(0);
  return ok ? 0 : 1;
}

i32 LoadMask(const char* path, i32 nx, i32 ny, u8* mask) {
  if (!mask || nx <= 0 || ny <= 0) {
    ReportError(kInternalError, "%s", "LoadMask");
    return 1;
  }
  if (!path) path = "";
  bool ok = false;
  if (std::FILE* f = vorlan::platform::OpenFile(path, "rb"); !f) {
    ReportFileError(err::kDataFileOpen, path);
  } else {
    ok = LoadMaskFrom(f, nx, ny, mask);
    // A failed close turns a successful load into a failure.
    if (std::fclose(f) != 0) {
      ReportFileError(err::kDataFileClose, path);
      ok = false;
    }
  }
  TracePrintf(ok ? "Load %s\n" : "Error on loading %s\n", path);
  return ok ? 0 : 1;
}

/*
 * Turns an uncompressed BMP into a bitmap of three bytes per pixel, red first and top row first.
 * ReadBmpFile collects the file in memory up to a limit and passes it to DecodeBmp, which checks
 * the headers, tables and pixel area against the byte count before it converts a pixel. DecodeBmp
 * returns 0 or an error code and assigns the output only at the end, so a rejected file leaves the
 * caller's bitmap unchanged.
 */
#include "display/bmp_file.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "base/errors.h"
#include "platform/files.h"

namespace {

using vorlan::platform::Bitmap;
namespace err = vorlan::err;

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kCoreHeaderBytes = 12;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kLargestHeaderBytes = 124;
constexpr std::uint32_t kBiRgb = 0, kBiBitFields = 3;

// Builds the value from single bytes, low byte first, so neither the host's byte order nor
// alignment matters: 36 04 reads as 0x0436 = 1078.
std::uint32_t U16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t U32(const std::uint8_t* p) { return U16(p) | U16(p + 2) << 16; }
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

// One colour channel of a bit-field pixel, scaled to 0..255.
struct Field {
  int shift = 0;
  std::uint32_t max = 0;  // the mask shifted down; 0 for an empty mask
  // Shifts until the lowest set bit reaches bit 0: 0x03E0 gives shift 5 and max 31. An empty mask
  // has to return early, or the loop would never end.
  explicit Field(std::uint32_t mask) {
    if (mask == 0) return;
    while (!(mask & 1)) mask >>= 1, ++shift;
    max = mask;
  }
  // The product is taken in 64 bits because a wide mask times 255 overflows 32. With max 31, a
  // value of 31 gives 255 and 16 gives 131.
  std::uint8_t Of(std::uint32_t pixel) const {
    if (max == 0) return 0;
    return static_cast<std::uint8_t>(std::uint64_t((pixel >> shift) & max) * 255 / max);
  }
};

}  // namespace

unsigned DecodeBmp(const std::uint8_t* data, std::size_t size, Bitmap* out) {
  // The extra 4 bytes hold the header's own size, which is read next.
  if (size < kFileHeaderBytes + 4) return err::kDataFileTooShort;
  if (data[0] != 'B' || data[1] != 'M') return err::kInvalidHeader;
  // Held in 64 bits so that the sums with table and pixel sizes below cannot wrap.
  const std::uint64_t fileSize = U32(data + 2), pixelOffset = U32(data + 10);
  if (fileSize > size) return err::kDataFileTooShort;
  const std::uint8_t* h = data + kFileHeaderBytes;
  const std::size_t headerBytes = U32(h);
  // The core header and the info headers without and with their masks,
  // colour space and profile.
  constexpr std::size_t kHeaderSizes[] = {kCoreHeaderBytes,   kInfoHeaderBytes, 52, 56, 108,
                                          kLargestHeaderBytes};
  if (std::find(std::begin(kHeaderSizes), std::end(kHeaderSizes), headerBytes) ==
      std::end(kHeaderSizes))
    return err::kInvalidHeader;
  if (kFileHeaderBytes + headerBytes > size) return err::kDataFileTooShort;

  const bool core = headerBytes == kCoreHeaderBytes;
  std::int64_t width, height;
  std::uint32_t planes, bits, compression = kBiRgb, colours = 0, imageBytes = 0;
  // The core header has unsigned 16-bit sides, so such a file is always bottom-up.
  if (core) {
    width = U16(h + 4);
    height = U16(h + 6);
    planes = U16(h + 8);
    bits = U16(h + 10);
  } else {
    width = I32(h + 4);
    height = I32(h + 8);
    planes = U16(h + 12);
    bits = U16(h + 14);
    compression = U32(h + 16);
    imageBytes = U32(h + 20);
    colours = U32(h + 32);
  }
  // A negative height marks rows stored top first. Negating in 64 bits also works for the lowest
  // 32-bit value.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (planes != 1 || width <= 0 || height <= 0 || width > kBmpMaxSide || height > kBmpMaxSide ||
      width * height > kBmpMaxPixels)
    return err::kInvalidHeader;
  const bool paletted = bits == 1 || bits == 4 || bits == 8;
  if (!paletted && bits != 16 && bits != 24 && bits != 32) return err::kInvalidHeader;
  if (compression != kBiRgb && !(compression == kBiBitFields && (bits == 16 || bits == 32)))
    return err::kInvalidHeader;

  // The bit-field masks follow a 40-byte header; larger headers hold them.
  std::size_t tableAt = kFileHeaderBytes + headerBytes;
  // Default layouts without explicit masks: five bits per channel at 16 bits, eight per channel at
  // 32.
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (compression == kBiBitFields) {
    const std::uint8_t* m = h + 40;
    // Only here do the masks lie outside the header, so the table start moves past them, from 54
    // to 66.
    if (headerBytes == kInfoHeaderBytes) {
      if (tableAt + 12 > size) return err::kDataFileTooShort;
      m = data + tableAt;
      tableAt += 12;
    }
    for (int c = 0; c < 3; ++c) masks[c] = U32(m + 4 * c);
  }

  std::uint8_t palette[256][3] = {};
  if (paletted) {
    const std::uint32_t most = 1u << bits;
    // Zero means a full table. With 8 bits and a 40-byte header that is 256 entries of 4 bytes,
    // ending at 54 + 1024 = 1078.
    if (colours == 0) colours = most;
    if (colours > most) return err::kInvalidHeader;
    const std::size_t entry = core ? 3 : 4;
    const std::uint64_t tableEnd = tableAt + std::uint64_t(colours) * entry;
    if (tableEnd > size) return err::kDataFileTooShort;
    if (tableEnd > pixelOffset) return err::kInvalidHeader;
    // Entries are stored blue first. Those beyond the table stay black, so an index above colours
    // still reads a defined entry.
    for (std::uint32_t i = 0; i < colours; ++i) {
      const std::uint8_t* e = data + tableAt + i * entry;
      palette[i][0] = e[2];
      palette[i][1] = e[1];
      palette[i][2] = e[0];
    }
  } else if (pixelOffset < tableAt) {
    return err::kInvalidHeader;
  }

  // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, giving (120 + 31) /
  // 32 * 4 = 16 bytes.
  const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
  const std::uint64_t pixelBytes = stride * std::uint64_t(height);
  if (imageBytes != 0 && pixelOffset + imageBytes > size) return err::kDataFileTooShort;
  if (pixelOffset + pixelBytes > size) return err::kDataFileTooShort;

  const Field fields[3] = {Field(masks[0]), Field(masks[1]), Field(masks[2])};
  Bitmap bitmap;
  bitmap.width = static_cast<int>(width);
  bitmap.height = static_cast<int>(height);
  bitmap.rgb.resize(std::size_t(width) * std::size_t(height) * 3);
  for (std::int64_t row = 0; row < height; ++row) {
    const std::uint8_t* line = data + pixelOffset + stride * std::uint64_t(row);
    std::uint8_t* target =
        bitmap.rgb.data() + std::size_t(topDown ? row : height - 1 - row) * std::size_t(width) * 3;
    for (std::int64_t x = 0; x < width; ++x, target += 3) {
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const std::uint64_t bit = std::uint64_t(x) * bits;
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8 and
          // shifts byte 1 by 4; x = 3 starts at bit 12 and shifts it by 0.
          const unsigned index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          std::copy(palette[index], palette[index] + 3, target);
          break;
        }
        case 16:
        case 32: {
          const std::uint32_t pixel = bits == 16 ? U16(line + 2 * x) : U32(line + 4 * x);
          for (int c = 0; c < 3; ++c) target[c] = fields[c].Of(pixel);
          break;
        }
        default:
          target[0] = line[3 * x + 2];
          target[1] = line[3 * x + 1];
          target[2] = line[3 * x];
      }
    }
  }
  *out = std::move(bitmap);
  return 0;
}

// Each failure is reported with the path before false is returned, so callers need not report it
// again.
bool ReadBmpFile(const std::string& path, Bitmap* out) {
  std::FILE* file = vorlan::platform::OpenFile(path, "rb");
  if (file == nullptr) {
    ReportFileError(err::kDataFileOpen, path.c_str());
    return false;
  }
  // The pixels of the largest bitmap taken, with room for its headers.
  constexpr std::size_t kMostBytes = std::size_t(kBmpMaxPixels) * 4 + 4096;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  std::size_t got;
  bool tooLarge = false;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    // Tested before the append, so the buffer never grows past the limit.
    if (bytes.size() + got > kMostBytes) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // The error flag has to be read before the file is closed; a read error takes precedence over
  // the size and format checks.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    ReportFileError(err::kDataFileRead, path.c_str());
    return false;
  }
  const unsigned code =
      tooLarge ? unsigned(err::kInvalidHeader) : DecodeBmp(bytes.data(), bytes.size(), out);
  if (code != 0) {
    ReportFileError(code, path.c_str());
    return false;
  }
  return true;
}

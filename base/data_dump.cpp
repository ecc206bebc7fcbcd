// Raw dumps of images and their import.
#include "base/data_dump.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_file_io.h"
#include "base/image_file_services.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "platform/files.h"

namespace {

bool WriteAll(std::FILE* f, const void* data, std::size_t n) {
  if (WriteFileChecked(f, data, n) == n) return true;
  ReportError(std::ferror(f) ? 0x8037u : 0x8005u);
  return false;
}

bool HasFftBlock(const ImageHeaderType* im) {
  return im->fftHandle && IsMemHandleValid(im->fftHandle);
}

// The side of the largest image whose raw dump fits in `length` bytes of
// `bytesPerPixel` each, or 0.
int RawSide(std::int64_t length, std::int64_t bytesPerPixel) {
  for (int side : {512, 256, 128}) {
    if (length >= bytesPerPixel * side * side) return side;
  }
  return 0;
}

// Reads the pixels of a raw dump into a new item after the current one.
ImageHeaderType* ReadRawPixels(std::FILE* f, int side) {
  ImageHeaderType* item = NewDataItem(GetCurrentData());
  if (!item) return nullptr;
  InitImageHeader(item, side, side);
  if (!AllocImageData(item)) {
    FreeDataItem(item);
    return nullptr;
  }
  const std::size_t want = static_cast<std::size_t>(side) * side * 2;
  if (ReadFileChecked(f, item->pixelData, want) != want) {
    ReportError(std::ferror(f) ? 0x8036u : 0x8006u);
    FreeItemData(item);
    FreeDataItem(item);
    return nullptr;
  }
  return item;
}

// 0 ok, 1 failure, -1 cancelled by the person.
int ImportRawPixels(std::FILE* f, const char* path, ImageHeaderType** out) {
  const std::int64_t length = SeekFile(f);
  const int side = RawSide(length, 2);
  if (side == 0) {
    ReportError(0x8006);
    return 1;
  }
  const std::int64_t expected = std::int64_t{side} * side * 2;
  if (length > expected) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%ld bytes expected for\n%dx%d image. %ld encountered. Ignore first bytes ?",
                  static_cast<long>(expected), side, side, static_cast<long>(length));
    switch (AskYesNoCancel(text, true, false)) {
      case 0: return -1;
      case 2:
        if (std::fseek(f, static_cast<long>(length - expected), SEEK_SET) != 0) {
          ReportError(0x8036);
          return 1;
        }
        break;
      default: break;
    }
  }
  ImageHeaderType* item = ReadRawPixels(f, side);
  if (!item) return 1;
  std::snprintf(item->path, sizeof item->path, "%s", path);
  *out = item;
  return 0;
}

// Writes `count` values, `perWrite` to a formatted write; a write that
// produces nothing is error 0x800B.
template <typename Format>
bool WriteText(std::FILE* f, std::size_t count, std::size_t perWrite, Format format) {
  char text[1024];
  for (std::size_t i = 0; i < count; i += perWrite) {
    std::size_t used = 0;
    for (std::size_t k = i; k < count && k < i + perWrite; ++k) {
      used += format(text + used, sizeof text - used, k);
    }
    if (used == 0 || std::fputs(text, f) < 0) {
      ReportError(0x800B);
      return false;
    }
  }
  return true;
}

bool WriteAsciiValues(std::FILE* f, const ImageHeaderType* im) {
  const std::size_t n = static_cast<std::size_t>(im->nx) * im->ny;
  if (HasFftBlock(im)) {
    const f32* v = static_cast<const f32*>(im->fftHandle->block);
    return WriteText(f, n, 16, [v](char* out, std::size_t room, std::size_t k) {
      const int w = std::snprintf(out, room, "%f %f ", static_cast<double>(v[2 * k]),
                                  static_cast<double>(v[2 * k + 1]));
      return w > 0 && static_cast<std::size_t>(w) < room ? static_cast<std::size_t>(w) : 0;
    });
  }
  const u16* p = im->pixelData;
  return WriteText(f, n, 16, [p](char* out, std::size_t room, std::size_t k) {
    const int w = std::snprintf(out, room, "%d ", static_cast<int>(p[k]));
    return w > 0 && static_cast<std::size_t>(w) < room ? static_cast<std::size_t>(w) : 0;
  });
}

// Reads groups of 16 values until a group is incomplete or the largest
// image is full.
std::vector<u16> ReadAsciiPixels(std::FILE* f) {
  std::vector<u16> values;
  int g[16];
  while (values.size() < 262144 &&
         std::fscanf(f, "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", &g[0], &g[1], &g[2], &g[3], &g[4],
                     &g[5], &g[6], &g[7], &g[8], &g[9], &g[10], &g[11], &g[12], &g[13], &g[14],
                     &g[15]) == 16) {
    for (int v : g) values.push_back(static_cast<u16>(v));
  }
  return values;
}

}  // namespace

bool IsRawImageLength(std::int64_t length) {
  return length == 32768 || length == 131072 || length == 524288;
}

i32 SaveImageRawData(const char* path) {
  if (!path) path = "";
  StatusPrintf("%s", "Saving - Please wait");
  bool ok = false;
  ImageHeaderType* cur = GetCurrentData();
  if (!cur || cur->kind != kKindImage || !cur->pixelData || cur->nx < 1 || cur->ny < 1) {
    ReportError(0x8300);
  } else if (std::FILE* f = vorlan::platform::OpenFile(path, "wb"); !f) {
    ReportError(0x8035);
  } else {
    const std::size_t n = static_cast<std::size_t>(cur->nx) * cur->ny;
    ok = HasFftBlock(cur) ? WriteAll(f, cur->fftHandle->block, n * 8)
                          : WriteAll(f, cur->pixelData, n * 2);
    if (std::fclose(f) != 0) {
      ReportError(0x8034);
      ok = false;
    }
  }
  TracePrintf("%s", ok ? "Save image data\n" : "Error on saving image data\n");
  StatusClear();
  return ok ? 0 : 1;
}

i32 ImportRawImage(bool fft, const char* path, bool trace, bool noDisplay) {
  if (!path) path = "";
  if (fft) {
    ReportError(kInternalError, "%s", "ImportRawImage FFT");
    return 1;
  }
  StatusPrintf("%s", "Loading - Please wait");
  int result = 1;
  ImageHeaderType* item = nullptr;
  if (std::FILE* f = vorlan::platform::OpenFile(path, "rb"); !f) {
    ReportError(0x8035);
  } else {
    result = ImportRawPixels(f, path, &item);
    if (std::fclose(f) != 0) ReportError(0x8034);
  }
  if (result == 0) {
    SetCurrentData(item);
    if (trace) TracePrintf("Load %s\n", path);
    if (!noDisplay) DisplayLoadedImage(false);
  } else if (result > 0) {
    TracePrintf("Error on loading %s\n", path);
  }
  StatusClear();
  return result == 0 ? 0 : 1;
}

i32 SaveAsciiData(const char* path) {
  if (!path) path = "";
  StatusPrintf("%s", "Saving - Please wait");
  bool ok = false;
  ImageHeaderType* cur = GetCurrentData();
  if (!cur || cur->kind != kKindImage || !cur->pixelData || cur->nx < 1 || cur->ny < 1) {
    ReportError(0x8300);
  } else if (std::FILE* f = vorlan::platform::OpenFile(path, "w"); f) {
    if ((static_cast<long>(cur->nx) * cur->ny) % 8 != 0) {
      ReportError(kInternalError, "%s", "Number of pixels in image not multiple of 8");
    }
    ok = WriteAsciiValues(f, cur);
    if (std::fclose(f) != 0) {
      ReportError(0x8034);
      ok = false;
    }
  }
  TracePrintf(ok ? "Save ASCII image data %s\n" : "Error on saving ASCII image data %s\n", path);
  StatusClear();
  return ok ? 0 : 1;
}

i32 ImportAsciiImage(bool fft, const char* path, bool trace, bool noDisplay) {
  if (!path) path = "";
  if (fft) {
    ReportError(kInternalError, "%s", "ImportAsciiImage FFT");
    return 1;
  }
  StatusPrintf("%s", "Loading - Please wait");
  ImageHeaderType* item = nullptr;
  if (std::FILE* f = vorlan::platform::OpenFile(path, "r"); !f) {
    ReportError(0x8008);
  } else {
    const std::vector<u16> values = ReadAsciiPixels(f);
    std::fclose(f);
    int side = 0;
    for (int s : {128, 256, 512}) {
      if (values.size() == static_cast<std::size_t>(s) * s) side = s;
    }
    if (side == 0) {
      ReportError(0x8006);
    } else if ((item = NewDataItem(GetCurrentData())) != nullptr) {
      InitImageHeader(item, side, side);
      if (AllocImageData(item)) {
        std::copy(values.begin(), values.end(), item->pixelData);
        std::snprintf(item->path, sizeof item->path, "%s", path);
      } else {
        FreeDataItem(item);
        item = nullptr;
      }
    }
  }
  if (item) {
    SetCurrentData(item);
    if (trace) TracePrintf("ASCII Load %s\n", path);
    if (!noDisplay) DisplayLoadedImage(false);
  } else {
    TracePrintf("Error on ASCII load %s\n", path);
  }
  StatusClear();
  return item ? 0 : 1;
}

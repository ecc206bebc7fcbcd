// Raw and ASCII dumps of images, their import, and the memory-block file.
#include "base/data_dump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/fft_planes.h"
#include "base/file_paths.h"
#include "base/history.h"
#include "base/image_file_io.h"
#include "base/image_file_services.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "platform/files.h"

namespace {

using vorlan::platform::SafeFile;

constexpr u8 kCodeFft = 61;

bool HasFftBlock(const ImageHeaderType* im) {
  return im->fftHandle && IsMemHandleValid(im->fftHandle);
}

// Planes of the item's mapping set and their side (0 without a set).
i32 MappingPlanes(const ImageHeaderType* im, int* cx, int* cy) {
  MappingSetSize(im, cx, cy);
  if (im->mappingSetData == nullptr || *cx < 1 || *cy < 1) return 0;
  i16 planes = 0;
  std::memcpy(&planes, reinterpret_cast<const u8*>(im->mappingSetData) + 2, sizeof planes);
  return planes > 0 ? planes : 0;
}

// The side of the largest image whose raw dump fits in `length` bytes of
// `bytesPerPixel` each, or 0.
int RawSide(std::int64_t length, std::int64_t bytesPerPixel) {
  for (int side : {512, 256, 128}) {
    if (length >= bytesPerPixel * side * side) return side;
  }
  return 0;
}

// Gives the item the complex block as its FFT data, builds the display
// image from it and records the transform. The block is taken over; false
// (reported) when the handle record cannot be had.
bool AttachFftData(ImageHeaderType* item, MemHandleType block) {
  auto* handle = static_cast<MemHandleType*>(emalloc(sizeof(MemHandleType)));
  if (handle == nullptr) {
    ReportError(err::kNotEnoughMemory);
    FreeImageMem(block.allocated, block.block);
    return false;
  }
  *handle = block;
  SetFftData(item, handle);
  PutFFTIntoImageFormat(
      ConstComplexPlane::Whole(static_cast<const f32*>(block.block), item->nx, item->ny),
      PixelPlane::Whole(item->pixelData, item->nx, item->ny));
  AddImProc2List(item, kCodeFft);
  return true;
}

// Frees an item made by an import that did not complete.
void DropImported(ImageHeaderType* item) {
  FreeFftData(item);
  FreeItemData(item);
  FreeDataItem(item);
}

// A new item after the current one, side x side, with its pixel block.
ImageHeaderType* NewImportItem(int side) {
  ImageHeaderType* item = NewDataItem(GetCurrentData());
  if (!item) return nullptr;
  InitImageHeader(item, side, side);
  if (!AllocImageData(item)) {
    FreeDataItem(item);
    return nullptr;
  }
  return item;
}

// Reads the pixels (or complex values) of a raw dump into a new item.
ImageHeaderType* ReadRawDump(std::FILE* f, int side, bool fft) {
  ImageHeaderType* item = NewImportItem(side);
  if (!item) return nullptr;
  const std::size_t values = static_cast<std::size_t>(side) * side;
  if (!fft) {
    if (ReadFileChecked(f, item->pixelData, values * 2) != values * 2) {
      ReportError(std::ferror(f) ? err::kDataFileRead : err::kDataFileTooShort);
      DropImported(item);
      return nullptr;
    }
    return item;
  }
  MemHandleType block{};
  if (!AllocateImageMem(values, 8, &block)) {
    DropImported(item);
    return nullptr;
  }
  if (ReadFileChecked(f, block.block, values * 8) != values * 8) {
    ReportError(std::ferror(f) ? err::kDataFileRead : err::kDataFileTooShort);
    FreeImageMem(block.allocated, block.block);
    DropImported(item);
    return nullptr;
  }
  if (!AttachFftData(item, block)) {
    DropImported(item);
    return nullptr;
  }
  return item;
}

// 0 ok, 1 failure, -1 cancelled by the person.
int ImportRawDump(std::FILE* f, const char* path, bool fft, ImageHeaderType** out) {
  const std::int64_t bytesPerValue = fft ? 8 : 2;
  const std::int64_t length = SeekFile(f);
  const int side = RawSide(length, bytesPerValue);
  if (side == 0) {
    ReportError(err::kDataFileTooShort);
    return 1;
  }
  const std::int64_t expected = std::int64_t{side} * side * bytesPerValue;
  if (length > expected) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%ld bytes expected for\n%dx%d image. %ld encountered. Ignore first bytes ?",
                  static_cast<long>(expected), side, side, static_cast<long>(length));
    switch (AskYesNoCancel(text, true, false)) {
      case 0: return -1;
      case 2:
        if (std::fseek(f, static_cast<long>(length - expected), SEEK_SET) != 0) {
          ReportError(err::kDataFileRead);
          return 1;
        }
        break;
      default: break;
    }
  }
  ImageHeaderType* item = ReadRawDump(f, side, fft);
  if (!item) return 1;
  BuildPath(item->path, {path});
  *out = item;
  return 0;
}

// Writes `count` values, `perWrite` to a formatted write; a write that
// produces nothing is error 0x800B. A failed write to the safe file is kept
// for its commit, which reports it.
template <typename Format>
bool WriteText(std::FILE* f, std::size_t count, std::size_t perWrite, Format format) {
  char text[1024];
  for (std::size_t i = 0; i < count; i += perWrite) {
    std::size_t used = 0;
    for (std::size_t k = i; k < count && k < i + perWrite; ++k) {
      used += format(text + used, sizeof text - used, k);
    }
    if (used == 0) {
      ReportError(err::kWriteOutput);
      return false;
    }
    std::fputs(text, f);
  }
  return true;
}

// One value as "%f " into `room` bytes; 0 when it does not fit.
std::size_t PrintFloat(char* out, std::size_t room, f64 value) {
  const int w = std::snprintf(out, room, "%f ", value);
  return w > 0 && static_cast<std::size_t>(w) < room ? static_cast<std::size_t>(w) : 0;
}

bool WriteAsciiValues(std::FILE* f, const ImageHeaderType* im) {
  const std::size_t n = static_cast<std::size_t>(im->nx) * im->ny;
  if (HasFftBlock(im)) {
    const f32* v = static_cast<const f32*>(im->fftHandle->block);
    return WriteText(f, n, 16, [v](char* out, std::size_t room, std::size_t k) {
      const std::size_t re = PrintFloat(out, room, v[2 * k]);
      if (re == 0) return std::size_t{0};
      const std::size_t im = PrintFloat(out + re, room - re, v[2 * k + 1]);
      return im == 0 ? std::size_t{0} : re + im;
    });
  }
  const u16* p = im->pixelData;
  return WriteText(f, n, 16, [p](char* out, std::size_t room, std::size_t k) {
    const int w = std::snprintf(out, room, "%d ", static_cast<int>(p[k]));
    return w > 0 && static_cast<std::size_t>(w) < room ? static_cast<std::size_t>(w) : 0;
  });
}

// The planes of the mapping set, one converted row at a time: raw as f32,
// ASCII as "%f " (32 values to a write; a row shorter than that is one
// write), with the progress text before every second plane.
bool WriteMappingPlanes(std::FILE* f, const ImageHeaderType* im, bool ascii) {
  int cx = 0, cy = 0;
  const i32 planes = MappingPlanes(im, &cx, &cy);
  std::vector<f32> row(static_cast<std::size_t>(cx));
  for (i32 i = 0; i < planes; ++i) {
    if (ascii && i % 2 == 0) StatusPrintf("Please wait %d/%d", (planes - i) / 2, planes / 2);
    for (i32 y = 0; y < cy; ++y) {
      if (!MappingRowValues(im, i, y, row.data())) return true;  // no converter: no planes
      if (!ascii) {
        if (!WriteAll(f, row.data(), row.size() * sizeof(f32))) return false;
        continue;
      }
      const f32* values = row.data();
      if (!WriteText(f, row.size(), 32, [values](char* out, std::size_t room, std::size_t k) {
            return PrintFloat(out, room, values[k]);
          })) {
        return false;
      }
    }
  }
  return true;
}

// Dumps the current image to `path` with `write`, after the status line:
// false (reported) when there is no current image, the file cannot be made,
// or the write or its commit fails.
template <typename Write>
bool DumpCurrentImage(const char* path, SafeFile::Mode mode, Write write) {
  StatusPrintf("%s", "Saving - Please wait");
  ImageHeaderType* cur = GetCurrentData();
  if (!cur || cur->kind != kKindImage || !cur->pixelData || cur->nx < 1 || cur->ny < 1) {
    ReportError(err::kNoImages);
    return false;
  }
  SafeFile file(path, mode);
  if (!file) {
    ReportFileError(err::kDataFileOpen, path);
    return false;
  }
  return write(file.get(), cur) && CommitWrittenFile(file, path);
}

// Reads groups of 16 values (pixels) or 16 complex values until a group is
// incomplete or the largest image is full; the storage grows with what was
// read, as a real import would.
bool ReadAsciiGroups(std::FILE* f, bool fft, std::vector<u16>* pixels, std::vector<f32>* complex) {
  std::size_t count = 0;
  try {
    while (count < 262144) {
      if (count == 0 || count == 16384 || count == 65536) {
        const std::size_t room = count == 0 ? 16384 : count == 16384 ? 65536 : 262144;
        if (fft)
          complex->reserve(room * 2);
        else
          pixels->reserve(room);
      }
      if (fft) {
        f32 g[32];
        int got = 0;
        for (; got < 32 && std::fscanf(f, "%f", &g[got]) == 1; ++got) {
        }
        if (got < 32) break;
        complex->insert(complex->end(), g, g + 32);
      } else {
        int g[16];
        if (std::fscanf(f, "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", &g[0], &g[1], &g[2], &g[3], &g[4],
                        &g[5], &g[6], &g[7], &g[8], &g[9], &g[10], &g[11], &g[12], &g[13], &g[14],
                        &g[15]) != 16) {
          break;
        }
        for (int v : g) pixels->push_back(static_cast<u16>(v));
      }
      count += 16;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

bool IsRawImageLength(std::int64_t length) {
  return length == 32768 || length == 131072 || length == 524288;
}

bool IsRawFftLength(std::int64_t length) {
  return length == 131072 || length == 524288 || length == 2097152;
}

i32 SaveImageRawData(const char* path) {
  if (!path) path = "";
  const bool ok = DumpCurrentImage(path, SafeFile::kBinary, [](std::FILE* f, ImageHeaderType* cur) {
    const std::size_t n = static_cast<std::size_t>(cur->nx) * cur->ny;
    const bool written = HasFftBlock(cur) ? WriteAll(f, cur->fftHandle->block, n * 8)
                                          : WriteAll(f, cur->pixelData, n * 2);
    return written && WriteMappingPlanes(f, cur, false);
  });
  TracePrintf("%s", ok ? "Save image data\n" : "Error on saving image data\n");
  StatusClear();
  return ok ? 0 : 1;
}

i32 ImportRawImage(bool fft, const char* path, bool trace, bool noDisplay) {
  if (!path) path = "";
  StatusPrintf("%s", "Loading - Please wait");
  int result = 1;
  ImageHeaderType* item = nullptr;
  if (std::FILE* f = vorlan::platform::OpenFile(path, "rb"); !f) {
    ReportFileError(err::kDataFileOpen, path);
  } else {
    result = ImportRawDump(f, path, fft, &item);
    if (std::fclose(f) != 0) ReportFileError(err::kDataFileClose, path);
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
  const bool ok = DumpCurrentImage(path, SafeFile::kText, [](std::FILE* f, ImageHeaderType* cur) {
    if ((static_cast<long>(cur->nx) * cur->ny) % 8 != 0) {
      ReportError(kInternalError, "%s", "Number of pixels in image not multiple of 8");
    }
    return WriteAsciiValues(f, cur) && WriteMappingPlanes(f, cur, true);
  });
  TracePrintf(ok ? "Save ASCII image data %s\n" : "Error on saving ASCII image data %s\n", path);
  StatusClear();
  return ok ? 0 : 1;
}

i32 ImportAsciiImage(bool fft, const char* path, bool trace, bool noDisplay) {
  if (!path) path = "";
  StatusPrintf("%s", "Loading - Please wait");
  ImageHeaderType* item = nullptr;
  if (std::FILE* f = vorlan::platform::OpenFile(path, "r"); !f) {
    ReportFileError(err::kOpenFile, path);
  } else {
    std::vector<u16> pixels;
    std::vector<f32> complex;
    const bool stored = ReadAsciiGroups(f, fft, &pixels, &complex);
    std::fclose(f);
    const std::size_t count = fft ? complex.size() / 2 : pixels.size();
    int side = 0;
    for (int s : {128, 256, 512}) {
      if (count == static_cast<std::size_t>(s) * s) side = s;
    }
    if (!stored || side == 0) {
      ReportError(err::kDataFileTooShort);
    } else if ((item = NewImportItem(side)) != nullptr) {
      bool ok = true;
      if (!fft) {
        std::copy(pixels.begin(), pixels.end(), item->pixelData);
      } else {
        MemHandleType block{};
        ok = AllocateImageMem(count, 8, &block);
        if (ok) {
          std::memcpy(block.block, complex.data(), count * 8);
          ok = AttachFftData(item, block);
        }
      }
      if (ok) {
        BuildPath(item->path, {path});
      } else {
        DropImported(item);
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

void WriteMemoryBlockFile(const char* path, const void* block) {
  if (block == nullptr) {
    ReportError(kInternalError, "%s", "WriteMemoryBlockFile");
    return;
  }
  u32 length = 0;
  std::memcpy(&length, block, sizeof length);
  SafeFile file(path ? path : "");
  if (!file) {
    ReportFileError(err::kOpenFile, path);
    return;
  }
  WriteAll(file.get(), block, length);
  CommitWrittenFile(file, path, err::kWriteOutput);
}

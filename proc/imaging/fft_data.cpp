#include "proc/imaging/fft_data.h"

#include "base/data_items.h"
#include "base/errors.h"
#include "base/file_sections.h"
#include "base/image_file_io.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/messages.h"

namespace {

std::size_t RowBytes(const ImageHeaderType* im) { return static_cast<std::size_t>(im->nx) * 8; }

i32 SaveHook(std::FILE* f, ImageHeaderType* im, i32, i32) {
  return SaveComplexFFTData(f, im) ? 1 : -1;
}
bool LoadHook(std::FILE* f, ImageHeaderType* im) { return LoadComplexFFTData(f, im) != 0; }
void ReleaseHook(ImageHeaderType* im) { FreeFftData(im); }

constexpr ImageFileSectionIo kFftIo{SaveHook, LoadHook, ReleaseHook, nullptr};

const bool g_registered = [] {
  RegisterFftFileSection();
  return true;
}();

}  // namespace

bool HasFFTData(const ImageHeaderType* im) {
  return im != nullptr && im->fftHandle != nullptr && IsMemHandleValid(im->fftHandle);
}

f32* FFTDataOf(const ImageHeaderType* im) {
  return HasFFTData(im) ? static_cast<f32*>(im->fftHandle->block) : nullptr;
}

bool AllocFFTData(ImageHeaderType* im) {
  auto* handle = static_cast<MemHandleType*>(emalloc(sizeof(MemHandleType)));
  if (handle == nullptr) {
    ReportError(err::kNotEnoughMemory);
    return false;
  }
  if (!AllocateImageMem(static_cast<std::size_t>(im->nx) * static_cast<std::size_t>(im->ny), 8,
                        handle)) {
    efree(handle);
    return false;
  }
  SetFftData(im, handle);
  return true;
}

i32 SaveComplexFFTData(std::FILE* f, ImageHeaderType* im) {
  const u8* data = reinterpret_cast<const u8*>(FFTDataOf(im));
  if (data == nullptr) return 1;
  const std::size_t row = RowBytes(im);
  for (i32 r = 0; r < im->ny; ++r) {
    if (WriteFileChecked(f, data + r * row, row) != row) {
      ReportError(std::ferror(f) ? err::kDataFileWrite : err::kNotEnoughDiskSpace);
      return 0;
    }
  }
  return 1;
}

i32 LoadComplexFFTData(std::FILE* f, ImageHeaderType* im) {
  if (im->fftData == 0) return 1;
  SetFftData(im, nullptr);
  if (!AllocFFTData(im)) {
    ReportError(err::kNotEnoughExpandedMemory);
    return 0;
  }
  u8* data = reinterpret_cast<u8*>(FFTDataOf(im));
  const std::size_t row = RowBytes(im);
  for (i32 r = 0; r < im->ny; ++r) {
    if (ReadFileChecked(f, data + r * row, row) != row) {
      ReportError(std::ferror(f) ? err::kDataFileRead : err::kDataFileTooShort);
      FreeFftData(im);
      return 0;
    }
  }
  return 1;
}

void EraseFFTData() {
  ImageHeaderType* im = GetCurrentData();
  if (im == nullptr || im->fftHandle == nullptr) return;
  TracePrintf("%s", "Erase FFT data.\n");
  DetachFFTData(im);
}

void RegisterFftFileSection() { RegisterImageFileSection(ImageFileSection::kFftBlock, &kFftIo); }

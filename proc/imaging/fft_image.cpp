#include "proc/imaging/fft_image.h"

#include <cstring>
#include <string>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/fft_planes.h"
#include "base/history.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/item_view.h"
#include "base/key_state.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/number_utils.h"
#include "display/image_layout.h"
#include "proc/imaging/fft_2d.h"
#include "proc/imaging/fft_data.h"
#include "proc/imaging/fft_mask.h"

namespace {

constexpr i32 kProgressEvery = 16;

std::string TitleOf(const ImageHeaderType* im) {
  return std::string(im->title, strnlen(im->title, sizeof im->title));
}

// log2 of a side that is a power of two the transform takes, else 0.
i32 Log2Side(i32 n) {
  const int k = BitIndex(n);
  return k >= 1 && k <= 15 ? k : 0;
}

// The current image, or null after the report.
ImageHeaderType* CurrentImage() {
  ImageHeaderType* im = GetCurrentData();
  if (im == nullptr || !CheckHeaderIsImageType(im) || im->pixelData == nullptr) {
    ReportError(err::kNoImages);
    return nullptr;
  }
  return im;
}

bool PowersOfTwo(const ImageHeaderType* im) {
  if (Log2Side(im->nx) != 0 && Log2Side(im->ny) != 0) return true;
  ReportError(err::kImageNotPowerOf2);
  return false;
}

// Frees a new item that will not be completed, with its own FFT data.
void Discard(ImageHeaderType* im) {
  FreeFftData(im);
  FreeItemData(im);
  FreeDataItem(im);
}

// A block of memory freed with the scope.
struct Scratch {
  void* block = nullptr;
  explicit Scratch(std::size_t bytes) : block(emalloc(bytes)) {}
  ~Scratch() { efree(block); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// The host's progress display between the blocks of rows and columns: the
// percentage of the rows and columns done every sixteenth of them, and the
// person's cancel read after each block.
bool ShowFftProgress(void*, i32 done, i32 total) {
  if (done % kProgressEvery == 0 && done < total)
    HostShowProgress("2D Fast Fourier Transform", done * 100 / (total - 1));
  return done == 0 || HostCheckAbort() == 0;
}

// FFT2D with the progress display; false when cancelled.
bool Transform(f32* data, void* work, const ImageHeaderType* im, i32 forward) {
  WaitEscReleased();
  const Fft2DProgress progress{nullptr, ShowFftProgress};
  const bool done = FFT2D(data, work, Log2Side(im->ny), Log2Side(im->nx), forward, &progress);
  HostCloseProgress();
  return done;
}

ComplexPlane PlaneOf(f32* data, const ImageHeaderType* im) {
  return ComplexPlane::Whole(data, im->nx, im->ny);
}

void MakeCurrentAndShow(ImageHeaderType* im, u8 code) {
  AddImProc2List(im, code);
  SetCurrentData(im);
  RedisplayCurrentImage();
}

i32 Forward(ImageHeaderType* src, void* work) {
  if (HasFFTData(src) || src->fftData != 0) {
    ReportError(err::kFftImage);
    return 0;
  }
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return 0;
  SetFftData(im, nullptr);
  if (!AllocFFTData(im)) {
    Discard(im);
    return 0;
  }
  f32* data = FFTDataOf(im);
  StatusPrintf("%s", "Put image into complex format");
  PutImageIntoComplexFormat(ViewOfImage(src), PlaneOf(data, im));
  if (!Transform(data, work, im, 1)) {
    Discard(im);
    StatusClear();
    return 0;
  }
  StatusPrintf("%s", "Put FFT into image format");
  PutFFTIntoImageFormat(PlaneOf(data, im), PlaneOfImage(im));
  TracePrintf("FFT of '%s'.\n", TitleOf(im).c_str());
  MakeCurrentAndShow(im, kCodeFft);
  StatusClear();
  return 1;
}

// The inverse transform runs on a copy, so a cancel leaves the FFT item's
// data as they were.
i32 Inverse(ImageHeaderType* src, void* work) {
  if (!HasFFTData(src)) {
    ReportError(err::kNotFftImage);
    return 0;
  }
  const std::size_t bytes = static_cast<std::size_t>(src->nx) * src->ny * 8;
  MemHandleType copy{};
  if (!AllocateImageMem(bytes, 1, &copy)) return 0;
  auto* data = static_cast<f32*>(copy.block);
  std::memcpy(data, FFTDataOf(src), bytes);
  ImageHeaderType* im = CopyNewHEader(src);
  i32 made = 0;
  if (im != nullptr) {
    for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(i);
    if (!Transform(data, work, im, 0)) {
      SetFftData(im, nullptr);  // the FFT item keeps its data
      Discard(im);
    } else {
      StatusPrintf("%s", "Put FFT into image format");
      PutInverseFFTIntoImage(PlaneOf(data, im), PlaneOfImage(im));
      SetCurrentData(src);
      EraseFFTData();
      TracePrintf("Inverse FFT of '%s'.\n", TitleOf(im).c_str());
      MakeCurrentAndShow(im, kCodeInverseFft);
      made = 1;
    }
  }
  FreeImageMem(copy.allocated, copy.block);
  StatusClear();
  return made;
}

}  // namespace

i32 RunImageFFT(i32 direction) {
  ImageHeaderType* src = GetCurrentData();
  if (src == nullptr) {
    ReportError(err::kNoImages);
    return 0;
  }
  Scratch work(FFT2DWorkBytes(Log2Side(src->ny), Log2Side(src->nx)));
  if (work.block == nullptr) {
    ReportError(err::kNotEnoughMemory);
    return 0;
  }
  return direction == 1 ? Forward(src, work.block) : Inverse(src, work.block);
}

void ForwardFFT() {
  const ImageHeaderType* im = CurrentImage();
  if (im == nullptr || !PowersOfTwo(im)) return;
  RunImageFFT(1);
}

void InverseFFT() {
  const ImageHeaderType* im = GetCurrentData();
  if (im == nullptr) {
    ReportError(err::kNoImages);
    return;
  }
  if (!PowersOfTwo(im)) return;
  if (RunImageFFT(-1) == 1) FreeMaskMem();
}

void EnhanceFFTContrast() {
  ImageHeaderType* im = CurrentImage();
  if (im == nullptr || !PowersOfTwo(im)) return;
  for (int i = 0; i < 256; ++i) im->lut[i] = im->lut[i < 128 ? 2 * i : 255];
  RedisplayCurrentImage();
  TracePrintf("%s", "Enhance FFT contrast.\n");
}

void DisplayFFTImage() {
  if (!HasFFTData(GetCurrentData())) {
    ReportError(err::kNotFftImage);
    return;
  }
  RedisplayCurrentImage();
}

void CloseFFTData() {
  const ImageHeaderType* im = CurrentImage();
  if (im == nullptr) return;
  if (!HasFFTData(im)) {
    ReportError(err::kNotFftImage);
    return;
  }
  if (!PowersOfTwo(im)) return;
  if (!AskOkCancel("Erase complex FFT data ?  ", false, false)) return;
  EraseFFTData();
  CloseFFTWindow();
}

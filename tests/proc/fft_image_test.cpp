// The image FFT through proclib's exports: forward and inverse transforms,
// the display image, the tools on FFT items, and the FFT block of image files.
#include "proc/imaging/fft_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/host_services.h"
#include "base/image_file.h"
#include "base/items_test_support.h"
#include "base/stm_data_files.h"
#include "proc/imaging/fft_2d.h"
#include "proc/imaging/fft_data.h"
#include "proc/imaging/fft_mask.h"
#include "python_reference.h"
#include "vorlan/proclib_fft.h"

namespace {

// The person's cancel: CheckAbort answers 1 from its n-th question on.
int g_abortAt = 0;
int g_checks = 0;

class FftImage : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    RegisterFftFileSection();
    g_abortAt = 0;
    g_checks = 0;
    HostServices host{};
    host.CheckAbort = []() -> i32 { return g_abortAt > 0 && ++g_checks >= g_abortAt; };
    InstallHostServices(&host);
  }
  void TearDown() override {
    InstallHostServices(nullptr);
    FreeMaskMem();
    ItemsTest::TearDown();
  }
  // The current item: an nx x ny image titled "scan 7", random pixels or
  // one value throughout.
  ImageHeaderType* Source(int nx, int ny, int constant = -1) {
    ImageHeaderType* im = NewDataItem(GetCurrentData());
    InitImageHeader(im, nx, ny);
    im->kind = kKindImage;
    EXPECT_TRUE(AllocImageData(im));
    std::mt19937 rng(5);
    for (int i = 0; i < nx * ny; ++i)
      im->pixelData[i] = static_cast<u16>(constant >= 0 ? constant : rng() & 0xFFFF);
    std::strcpy(im->title, "scan 7");
    im->scanSizeX = im->scanSizeY = 100.0f;
    SetCurrentData(im);
    return im;
  }
  static std::vector<u16> Pixels(const ImageHeaderType* im) {
    return std::vector<u16>(im->pixelData, im->pixelData + im->nx * im->ny);
  }
  static std::vector<f32> Complex(const ImageHeaderType* im) {
    const f32* v = FFTDataOf(im);
    return v ? std::vector<f32>(v, v + 2 * im->nx * im->ny) : std::vector<f32>{};
  }
  static int Items() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next) ++n;
    return n;
  }
  static u8 LastCode(const ImageHeaderType* im) {
    const size_t n = strnlen(reinterpret_cast<const char*>(im->history), sizeof im->history);
    return n ? im->history[n - 1] : 0;
  }
  std::size_t Logged(const std::string& text) const {
    return LinesWith(ReadFile("VorlanProc310.log"), text).size();
  }
  std::size_t Errors(const std::string& text) const {
    return LinesWith(ReadFile(kLogFile), "ERROR : " + text).size();
  }
};

// Forward: a new FFT item holding the transform of pixel / 64, shown as its
// log power; inverse: a new image of the magnitudes, which stretched to the
// full range is the source image stretched the same way; the FFT data go.
TEST_F(FftImage, ForwardThenInverseGivesTheImageBack) {
  ImageHeaderType* src = Source(64, 32);
  const auto original = Pixels(src);
  dl_ForwardFFT();
  ImageHeaderType* fft = GetCurrentData();
  ASSERT_NE(fft, src);
  EXPECT_EQ(fft->prev, src);
  ASSERT_TRUE(HasFFTData(fft));
  EXPECT_EQ(fft->fftData, 1u);
  EXPECT_FALSE(HasFFTData(src));
  EXPECT_EQ(LastCode(fft), kCodeFft);
  EXPECT_EQ(Logged("FFT of 'scan 7'."), 1u);

  std::vector<f32> expected(2 * 64 * 32, 0.0f);
  for (int i = 0; i < 64 * 32; ++i) expected[2 * i] = static_cast<f32>(original[i]) / 64;
  std::vector<u8> work(FFT2DWorkBytes(5, 6));
  ASSERT_TRUE(FFT2D(expected.data(), work.data(), 5, 6, 1, nullptr));
  EXPECT_EQ(Complex(fft), expected);
  // The zero frequency (the mean, far the strongest) is shown in the middle
  // at the top of the range.
  EXPECT_EQ(fft->pixelData[16 * 64 + 32], 65535);
  EXPECT_EQ(*std::min_element(fft->pixelData, fft->pixelData + 64 * 32), 0);

  dl_InverseFFT();
  ImageHeaderType* back = GetCurrentData();
  ASSERT_NE(back, fft);
  EXPECT_EQ(back->prev, fft);
  EXPECT_EQ(LastCode(back), kCodeInverseFft);
  EXPECT_FALSE(HasFFTData(fft));
  EXPECT_FALSE(HasFFTData(back));
  EXPECT_EQ(fft->fftData, 0u);
  EXPECT_EQ(Logged("Erase FFT data."), 1u);
  EXPECT_EQ(Logged("Inverse FFT of 'scan 7'."), 1u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(back->lut[i], i);
  const f64 lo = *std::min_element(original.begin(), original.end());
  const f64 hi = *std::max_element(original.begin(), original.end());
  for (int i = 0; i < 64 * 32; ++i)
    EXPECT_NEAR(back->pixelData[i], (original[i] - lo) * 65535 / (hi - lo), 2.0) << i;
  EXPECT_EQ(*std::min_element(back->pixelData, back->pixelData + 64 * 32), 0);
  EXPECT_EQ(*std::max_element(back->pixelData, back->pixelData + 64 * 32), 65535);
}

// A constant image: the zero frequency holds all the power and shows at the
// top of the range in the middle, everything else at 0; its inverse is flat,
// which shows as 0 without a division by zero. A flat spectrum (an all-zero
// image) shows as 0 too.
TEST_F(FftImage, ConstantImagesAndFlatResults) {
  Source(32, 16, 1000);
  dl_ForwardFFT();
  ImageHeaderType* fft = GetCurrentData();
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 32; ++c)
      EXPECT_EQ(fft->pixelData[r * 32 + c], r == 8 && c == 16 ? 65535 : 0) << r << " " << c;
  dl_InverseFFT();
  const auto flat = Pixels(GetCurrentData());
  EXPECT_EQ(flat, std::vector<u16>(32 * 16, 0));

  Source(8, 8, 0);
  dl_ForwardFFT();
  EXPECT_EQ(Pixels(GetCurrentData()), std::vector<u16>(64, 0));
}

// What the transforms accept: sides that are powers of two, an image, and
// for the forward transform one that is not already an FFT item.
TEST_F(FftImage, RefusalsLeaveTheListAsItWas) {
  Source(256, 128, 7);
  ForwardFFT();
  ImageHeaderType* fft = GetCurrentData();
  ASSERT_TRUE(HasFFTData(fft));
  ImageHeaderType* plain = Source(200, 256, 7);
  const int items = Items();
  ForwardFFT();
  Source(256, 1, 7);
  ForwardFFT();
  EXPECT_EQ(Errors("Image dimensions must be powers of 2"), 2u);
  SetCurrentData(fft);
  ForwardFFT();
  EXPECT_EQ(Errors("Unable to perform this function on image of type FFT"), 1u);
  SetCurrentData(plain);
  plain->nx = 256;
  InverseFFT();
  EXPECT_EQ(Errors("Image is not of type FFT"), 1u);
  plain->nx = 200;
  SetCurrentData(nullptr);
  ForwardFFT();
  InverseFFT();
  EXPECT_EQ(Errors("No images in memory"), 2u);
  EXPECT_EQ(Items(), items + 1);
}

// Cancelled in the progress display: the forward transform leaves the list
// and the current item as before; the inverse leaves the FFT item current
// with its data unchanged.
TEST_F(FftImage, CancelLeavesEverythingAsItWas) {
  ImageHeaderType* src = Source(64, 64);
  g_abortAt = 2;
  ForwardFFT();
  EXPECT_EQ(Items(), 1);
  EXPECT_EQ(GetCurrentData(), src);

  g_abortAt = 0;
  ForwardFFT();
  ImageHeaderType* fft = GetCurrentData();
  const auto data = Complex(fft);
  g_checks = 0;
  g_abortAt = 5;
  InverseFFT();
  EXPECT_EQ(GetCurrentData(), fft);
  EXPECT_EQ(Items(), 2);
  EXPECT_EQ(Complex(fft), data);
}

TEST_F(FftImage, EnhanceContrastDoublesTheDisplayTable) {
  ImageHeaderType* im = Source(16, 16);
  for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(255 - i);
  dl_EnhanceFFTContrast();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(im->lut[i], 255 - std::min(2 * i, 255)) << i;
  EXPECT_EQ(Logged("Enhance FFT contrast."), 1u);
  EXPECT_EQ(Items(), 1);
}

// Closing the FFT data asks; OK frees them in every item that shares them
// and closes the mask with its own question.
TEST_F(FftImage, CloseFftDataAsksAndFreesSharedData) {
  Source(32, 32);
  dl_ForwardFFT();
  ImageHeaderType* fft = GetCurrentData();
  ImageHeaderType* copy = CopyNewHEader(fft);
  ASSERT_EQ(copy->fftHandle, fft->fftHandle);
  ASSERT_TRUE(GetMaskMem(32, 32));
  ui_.QueueAnswer(vorlan::platform::kIdCancel);
  dl_CloseFFTData1();
  EXPECT_TRUE(HasFFTData(fft));
  ui_.QueueAnswer(vorlan::platform::kIdOk);
  ui_.QueueAnswer(vorlan::platform::kIdOk);
  dl_CloseFFTData1();
  EXPECT_FALSE(HasFFTData(fft));
  EXPECT_EQ(copy->fftHandle, nullptr);
  EXPECT_EQ(copy->fftData, 0u);
  EXPECT_FALSE(IsMaskAllocated());
  const auto boxes = ui_.Journal();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Erase complex FFT data ?  ");
  EXPECT_EQ(boxes[2].text, "Erase Mask ?  ");
  dl_DisplayFFTImage();
  EXPECT_EQ(Errors("Image is not of type FFT"), 1u);
}

// Erasing an item that shares FFT data with another leaves them to it.
TEST_F(FftImage, ErasingACopyKeepsTheSharedData) {
  Source(16, 16);
  ForwardFFT();
  ImageHeaderType* fft = GetCurrentData();
  ImageHeaderType* copy = CopyNewHEader(fft);
  const auto data = Complex(fft);
  EraseCurrentData(copy);
  ASSERT_TRUE(HasFFTData(fft));
  EXPECT_EQ(Complex(fft), data);
}

// The inverse export applies a mask that exists first; without FFT data it
// does nothing and shows nothing.
TEST_F(FftImage, InverseExportAppliesTheMaskFirst) {
  Source(32, 32);
  dl_InverseFFT();
  EXPECT_EQ(Items(), 1);
  EXPECT_EQ(ErrorLines(), 0u);

  dl_ForwardFFT();
  ImageHeaderType* fft = GetCurrentData();
  ASSERT_TRUE(GetMaskMem(32, 32));  // all zero: nothing passes
  dl_InverseFFT();
  EXPECT_EQ(LastCode(fft), kCodeApplyFftMask);
  EXPECT_EQ(Pixels(GetCurrentData()), std::vector<u16>(32 * 32, 0));
  EXPECT_FALSE(IsMaskAllocated());
}

// The FFT block follows the pixels in the file and comes back with the
// image, through the 16-bit and the 8-bit writer.
TEST_F(FftImage, FftBlockRoundTripsThroughTheFile) {
  Source(32, 32);
  ForwardFFT();
  ImageHeaderType* fft = GetCurrentData();
  const auto data = Complex(fft);
  for (i32 type : {kSaveImage16, kSaveImage8}) {
    SCOPED_TRACE(type);
    const std::string path = (home_ / "fft.tif").string();
    SetCurrentData(fft);
    ASSERT_EQ(SaveSTMData(type, path.c_str(), false), 0);
    const std::string bytes = ReadFile("fft.tif");
    const std::size_t pixels = 32 * 32 * (type == kSaveImage16 ? 2 : 1);
    ASSERT_GE(bytes.size(), 7124 + pixels + data.size() * 4);
    EXPECT_EQ(std::memcmp(bytes.data() + 7124 + pixels, data.data(), data.size() * 4), 0);
    ASSERT_EQ(OpenSTMData(kOpenImageFile, path.c_str(), false, false, true), 0);
    ImageHeaderType* back = GetCurrentData();
    ASSERT_NE(back, fft);
    EXPECT_EQ(Complex(back), data);
    if (type == kSaveImage16) {
      EXPECT_EQ(Pixels(back), Pixels(fft));
    }
  }
}

// A file of an older revision (the header record alone, then the pixels)
// brings its FFT block along. An FFT block the file ends inside: "Data file
// too short", the image loads without FFT data.
TEST_F(FftImage, OldFilesAndTruncatedBlocks) {
  Source(32, 32);
  ForwardFFT();
  ImageHeaderType* fft = GetCurrentData();
  const auto data = Complex(fft);
  ImageHeaderType head = *fft;
  head.RevNo = 500;
  head.SubRevNo = 0;
  head.bitsPerPixel = 16;
  head.packing = 0;
  std::string old(reinterpret_cast<const char*>(&head), 6090);
  old.append(reinterpret_cast<const char*>(fft->pixelData), 32 * 32 * 2);
  old.append(reinterpret_cast<const char*>(data.data()), data.size() * 4);
  const auto write = [this](const std::string& bytes) {
    std::ofstream out(home_ / "fft.img", std::ios::binary | std::ios::trunc);
    out << bytes;
  };
  const std::string path = (home_ / "fft.img").string();
  write(old);
  ASSERT_EQ(OpenSTMData(kOpenImageFile, path.c_str(), false, false, true), 0);
  EXPECT_EQ(GetCurrentData()->RevNo, 700);
  EXPECT_EQ(Complex(GetCurrentData()), data);
  EXPECT_EQ(Pixels(GetCurrentData()), Pixels(fft));

  old.resize(old.size() - 100);
  write(old);
  ASSERT_EQ(OpenSTMData(kOpenImageFile, path.c_str(), false, false, true), 0);
  EXPECT_EQ(Errors("Data file too short"), 1u);
  EXPECT_FALSE(HasFFTData(GetCurrentData()));
  EXPECT_EQ(GetCurrentData()->fftData, 0u);
  EXPECT_EQ(Pixels(GetCurrentData()), Pixels(fft));
}

}  // namespace

// The forward transform of random images agrees with numpy.fft.fft2 (of
// pixel / 64, scaled by 1 / (nx ny)) to single precision; fft_reference.py
// compares the case file written here.
namespace {

TEST_F(FftImage, ForwardAgreesWithNumpy) {
  if (!PythonHasModule("numpy"))
    GTEST_SKIP() << "python3-numpy is not installed (scripts/deps.sh installs it)";
  std::filesystem::create_directories(home_);
  const std::filesystem::path cases = home_ / "fft_cases.txt";
  std::ofstream out(cases);
  out.precision(9);
  for (const auto& [nx, ny] : {std::pair{64, 32}, std::pair{128, 128}, std::pair{16, 256}}) {
    ImageHeaderType* src = Source(nx, ny);
    dl_ForwardFFT();
    ImageHeaderType* fft = GetCurrentData();
    ASSERT_NE(fft, src);
    out << nx << ' ' << ny << '\n';
    for (u16 p : Pixels(src)) out << p << ' ';
    out << '\n';
    for (f32 v : Complex(fft)) out << static_cast<double>(v) << ' ';
    out << '\n';
  }
  out.close();
  const std::string command = ReferenceCommand("fft_reference.py", cases);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

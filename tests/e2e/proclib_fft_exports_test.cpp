// proclib's FFT exports as the host's FFT dialog calls them: a stored scan
// of stripes opened and transformed, the dialog's window record read and
// set, a ring mask made, enlarged, saved, closed, opened from its file and
// applied, the inverse made with and without the stripes, and the FFT data
// closed on the user's answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_fft.h"

namespace {

namespace ui = vorlan::platform;

class ProclibFftExports : public ProclibExports {
 protected:
  ProclibFftExports() : ProclibExports("proclib-fft-exports") {}
  // The spread of the pixels of an item.
  static int Spread(const ImageHeaderType* im) {
    const auto [lo, hi] = std::minmax_element(im->pixelData, im->pixelData + im->nx * im->ny);
    return *hi - *lo;
  }
};

TEST_F(ProclibFftExports, RingMasksFromTheDialogFilterTheStripes) {
  Run([&] {
    // Stripes of period 4 along x (a quarter of the width from the zero
    // frequency) over one slow wave across the image (next to it).
    ImageHeaderType* stripes = OpenImage("stripes", 128, [](int x, int) {
      return static_cast<std::uint16_t>(30000 + 20000 * std::cos(x * 3.14159265 / 2) +
                                        10000 * std::cos(x * 3.14159265 / 64));
    });
    stripes->scanParamsValid = 1;
    stripes->scanSizeX = stripes->scanSizeY = 128.0f;

    wint_FFTWinParamType p{};
    CALL(dl_GetFFTWinParam, &p);
    EXPECT_EQ(p.state66, 1u) << "no FFT data: the dialog's first controls";

    CALL(dl_ForwardFFT);
    ImageHeaderType* fft = Current();
    ASSERT_NE(fft, stripes);
    EXPECT_EQ(fft->fftData, 1u);
    EXPECT_EQ(fft->pixelData[64 * 128 + 64], 65535) << "the mean in the middle";
    EXPECT_TRUE(Logged("FFT of 'stripes'."));
    CALL(dl_DisplayFFTImage);
    for (int i = 0; i < 256; ++i) fft->lut[i] = static_cast<std::uint8_t>(i);
    CALL(dl_EnhanceFFTContrast);
    EXPECT_EQ(fft->lut[100], 200);
    EXPECT_EQ(fft->lut[200], 255);

    // The outer radius is limited to the image's largest.
    p.windowType = 2;
    p.innerRadius2 = 0.0;
    p.outerRadius2 = 1e9;
    p.add = 1;
    p.reduction = 1;
    CALL(dl_SetFFTWinParam, &p);
    CALL(dl_GetFFTWinParam, &p);
    const double largest = p.outerRadius2;
    ASSERT_GT(largest, 0.0);
    ASSERT_LT(largest, 1e9);
    EXPECT_EQ(p.state8, 1u) << "FFT data and no mask";

    // A ring of the low frequencies only, saved to a file.
    p.outerRadius2 = largest * 0.2;
    CALL(dl_SetFFTWinParam, &p);
    CALL(dl_pb_FFTWin_New);
    const std::string mask = P("low.msk");
    CALL(dl_pb_FFTWin_Save, mask.c_str());
    ASSERT_TRUE(std::filesystem::exists(mask));

    // Widened to everything, applied, closed: the inverse keeps the stripes.
    p.outerRadius2 = largest;
    CALL(dl_SetFFTWinParam, &p);
    CALL(dl_pb_FFTWin_Add);
    CALL(dl_pb_FFTWin_Apply);
    EXPECT_TRUE(Logged("Apply window to '"));
    host_->Ui().QueueAnswer(ui::kIdOk);
    CALL(dl_pb_FFTWin_Close);
    EXPECT_TRUE(Boxed("Erase Mask ?"));
    CALL(dl_InverseFFT);
    ImageHeaderType* kept = Current();
    ASSERT_NE(kept, fft);
    EXPECT_GT(Spread(kept), 60000);
    EXPECT_GT(std::abs(kept->pixelData[0] - kept->pixelData[2]), 30000) << "the stripes";
    EXPECT_EQ(fft->fftData, 0u) << "the inverse frees the FFT data";

    // Again with the saved low ring: the inverse keeps only the slow wave.
    CALL(dl_SetCurrentImagePtr, stripes);
    CALL(dl_ForwardFFT);
    ImageHeaderType* second = Current();
    CALL(dl_pb_FFTWin_Open, mask.c_str());
    CALL(dl_InverseFFT);
    ASSERT_NE(Current(), second);
    ImageHeaderType* slow = Current();
    EXPECT_LT(std::abs(slow->pixelData[0] - slow->pixelData[2]), 2000) << "no stripes";
    EXPECT_GT(slow->pixelData[0], slow->pixelData[64] + 50000) << "the slow wave";

    // Closing FFT data asks; Cancel keeps them, OK frees them.
    CALL(dl_SetCurrentImagePtr, stripes);
    CALL(dl_ForwardFFT);
    ImageHeaderType* third = Current();
    host_->Ui().QueueAnswer(ui::kIdCancel);
    CALL(dl_CloseFFTData1);
    EXPECT_EQ(third->fftData, 1u);
    host_->Ui().QueueAnswer(ui::kIdOk);
    CALL(dl_CloseFFTData1);
    EXPECT_EQ(third->fftData, 0u);
    EXPECT_TRUE(Boxed("Erase complex FFT data ?"));

    // A mask path longer than the library keeps is refused, not cut.
    CALL(dl_SetCurrentImagePtr, stripes);
    CALL(dl_ForwardFFT);
    CALL(dl_pb_FFTWin_Open, (home_ / std::string(290, 'm')).string().c_str());
    CALL(dl_GetFFTWinParam, &p);
    EXPECT_EQ(p.state12, 2u) << "no mask";
  });
}

}  // namespace

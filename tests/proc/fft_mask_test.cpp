// The FFT filter's mask: its memory, its editing, display, use and files.
#include "proc/imaging/fft_mask.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/items_test_support.h"
#include "base/mask_file.h"
#include "display/frame_store.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "proc/imaging/fft_data.h"
#include "vorlan/proclib_fft.h"

namespace {

class FftMask : public ItemsTest {
 protected:
  void TearDown() override {
    FreeMaskMem();
    ItemsTest::TearDown();
  }
};

TEST_F(FftMask, MadeClearedOnceAndFreed) {
  EXPECT_FALSE(IsMaskAllocated());
  ASSERT_TRUE(GetMaskMem(256, 128));
  EXPECT_EQ(MaskWidth(), 256);
  EXPECT_EQ(MaskHeight(), 128);
  ASSERT_NE(MaskData(), nullptr);
  EXPECT_EQ(MaskData()[256 * 128 - 1], 0);
  MaskData()[0] = 255;

  EXPECT_TRUE(GetMaskMem(512, 512)) << "the existing mask stays";
  EXPECT_EQ(Reports("GetMaskMem"), 1u);
  EXPECT_EQ(MaskWidth(), 256);
  EXPECT_EQ(MaskData()[0], 255);

  FreeMaskMem();
  EXPECT_FALSE(IsMaskAllocated());
  EXPECT_EQ(MaskData(), nullptr);
  EXPECT_EQ(MaskWidth(), 0);
  FreeMaskMem();  // nothing to free

  ASSERT_TRUE(GetMaskMem(16, 9000));
  EXPECT_EQ(Reports("GerMaskMem 16 9000"), 1u);
  EXPECT_EQ(MaskWidth(), 128);
  EXPECT_EQ(MaskHeight(), 128);
}

}  // namespace

// The mask's editing, display, use and files on FFT items.
namespace {

class FftMaskEditing : public FftMask {
 protected:
  void SetUp() override {
    FftMask::SetUp();
    ResetFFTWinParam();
  }
  void TearDown() override {
    ResetFFTWinParam();
    FftMask::TearDown();
  }
  // The current item: an n x n FFT item of a sizeX x sizeX nm scan.
  ImageHeaderType* FftItem(int n, f32 sizeX = 1000.0f) {
    ImageHeaderType* im = Image(GetCurrentData(), n);
    InitImageHeader(im, n, n);
    im->kind = kKindImage;
    for (int i = 0; i < n * n; ++i) im->pixelData[i] = static_cast<u16>(i * 7);
    std::strcpy(im->title, "spectrum");
    im->scanSizeX = im->scanSizeY = sizeX;
    EXPECT_TRUE(AllocFFTData(im));
    f32* v = FFTDataOf(im);
    for (int i = 0; i < 2 * n * n; ++i) v[i] = 1.0f + static_cast<f32>(i % 5);
    SetCurrentData(im);
    return im;
  }
  static bool Set(int x, int y) { return MaskData()[y * MaskWidth() + x] != 0; }
  static int CountSet() {
    return static_cast<int>(std::count_if(MaskData(), MaskData() + MaskWidth() * MaskHeight(),
                                          [](u8 m) { return m != 0; }));
  }
  std::size_t Errors(const std::string& text) const {
    return LinesWith(ReadFile(kLogFile), "ERROR : " + text).size();
  }
};

// Rings in scan-size units: R = hypot(0.256, 0.256) / 2 = 0.181.. for a
// 256-point 1000 nm FFT item, rounded up at three decimals to 0.182; a ring
// from 0 to there covers the central disc out to the mask's edges (all but
// row and column 0). Out-of-range rings are refused before anything is
// written.
TEST_F(FftMaskEditing, RingsFromTheWindowParameters) {
  ImageHeaderType* im = FftItem(256);
  f64 largest = 0;
  ASSERT_TRUE(LargestRingRadius(im, 1, &largest));
  EXPECT_DOUBLE_EQ(largest, 0.182);
  wint_FFTWinParamType& p = FFTWinParam();
  p.windowType = 2;
  p.innerRadius2 = 0.0;
  p.outerRadius2 = 0.182;
  dl_pb_FFTWin_New();
  ASSERT_TRUE(IsMaskAllocated());
  EXPECT_EQ(CountSet(), 255 * 255);
  EXPECT_FALSE(Set(0, 5));
  EXPECT_FALSE(Set(5, 0));

  FreeMaskMem();
  p.innerRadius2 = 0.05;  // 50 pixels
  p.outerRadius2 = 0.1;
  dl_pb_FFTWin_New();
  EXPECT_FALSE(Set(128, 128));
  EXPECT_FALSE(Set(128 + 49, 128));
  EXPECT_TRUE(Set(128 + 50, 128));
  EXPECT_TRUE(Set(128 - 100, 128));
  EXPECT_TRUE(Set(128, 128 + 70));
  EXPECT_FALSE(Set(128 + 101, 128));
  p.add = 0;  // removing the outer half
  p.innerRadius2 = 0.075;
  dl_pb_FFTWin_Add();
  EXPECT_TRUE(Set(128 + 60, 128));
  EXPECT_FALSE(Set(128 + 80, 128));

  const int before = CountSet();
  for (auto [r1, r2] : {std::pair{0.1, 0.1}, {0.0, 0.183}, {-0.1, 0.1}}) {
    AddFFTWindowRing(1, 1, r1, r2);
  }
  EXPECT_EQ(Errors("Invalid data entry"), 3u);
  EXPECT_EQ(CountSet(), before);
  // Units of the second size pair need both of its values.
  AddFFTWindowRing(1, 0, 0.0, 0.1);
  EXPECT_EQ(Errors("Data has invalid revision number for operation"), 1u);
  p.windowType = 9;
  dl_pb_FFTWin_Add();
  EXPECT_EQ(Reports("dl_pb_FFTWin_Add 9"), 1u);
  dl_pb_FFTWin_New();
  EXPECT_EQ(Errors("Window already exists"), 1u);
}

// Circles: the disc about the picked centre and its mirror through the
// centre of the spectrum, in the pixels of the reduced display.
TEST_F(FftMaskEditing, CirclesAndTheirMirrors) {
  FftItem(256);
  ASSERT_TRUE(GetMaskMem(256, 256));
  struct Case {
    i16 x0, y0, x1, y1;
    u16 reduction;
    int cx, cy, r;  // the disc in mask pixels
  } cases[] = {
      {128, 128, 138, 128, 1, 128, 128, 10},
      {10, 20, 10, 25, 1, 10, 20, 5},
      {0, 0, 8, 0, 2, 64, 64, 4},  // reduced twice: the central half
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x0);
    std::memset(MaskData(), 0, 256 * 256);
    FFTWinParam().reduction = c.reduction;
    FFTWindowPointsX[0] = c.x0;
    FFTWindowPointsY[0] = c.y0;
    FFTWindowPointsX[1] = c.x1;
    FFTWindowPointsY[1] = c.y1;
    EXPECT_EQ(AddMaskCircle(0, 1), 0) << "not accepted: nothing";
    EXPECT_EQ(CountSet(), 0);
    EXPECT_EQ(AddMaskCircle(1, 1), c.r);
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const int d0 = (x - c.cx) * (x - c.cx) + (y - c.cy) * (y - c.cy);
        const int mx = (256 - c.cx) % 256, my = (256 - c.cy) % 256;
        const int d1 = (x - mx) * (x - mx) + (y - my) * (y - my);
        const bool inside = d0 < (c.r - 1) * (c.r - 1) || d1 < (c.r - 1) * (c.r - 1);
        const bool outside = d0 > (c.r + 1) * (c.r + 1) && d1 > (c.r + 1) * (c.r + 1);
        if (inside) {
          EXPECT_TRUE(Set(x, y)) << x << " " << y;
        }
        if (outside) {
          EXPECT_FALSE(Set(x, y)) << x << " " << y;
        }
      }
    }
    EXPECT_EQ(AddMaskCircle(1, 0), c.r);
    EXPECT_EQ(CountSet(), 0) << "removing the same circle clears it";
  }
}

// The circle picks run through the pick dispatch: each accepted pair of
// points adds a circle and starts the next; the abort ends the picking.
TEST_F(FftMaskEditing, PickedCirclesEditTheMask) {
  FftItem(128);
  InstallFftMaskPickOperations();
  FFTWinParam().windowType = 3;
  dl_pb_FFTWin_New();
  ASSERT_TRUE(IsMaskAllocated());
  DisplayState.areaLeft = DisplayState.areaTop = 0;
  DisplayState.areaRight = DisplayState.areaBottom = 127;
  PointSelection.pickLeft = PointSelection.pickTop = 0;
  PointSelection.pickRight = PointSelection.pickBottom = 127;
  EXPECT_EQ(SelectPointInVFS_Callback(kPickFftWindowSet, 30, 40, 1, 0), 0);
  EXPECT_EQ(SelectPointInVFS_Callback(kPickFftWindowSet, 34, 40, 0, 0), 0);
  EXPECT_EQ(SelectPointInVFS_Callback(kPickFftWindowSet, 34, 40, 1, 0), 0) << "the picking goes on";
  EXPECT_TRUE(Set(30, 40));
  EXPECT_TRUE(Set(128 - 30, 128 - 40));
  EXPECT_EQ(SelectPointInVFS_Callback(kPickFftWindowSet, 50, 50, 0, 0), 0);
  EXPECT_EQ(SelectPointInVFS_Callback(kPickFftWindowSet, 50, 50, kPickAbort, 0), 1);
  EXPECT_EQ(ErrorLines(), 0u);
  ResetPickDispatch();
}

// Applying multiplies the complex data (at the unshifted position) and the
// display image by the mask; the mask is tied to the item's size.
TEST_F(FftMaskEditing, ApplyMultipliesDataAndDisplay) {
  ImageHeaderType* im = FftItem(64);
  ASSERT_TRUE(GetMaskMem(64, 64));
  MaskData()[32 * 64 + 32] = 255;  // the zero frequency
  MaskData()[0] = 2;
  const f32 dc = FFTDataOf(im)[0], corner = FFTDataOf(im)[2 * (32 * 64 + 32)];
  const u16 centre = im->pixelData[32 * 64 + 32];
  dl_pb_FFTWin_Apply();
  EXPECT_EQ(FFTDataOf(im)[0], dc * 255);
  EXPECT_EQ(FFTDataOf(im)[2 * (32 * 64 + 32)], corner * 2);
  EXPECT_EQ(FFTDataOf(im)[2], 0.0f);
  EXPECT_EQ(im->pixelData[32 * 64 + 32], (centre * 255) >> 8);
  EXPECT_EQ(im->pixelData[1], 0);
  EXPECT_EQ(GetCurrentData(), im);
  const size_t n = strnlen(reinterpret_cast<const char*>(im->history), sizeof im->history);
  EXPECT_EQ(im->history[n - 1], kCodeApplyFftMask);
  EXPECT_EQ(LinesWith(ReadFile("VorlanProc310.log"), "Apply window to 'spectrum'.").size(), 1u);

  FreeMaskMem();
  ASSERT_TRUE(GetMaskMem(128, 128));
  dl_pb_FFTWin_Apply();
  EXPECT_EQ(Errors("Window wrong size/not present"), 1u);
}

// Saved and opened again; files of another size are refused and leave no
// mask; a path longer than the library keeps is refused, not cut.
TEST_F(FftMaskEditing, MaskFilesAndClosing) {
  FftItem(256);
  const std::string path = (home_ / "ring.msk").string();
  dl_pb_FFTWin_Save(path.c_str());
  EXPECT_EQ(Errors("No window exists"), 1u);
  FFTWinParam().windowType = 2;
  dl_pb_FFTWin_New();
  std::vector<u8> mask(MaskData(), MaskData() + 256 * 256);
  dl_pb_FFTWin_Save(path.c_str());
  FreeMaskMem();
  dl_pb_FFTWin_Open(path.c_str());
  ASSERT_TRUE(IsMaskAllocated());
  EXPECT_TRUE(std::equal(mask.begin(), mask.end(), MaskData()));

  const std::size_t boxes = ui_.Journal().size();
  ui_.QueueAnswer(vorlan::platform::kIdCancel);
  dl_pb_FFTWin_Close();
  EXPECT_TRUE(IsMaskAllocated());
  ui_.QueueAnswer(vorlan::platform::kIdOk);
  dl_pb_FFTWin_Close();
  EXPECT_FALSE(IsMaskAllocated());
  ASSERT_EQ(ui_.Journal().size(), boxes + 2);
  EXPECT_EQ(ui_.Journal()[boxes].text, "Erase Mask ?  ");

  FftItem(512);
  dl_pb_FFTWin_Open(path.c_str());
  EXPECT_EQ(Errors("Window wrong size/not present"), 1u);
  EXPECT_FALSE(IsMaskAllocated());
  std::vector<u8> odd(304 * 304, 0);
  ASSERT_EQ(SaveWindowFile((home_ / "odd.msk").string().c_str(), 304, 304, odd.data()), 0);
  dl_pb_FFTWin_Open((home_ / "odd.msk").string().c_str());
  EXPECT_EQ(Errors("Invalid header"), 1u);
  EXPECT_FALSE(IsMaskAllocated());
  const std::string longPath = (home_ / std::string(290, 'm')).string();
  const std::size_t refusals = Errors("Unable to open file");
  dl_pb_FFTWin_Open(longPath.c_str());
  EXPECT_FALSE(IsMaskAllocated());
  EXPECT_EQ(Errors("Unable to open file"), refusals + 1);
}

// The window parameters for the host's dialog: outer radii limited to the
// current image's largest radius in each type's units, the dialog's states
// by the item and the mask.
TEST_F(FftMaskEditing, WindowParametersForTheDialog) {
  wint_FFTWinParamType got{};
  dl_GetFFTWinParam(&got);
  EXPECT_EQ(got.outerRadius1, 0.0);
  EXPECT_EQ(got.outerRadius2, 0.0);
  EXPECT_EQ(got.windowType, 3u);
  EXPECT_EQ(got.reduction, 1);

  ResetFFTWinParam();
  ImageHeaderType* im = FftItem(512, 100.0f);  // f = hypot(5.12, 5.12) / 2 = 3.62..
  dl_GetFFTWinParam(&got);
  EXPECT_DOUBLE_EQ(got.outerRadius2, 0.9);
  EXPECT_EQ(got.outerRadius1, 0.0) << "no second size pair";
  EXPECT_EQ(got.state4, 3u);
  EXPECT_EQ(got.state8, 1u);
  EXPECT_EQ(got.state12, 2u);
  EXPECT_EQ(got.state20, 1u);
  EXPECT_EQ(got.state66, 2u);
  EXPECT_EQ(got.state86, 1u);
  got.outerRadius2 = 10.0;
  dl_SetFFTWinParam(&got);
  dl_GetFFTWinParam(&got);
  EXPECT_DOUBLE_EQ(got.outerRadius2, 3.63);

  im->scanSizeX = im->scanSizeY = 0.0f;  // one cycle per pixel: 0.7071..
  im->reserved734 = 2.0f;
  im->reserved738 = std::bit_cast<u32>(2.0f);
  got.innerRadius2 = 5.0;
  got.outerRadius1 = 20.0;
  dl_SetFFTWinParam(&got);
  ASSERT_TRUE(GetMaskMem(512, 512));
  dl_GetFFTWinParam(&got);
  EXPECT_DOUBLE_EQ(got.outerRadius2, 0.708);
  EXPECT_DOUBLE_EQ(got.innerRadius2, 0.708);
  EXPECT_DOUBLE_EQ(got.outerRadius1, 0.708);
  EXPECT_EQ(got.state8, 2u);
  EXPECT_EQ(got.state12, 1u);
  EXPECT_EQ(FFTWinParam().state8, 1u) << "the states are the host's copy's only";
}

}  // namespace

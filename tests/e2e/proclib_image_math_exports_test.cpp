// proclib's point operations and colour-table (LUT) exports as the host
// calls them: a stored scan opened, changed by a constant, combined with a
// second image the user picks, stretched, its table changed and equalised,
// its histogram made a spectrum, and the results saved and opened again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/proclib_exports_fixture.h"
#include "proc/interface/ap_slots.h"
#include "vorlan/proclib_image_math.h"
#include "vorlan/proclib_lut.h"

namespace {

namespace ap = vorlan::proc::ap;

class ProclibImageMathExports : public ProclibExports {
 protected:
  ProclibImageMathExports() : ProclibExports("proclib-image-math-exports") {}
  static std::vector<std::uint8_t> Lut(const ImageHeaderType* im) {
    return std::vector<std::uint8_t>(im->lut, im->lut + 256);
  }
};

TEST_F(ProclibImageMathExports, ConstantsSecondImagesAndStretches) {
  Run([&] {
    ImageHeaderType* second =
        OpenImage("second", 64, [](int x, int) { return static_cast<std::uint16_t>(100 * x); });
    ImageHeaderType* scan =
        OpenImage("scan", 64, [](int, int y) { return static_cast<std::uint16_t>(1000 + 50 * y); });
    // Invert, then add an entered constant.
    CALL(dl_SingleImageMath, 1);
    EXPECT_EQ(Current()->pixelData[3 * 64], 65535 - 1150);
    EXPECT_EQ(LastCode(Current()), 23);
    CALL(dl_SetCurrentImagePtr, scan);
    Answers().QueueAnswer("500");
    CALL(dl_SingleImageMath, 7);
    EXPECT_EQ(Current()->pixelData[3 * 64], 1650);
    EXPECT_TRUE(Logged("Add 'scan' with 500"));

    // Subtract the picked second image (the first other one of the same
    // size): (p + 65535 - q) / 2.
    CALL(dl_SetCurrentImagePtr, scan);
    Answers().QueueAnswer("0");
    CALL(dl_DoubleImageMath, 2);
    ImageHeaderType* diff = Current();
    ASSERT_NE(diff, scan);
    EXPECT_EQ(diff->pixelData[3 * 64 + 5], (1150 + 65535 - 500) / 2);
    EXPECT_EQ(LastCode(diff), 31);
    EXPECT_EQ(second->pixelData[5], 500) << "the second image is kept";

    // The stretch to the whole range, and the SD stretch.
    CALL(dl_SetCurrentImagePtr, scan);
    CALL(dl_NormaliseImage);
    ImageHeaderType* stretched = Current();
    EXPECT_EQ(stretched->pixelData[0], 0);
    EXPECT_EQ(stretched->pixelData[63 * 64], 65535);
    EXPECT_TRUE(Logged("Normalise pixel range 1000-4150. 'scan'"));
    CALL(dl_SetCurrentImagePtr, scan);
    Answers().QueueAnswer("2");
    CALL(dl_NormaliseSD);
    EXPECT_NE(Current(), scan);
    EXPECT_TRUE(Logged("Normalise SD 'scan'"));

    // A saved stretch opens with its pixels.
    CALL(dl_SetCurrentImagePtr, stretched);
    EXPECT_EQ(Pixels(SaveAndReopen("stretched")), Pixels(stretched));

    // A common Z scale opens the host's item dialog (kind 3).
    CALL(dl_FixImageZScale);
    const auto dialogs = Proc().GetJournal().Calls(ap::kShowSelectItemDialog);
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back(), "3");

    // An operation out of range makes no item.
    const int items = Items();
    CALL(dl_SingleImageMath, 9);
    CALL(dl_DoubleImageMath, 11);
    EXPECT_EQ(Items(), items);
  });
}

TEST_F(ProclibImageMathExports, ColourTableOperationsAndHistogram) {
  Run([&] {
    // Pixel level i / 256 in every row: the table has every level.
    ImageHeaderType* scan = OpenImage("scan", 64, [](int x, int y) {
      return static_cast<std::uint16_t>(((y * 64 + x) * 16) & 0xFFFF);
    });
    for (int i = 0; i < 256; ++i) scan->lut[i] = static_cast<std::uint8_t>(i);
    CALL(dl_MathLUT, 1);
    ImageHeaderType* inverted = Current();
    ASSERT_NE(inverted, scan);
    EXPECT_EQ(inverted->lut[10], 245);
    EXPECT_EQ(Pixels(inverted), Pixels(scan)) << "the data are copied";
    EXPECT_EQ(LastCode(inverted), 90);
    Answers().QueueAnswer("100");
    CALL(dl_MathLUT, 3);
    EXPECT_EQ(Current()->lut[10], 255);
    EXPECT_EQ(Current()->lut[200], 155);

    CALL(dl_LineariseImageLUT);
    for (int i : {0, 77, 255}) EXPECT_EQ(Current()->lut[i], i);
    EXPECT_TRUE(Logged("Linearise LUT"));

    // One level: the equalised table is a step at it.
    OpenImage("one", 64, [](int, int) { return 100 * 256 + 3; });
    CALL(dl_HistEqualise);
    EXPECT_EQ(Current()->lut[99], 0);
    EXPECT_EQ(Current()->lut[100], 255);
    EXPECT_TRUE(Logged("Equalize 'one'"));
    const std::vector<std::uint8_t> equalised = Lut(Current());
    EXPECT_EQ(Lut(SaveAndReopen("equalised")), equalised);

    // The table's plot and the brightness sliders (bar 500).
    CALL(dl_DisplayImageLUT);
    EXPECT_TRUE(Logged("Display LUT of"));
    const std::size_t sliders = Proc().GetJournal().Count(ap::kCreateSlider) +
                                Proc().GetJournal().Count(ap::kCreateSliderPair) +
                                Proc().GetJournal().Count(ap::kCreateSliderTriple);
    CALL(dl_AdjustLUT);
    EXPECT_GT(Proc().GetJournal().Count(ap::kCreateSlider) +
                  Proc().GetJournal().Count(ap::kCreateSliderPair) +
                  Proc().GetJournal().Count(ap::kCreateSliderTriple),
              sliders);

    // The histogram becomes a spectrum of 256 counts titled as entered.
    ImageHeaderType* image = Current();
    Answers().QueueAnswer("counts");
    CALL(dl_DisplayHistogram);
    ImageHeaderType* histogram = Current();
    ASSERT_NE(histogram, image);
    EXPECT_EQ(histogram->kind, 4u);
    EXPECT_EQ(histogram->nx, 256);
    EXPECT_STREQ(histogram->title, "counts");
    EXPECT_EQ(histogram->specData[100], 64.0f * 64.0f);
  });
}

}  // namespace

// Point operations on image data through proclib's exports: arithmetic with
// an entered constant and with a chosen second image, and the two range
// stretches.
#include "proc/imaging/image_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image_ops_test_support.h"
#include "vorlan/proclib_image_math.h"

namespace {

using ImageMathTest = ImageOpsTest;

TEST_F(ImageMathTest, ConstantOperations) {
  struct Case {
    u16 op;
    const char* answer;  // the entered text or number
    u16 pixel, expected;
    u8 code;
    const char* sentence;
  };
  // Results are cut off to whole numbers and limited to 0..65535: 1001 * 2.5 = 2502.5 gives 2502,
  // and 60000 + 10000 gives 65535. Dividing by 0 is carried out and logged as dividing by 1. A
  // negative constant turns an addition into a subtraction and the reverse, both in the history
  // code and in the sentence, so adding -500 is recorded as subtracting 500.
  const Case cases[] = {
      {1, "", 1000, 64535, 23, "Invert 'scan 7'"},
      {2, "2.5", 1001, 2502, 24, "Multiply 'scan 7' by    2.50"},
      {2, "100", 1000, 65535, 24, "Multiply 'scan 7' by  100.00"},
      {2, "-1", 1000, 0, 24, "Multiply 'scan 7' by   -1.00"},
      {3, "0", 1234, 1234, 77, "Divide 'scan 7' by    1.00"},
      {3, "0.5", 40000, 65535, 77, "Divide 'scan 7' by    0.50"},
      {4, "255", 0x1234, 0x34, 25, "Bitwise AND 'scan 7' with 255"},
      {5, "15", 0x1230, 0x123F, 26, "Bitwise OR 'scan 7' with 15"},
      {6, "65535", 0x00FF, 0xFF00, 27, "Bitwise XOR 'scan 7' with 65535"},
      {7, "60000", 10000, 65535, 100, "Add 'scan 7' with 60000"},
      {7, "-500", 300, 0, 101, "Subtract 'scan 7' with 500"},
      {8, "500", 300, 0, 101, "Subtract 'scan 7' with 500"},
      {8, "-20", 300, 320, 100, "Add 'scan 7' with 20"},
  };
  for (const Case& c : cases) {
    Source(3, 2, std::vector<u16>(6, c.pixel));
    // Operations 2 and 3 ask for a decimal number as text, those from 4 on for a whole number, and
    // 1 asks nothing. An answer in the wrong queue would be left for a later case.
    if (c.op == 2 || c.op == 3) HostAnswers().floats.push_back(c.answer);
    if (c.op >= 4) HostAnswers().numbers.push_back(std::stoi(c.answer));
    dl_SingleImageMath(c.op);
    EXPECT_EQ(Pixels(GetCurrentData()), std::vector<u16>(6, c.expected)) << c.sentence;
    EXPECT_EQ(LastCode(GetCurrentData()), c.code) << c.sentence;
    EXPECT_EQ(Logged(c.sentence), 1u) << c.sentence;
    // Items and log are cleared after each case, since two cases share the sentence about
    // subtracting 500 and each expects to find it once.
    EraseAllItems();
    std::filesystem::remove(home_ / kLogFile);
  }
  EXPECT_EQ(HostAnswers().prompts[0], "Enter constant");
  // The prompts pile up over all cases. Invert asks nothing and the five multiplications and
  // divisions take entries 0 to 4, so entry 5 belongs to the bitwise AND.
  EXPECT_EQ(HostAnswers().prompts[5], "Enter constant (0-65535) : ");
}

TEST_F(ImageMathTest, CancelledPromptsAndWrongOperations) {
  Source(3, 2, std::vector<u16>(6, 7));
  // No answers are queued, which counts as cancelling, so no new item may appear.
  dl_SingleImageMath(2);
  dl_SingleImageMath(5);
  EXPECT_EQ(ListLength(), 1);
  // 9 and 11 lie just past the last operation of each function and must be reported without
  // creating an item.
  dl_SingleImageMath(9);
  dl_DoubleImageMath(11);
  EXPECT_EQ(Reports("SingleImageMath 9"), 1u);
  EXPECT_EQ(Reports("Double Math"), 1u);
  dl_DoubleImageMath(1);  // no choice made
  EXPECT_EQ(ListLength(), 1);
}

TEST_F(ImageMathTest, TwoImageOperations) {
  const std::vector<u16> a = Random(16, 9, 1), b = Random(16, 9, 2);
  ImageHeaderType* second = Source(16, 9, b);
  std::strcpy(second->title, "second");
  ImageHeaderType* first = Source(16, 9, a);
  // The expected results, worked out separately in u32. The largest product, 65535 * 65535 =
  // 4294836225, still fits. The difference in case 2 is halved around the middle, so equal pixels
  // give 32767, and a zero divisor leaves the first pixel unchanged.
  auto reference = [](int op, u32 p, u32 q) -> u16 {
    switch (op) {
      case 1: return u16((p + q) / 2);
      case 2: return u16((p + 65535 - q) / 2);
      case 3: return u16(p > q ? p - q : q - p);
      case 4: return u16(p * q / 65535);
      case 5: return u16(q ? p / q : p);
      case 6: return u16(p & q);
      case 7: return u16(p | q);
      case 8: return u16(p ^ q);
      case 9: return u16(std::min(p, q));
      default: return u16(std::max(p, q));
    }
  };
  const u8 codes[] = {30, 31, 32, 33, 34, 35, 36, 37, 98, 99};
  for (u16 op = 1; op <= 10; ++op) {
    // Each result becomes the current item, so the first operand has to be selected again before
    // every operation.
    SetCurrentData(first);
    HostAnswers().choices.push_back(0);  // the first image of the same size: `second`
    dl_DoubleImageMath(op);
    ImageHeaderType* im = GetCurrentData();
    ASSERT_NE(im, first);
    std::vector<u16> want(a.size());
    for (size_t i = 0; i < a.size(); ++i) want[i] = reference(op, a[i], b[i]);
    EXPECT_EQ(Pixels(im), want) << "operation " << op;
    EXPECT_EQ(LastCode(im), codes[op - 1]);
  }
  EXPECT_EQ(Logged("Add image 'scan 7' with second"), 1u);
  EXPECT_EQ(Logged("Maximum 'scan 7' with second"), 1u);

  // An image with itself, and the extremes of the product.
  const std::vector<u16> ones(4, 65535);
  // With the same image as both operands, full scale must give 32767 for the difference, 0 for the
  // absolute difference and 65535 for the product.
  ImageHeaderType* full = Source(2, 2, ones);
  DoubleImageMathWith(2, full);
  EXPECT_EQ(Pixels(GetCurrentData()), std::vector<u16>(4, 32767));
  SetCurrentData(full);
  DoubleImageMathWith(3, full);
  EXPECT_EQ(Pixels(GetCurrentData()), std::vector<u16>(4, 0));
  SetCurrentData(full);
  DoubleImageMathWith(4, full);
  EXPECT_EQ(Pixels(GetCurrentData()), ones);
  ImageHeaderType* two = Source(2, 2, std::vector<u16>(4, 2));
  // 32768 * 2 / 65535 is just above 1 and is cut off to 1; dividing by 65536 would give exactly 1
  // as well, but would miss the full-scale product above.
  Source(2, 2, std::vector<u16>(4, 32768));
  DoubleImageMathWith(4, two);
  EXPECT_EQ(Pixels(GetCurrentData()), std::vector<u16>(4, 1));
}

// Images of other sizes or kinds are refused: the pixels are read pairwise.
TEST_F(ImageMathTest, SecondImageOfAnotherSizeOrKindIsRefused) {
  ImageHeaderType* small = Source(2, 2, std::vector<u16>(4, 1));
  ImageHeaderType* spectrum = Spectrum(small);
  ImageHeaderType* im = Source(3, 3, std::vector<u16>(9, 1));
  // Both refusals have to happen before a result item is made, so the length of the list and the
  // current item stay the same.
  const int before = ListLength();
  DoubleImageMathWith(1, small);
  DoubleImageMathWith(1, spectrum);
  EXPECT_EQ(GetCurrentData(), im);
  EXPECT_EQ(ListLength(), before);
  EXPECT_EQ(LinesWith(Log(), "Images must have same number of pixels").size(), 1u);
  EXPECT_EQ(LinesWith(Log(), "Wrong type of image for this function").size(), 1u);
}

TEST_F(ImageMathTest, NormaliseStretchesTheRange) {
  ImageHeaderType* src = Source(3, 1, {100, 2550, 5000});
  src->source = 1;
  src->scanParamsValid = 1;
  src->dataAtRaw0 = 0.0f;
  src->dataAtRaw65535 = 65535.0f;
  dl_NormaliseImage();
  ImageHeaderType* im = GetCurrentData();
  // (2550 - 100) * 65535 / 4900 = 32767.5, cut off to 32767.
  EXPECT_EQ(Pixels(im), (std::vector<u16>{0, 32767, 65535}));
  EXPECT_EQ(LastCode(im), kCodeNormalise);
  // The scale follows the stretch: at one unit per raw step the old pixels spanned 100 to 5000, so
  // the new ends are 4900 apart.
  EXPECT_FLOAT_EQ(im->dataAtRaw65535 - im->dataAtRaw0, 4900.0f);
  EXPECT_EQ(Logged("Normalise pixel range 100-5000. 'scan 7'"), 1u);
  // A flat image has no range to stretch. The call still succeeds, and all pixels become 0.
  Source(2, 2, std::vector<u16>(4, 777));
  EXPECT_EQ(NormaliseImage(), 1);
  EXPECT_EQ(Pixels(GetCurrentData()), std::vector<u16>(4, 0));
}

TEST_F(ImageMathTest, NormaliseSDOfOneLevel) {
  // All pixels in level 50: sd = 1e-5, D = 1, f = 255, o = -12700.
  Source(4, 4, std::vector<u16>(16, 50 * 256 + 10));
  HostAnswers().floats.push_back("-1");
  dl_NormaliseSD();
  ImageHeaderType* im = GetCurrentData();
  // The input 50 * 256 + 10 = 12810 becomes 12250 + 2550 = 14800.
  EXPECT_EQ(Pixels(im), std::vector<u16>(16, 50 * 245 + 255 * 10));
  EXPECT_EQ(LastCode(im), kCodeNormaliseSD);
  EXPECT_EQ(HostAnswers().prompts, std::vector<std::string>{"Enter s.d.'s range to keep data "});
  EXPECT_EQ(Logged("Normalise SD 'scan 7'"), 1u);
  const int before = ListLength();
  // The only queued answer was used by the first call, so this one ends without a new item.
  dl_NormaliseSD();  // cancelled after the plot
  EXPECT_EQ(ListLength(), before);
}

TEST_F(ImageMathTest, NoImageIsRefusedBeforeAnyQuestion) {
  dl_SingleImageMath(2);
  dl_DoubleImageMath(1);
  dl_NormaliseImage();
  dl_NormaliseSD();
  // One line for each of the four calls, and no prompt, so the check for an image comes before the
  // questions.
  EXPECT_EQ(LinesWith(Log(), "ERROR : No images in memory").size(), 4u);
  EXPECT_TRUE(HostAnswers().prompts.empty());
}

}  // namespace

// The colour-table operations and the histogram through proclib's exports.
#include "proc/imaging/lut_operations.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/physical_values.h"
#include "image_ops_test_support.h"
#include "vorlan/proclib_lut.h"

namespace {

// Checks what the operations leave behind. A test makes a small image current, queues answers for
// the prompts it expects, calls an export, then reads the current item, its history code and the
// log file. Starting from an identity table lets the expected table be written as a plain function
// of the index. Refused and cancelled calls are checked through the error lines and the unchanged
// list length.
class LutOperationsTest : public ImageOpsTest {
 protected:
  // A 4 x 2 current image with the identity table.
  ImageHeaderType* Identity(u16 pixel = 1000) {
    ImageHeaderType* im = Source(4, 2, std::vector<u16>(8, pixel));
    for (int i = 0; i < 256; ++i) im->lut[i] = u8(i);
    return im;
  }
  static std::vector<int> Lut(const ImageHeaderType* im) {
    return std::vector<int>(im->lut, im->lut + 256);
  }
  static std::vector<int> Table(int (*f)(int)) {
    std::vector<int> v(256);
    for (int i = 0; i < 256; ++i) v[i] = f(i);
    return v;
  }
};

TEST_F(LutOperationsTest, TableArithmetic) {
  struct Case {
    u16 op;
    // Given to the host as an integer for operations 3 to 6 and as text for 7 and 8; empty where
    // the operation asks nothing.
    const char* answer;
    // The expected new entry i, given that the table held i there before.
    int (*entry)(int);
    const char* sentence;
  };
  // The answers test the edges: 257 has only bit 0 within a byte, so OR gives i | 1; multiplying
  // by 1.5 truncates (101 gives 151) and saturates from 170 on; dividing by 0 keeps 0 and sends
  // the other entries to 255.
  const Case cases[] = {
      {1, "", [](int i) { return 255 - i; }, "Invert LUT of 'scan 7'."},
      {2, "", [](int i) { return 255 - i; }, "Reverse LUT of 'scan 7'."},
      {3, "100", [](int i) { return std::min(i + 100, 255); }, "Add LUT of 'scan 7'."},
      {3, "-100", [](int i) { return std::max(i - 100, 0); }, "Add LUT of 'scan 7'."},
      {4, "240", [](int i) { return i & 240; }, "Bitwise AND LUT of 'scan 7'."},
      {5, "257", [](int i) { return i | 1; }, "Bitwise OR LUT of 'scan 7'."},
      {6, "255", [](int i) { return 255 - i; }, "Bitwise XOR LUT of 'scan 7'."},
      {7, "1.5", [](int i) { return std::min(int(i * 1.5), 255); }, "Multiply LUT of 'scan 7'."},
      {8, "0", [](int i) { return i ? 255 : 0; }, "Divide LUT of 'scan 7'."},
      {8, "4", [](int i) { return i / 4; }, "Divide LUT of 'scan 7'."},
  };
  for (const Case& c : cases) {
    ImageHeaderType* src = Identity();
    // Queue only what the operation will ask for: an unused answer would be taken by a later case.
    if (c.op >= 3 && c.op <= 6) HostAnswers().numbers.push_back(std::stoi(c.answer));
    if (c.op >= 7) HostAnswers().floats.push_back(c.answer);
    dl_MathLUT(c.op);
    ImageHeaderType* im = GetCurrentData();
    ASSERT_NE(im, src) << c.sentence;
    EXPECT_EQ(Lut(im), Table(c.entry)) << c.sentence << " " << c.answer;
    EXPECT_EQ(Pixels(im), Pixels(src)) << "the data are copied";
    EXPECT_EQ(LastCode(im), 89 + c.op);
    EXPECT_EQ(Logged(c.sentence), 1u) << c.sentence;
    // Sentences repeat between cases, as with the two Add cases, so the log has to go before the
    // next count of exactly one.
    EraseAllItems();
    std::filesystem::remove(home_ / kLogFile);
  }
  // Invert twice gives the table back.
  Identity();
  dl_MathLUT(1);
  dl_MathLUT(1);
  EXPECT_EQ(Lut(GetCurrentData()), Table([](int i) { return i; }));
  // Prompts pile up over all the cases: the five integer questions are 0 to 4 and the three
  // floating-point ones 5 to 7.
  EXPECT_EQ(HostAnswers().prompts[0], "Enter constant (0-255) : ");
  EXPECT_EQ(HostAnswers().prompts[7], "Enter constant : ");
}

TEST_F(LutOperationsTest, CancelledPromptsAndWrongOperations) {
  Identity();
  // No answers are queued, so the host cancels the prompts of 3 and 7; 9 is no operation and
  // accounts for the single report.
  dl_MathLUT(3);
  dl_MathLUT(7);
  dl_MathLUT(9);
  EXPECT_EQ(ListLength(), 1);
  EXPECT_EQ(Reports("Math LUT"), 1u);
  EraseAllItems();
  dl_MathLUT(1);
  dl_LineariseImageLUT();
  dl_HistEqualise();
  dl_DisplayImageLUT();
  dl_DisplayHistogram();
  EXPECT_EQ(LinesWith(Log(), "ERROR : No images in memory").size(), 5u);
}

TEST_F(LutOperationsTest, LineariseAndTransformThroughTheTable) {
  ImageHeaderType* src = Identity();
  // One bent entry, so that the identity found afterwards must have been written by the operation.
  src->lut[7] = 200;
  src->gamma = 3.0f;
  dl_LineariseImageLUT();
  ImageHeaderType* im = GetCurrentData();
  EXPECT_EQ(Lut(im), Table([](int i) { return i; }));
  EXPECT_EQ(im->contrast, 0.0f) << "brightness at 2726";
  EXPECT_EQ(im->brightness, 128.0f) << "contrast at 2730";
  EXPECT_EQ(im->gamma, 1.0f);
  EXPECT_EQ(LastCode(im), kCodeLineariseLUT);
  EXPECT_EQ(Logged("Linearise LUT 'scan 7'"), 1u);

  ImageHeaderType* data = Source(3, 1, {4660, 65535, 0});
  for (int i = 0; i < 256; ++i) data->lut[i] = u8(i);
  data->source = 1;
  data->scanParamsValid = 1;
  data->dataAtRaw0 = 0.0f;
  data->dataAtRaw65535 = 255.0f;
  // Raw 4660 is 18 * 256 + 52, so it falls between entries 18 and 19 with weights 203 and 52,
  // which add up to 255: the result is 4642. At 65535 both level and remainder are 255, which
  // gives 255 * 255 = 65025.
  TransformThroughLUT();
  im = GetCurrentData();
  EXPECT_EQ(Pixels(im), (std::vector<u16>{18 * 203 + 19 * 52, 65025, 0}));
  EXPECT_EQ(LastCode(im), kCodeTransformThroughLUT);
  // The new raw 65025 (level 255) reads as the source's raw 65280 did.
  EXPECT_NEAR(GetImageDataValue(0, 65025, im), GetImageDataValue(0, 65280, data), 1e-3);
  EXPECT_EQ(Logged("Transform scan 7 through LUT."), 1u);
}

TEST_F(LutOperationsTest, RemoveColoursOfAColourIndexImage) {
  Identity();
  RemoveLUTColours();
  EXPECT_EQ(LinesWith(Log(), "Image is not colour image").size(), 1u);
  ImageHeaderType* src = Source(4, 1, {8960, 8961, 35 * 256 + 200, 162 * 256});
  src->displayOption = 1;
  RemoveLUTColours();
  ImageHeaderType* im = GetCurrentData();
  // Level 35 is black and each level above it counts double: (162 - 35) * 2 = 254. The low byte is
  // dropped, so 8961 and 35 * 256 + 200 both become 0.
  EXPECT_EQ(Pixels(im), (std::vector<u16>{0, 0, 0, 254 * 256}));
  EXPECT_EQ(im->displayOption, 0);
  EXPECT_EQ(LastCode(im), kCodeRemoveLUTColours);
}

TEST_F(LutOperationsTest, EqualisationOfOneBin) {
  Identity(100 * 256 + 3);
  dl_HistEqualise();
  // All eight pixels fall in bin 100, so the cumulative count jumps there from nothing to
  // everything.
  EXPECT_EQ(Lut(GetCurrentData()), Table([](int i) { return i >= 100 ? 255 : 0; }));
  EXPECT_EQ(LastCode(GetCurrentData()), kCodeEqualise);
  EXPECT_EQ(Logged("Equalize 'scan 7'"), 1u);
}

TEST_F(LutOperationsTest, HistogramBecomesASpectrumWhenTitled) {
  ImageHeaderType* src = Source(4, 1, {0, 300, 300, 65535});
  dl_DisplayImageLUT();
  EXPECT_EQ(Logged("Display LUT of 'scan 7'"), 1u);
  dl_DisplayHistogram();  // the title is refused
  EXPECT_EQ(GetCurrentData(), src);
  EXPECT_EQ(ListLength(), 1);
  HostAnswers().texts.push_back("counts");
  dl_DisplayHistogram();
  ImageHeaderType* spectrum = GetCurrentData();
  ASSERT_NE(spectrum, src);
  EXPECT_EQ(spectrum->prev, src);
  EXPECT_EQ(spectrum->kind, kKindHistogram);
  EXPECT_EQ(spectrum->nx, 256);
  EXPECT_STREQ(spectrum->title, "counts");
  EXPECT_EQ(spectrum->specData[0], 1.0f);
  // 300 / 256 is 1 in whole numbers, so both pixels of 300 count in bin 1.
  EXPECT_EQ(spectrum->specData[1], 2.0f);
  EXPECT_EQ(spectrum->specData[255], 1.0f);
  // The call whose title was refused logged its sentence too.
  EXPECT_EQ(Logged("Display histogram of 'scan 7'."), 2u);
}

}  // namespace

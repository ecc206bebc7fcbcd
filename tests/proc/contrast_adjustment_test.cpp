// The contrast, brightness and gamma adjustment and the threshold window as
// the host's sliders drive them through proclib's exports: the sliders
// opened, previews, apply and cancel.
#include "proc/imaging/contrast_adjustment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/image_header.h"
#include "display/board.h"
#include "display/display_test_support.h"
#include "proc/interface/ap_slots.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/contrast_sliders.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_lut.h"
#include "vorlan/proclib_scroll_bars.h"

namespace {

namespace ap = vorlan::proc::ap;

// Plays the host's part for the contrast and threshold sliders. The fixture registers two
// callbacks that record the slider blocks they are handed, and the tests then send movements as
// preview, apply or cancel. A contrast preview makes a new item and shows in the output table;
// apply writes the result to the new item, and cancel removes it. The threshold window can change
// either the item's table or its pixels, depending on the answer to a message box. A pending
// adjustment lives on between calls, so it is reset after each test.
struct SliderRecord {
  std::vector<SliderBlock> blocks;
  u16 id = 0;
};
// Global because the callbacks are plain functions and get no pointer to the test.
SliderRecord g_sliders;

// Copies the blocks, so the tests can read them after the opening call has returned.
i32 SliderPair(void* a, void* b, u16 id, u16) {
  g_sliders = {{*static_cast<SliderBlock*>(a), *static_cast<SliderBlock*>(b)}, id};
  return 0;
}
i32 SliderTriple(void* a, void* b, void* c, u16 id, u16) {
  g_sliders = {
      {*static_cast<SliderBlock*>(a), *static_cast<SliderBlock*>(b), *static_cast<SliderBlock*>(c)},
      id};
  return 0;
}

class ContrastTest : public WindowDisplayTest {
 protected:
  void SetUp() override {
    WindowDisplayTest::SetUp();
    // Emptied so that a test can take "no blocks" to mean that no slider was opened.
    g_sliders = {};
    ApCallbackFunctionTableType table{};
    // The slot type hides the real signature. A function called through a pointer of another type
    // is undefined behaviour, so SliderPair must keep exactly the parameters the wrapper uses.
    table.slot[ApSlot(ap::kCreateSliderPair)] = reinterpret_cast<ApCallbackSlot>(&SliderPair);
    table.slot[ApSlot(ap::kCreateSliderTriple)] = reinterpret_cast<ApCallbackSlot>(&SliderTriple);
    (void)ApCopyCallbackTable(&table);
  }
  void TearDown() override {
    // Ends a pending adjustment while the callbacks and the display are still in place.
    ResetContrastAdjustments();
    const ApCallbackFunctionTableType empty{};
    (void)ApCopyCallbackTable(&empty);
    WindowDisplayTest::TearDown();
  }
  // A current topography image 0..255 nm with the identity table.
  static ImageHeaderType* Topography(std::vector<u16> pixels) {
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, int(pixels.size()), 1);
    im->kind = kKindImage;
    EXPECT_TRUE(AllocImageData(im));
    std::memcpy(im->pixelData, pixels.data(), pixels.size() * 2);
    for (int i = 0; i < 256; ++i) im->lut[i] = u8(i);
    im->source = 1;
    im->scanParamsValid = 1;
    // Raw 0 to 65535 spans 255 nm, so 1 nm is 257 raw steps, while one of the 256 table levels is
    // 256 raw steps. The threshold tests depend on this small difference.
    im->dataAtRaw0 = 0.0f;
    im->dataAtRaw65535 = 255.0f;
    std::strcpy(im->title, "scan 7");
    SetCurrentData(im);
    return im;
  }
  static std::vector<int> Lut(const ImageHeaderType* im) {
    return std::vector<int>(im->lut, im->lut + 256);
  }
  static u8 LastCode(const ImageHeaderType* im) {
    // strnlen, since a full history may have no terminator. The last byte is the code of the
    // latest step, and an empty history gives 0.
    const size_t n = strnlen(reinterpret_cast<const char*>(im->history), sizeof im->history);
    return n ? im->history[n - 1] : 0;
  }
  // Joins the three colours into one list of 768 values, so a single comparison covers the whole
  // table.
  static std::vector<u16> OutputTable() {
    std::vector<u16> r(256), g(256), b(256);
    GetOutputLUT(static_cast<i16>(ColourTableNo), r.data(), g.data(), b.data());
    r.insert(r.end(), g.begin(), g.end());
    r.insert(r.end(), b.begin(), b.end());
    return r;
  }
};

TEST_F(ContrastTest, TheSlidersOpenWithTheItemsValues) {
  ImageHeaderType* im = Topography({0, 65535});
  im->contrast = 12.0f;    // brightness, at 2726
  im->brightness = 99.0f;  // contrast, at 2730
  im->gamma = 2.0f;
  dl_AdjustLUT();
  ASSERT_EQ(g_sliders.blocks.size(), 3u);
  EXPECT_EQ(g_sliders.id, kSliderBarContrast);
  const SliderBlock& b = g_sliders.blocks[0];
  EXPECT_STREQ(b.caption, "Brightness");
  EXPECT_EQ(b.minimum, -128.0f);
  EXPECT_EQ(b.value, 12.0f);
  EXPECT_STREQ(b.maximumText, "128.0");
  EXPECT_EQ(b.word1, -1);
  EXPECT_STREQ(g_sliders.blocks[1].caption, "Contrast");
  EXPECT_EQ(g_sliders.blocks[1].value, 99.0f);
  EXPECT_STREQ(g_sliders.blocks[2].caption, "Gamma");
  EXPECT_EQ(g_sliders.blocks[2].smallStep, 0.1f);

  dl_SetWindow();
  // The second call replaced the record, so two blocks now mean the threshold pair; the check also
  // guards the indexing below.
  ASSERT_EQ(g_sliders.blocks.size(), 2u);
  EXPECT_EQ(g_sliders.id, kSliderBarThreshold);
  EXPECT_STREQ(g_sliders.blocks[0].caption, "Low Threshold [nm]");
  EXPECT_STREQ(g_sliders.blocks[1].caption, "High Threshold [nm]");
  EXPECT_EQ(g_sliders.blocks[0].value, 0.0f);
  EXPECT_EQ(g_sliders.blocks[1].value, 255.0f);
  // 255 / 25.6 is 9.96 nm, which is ten of the 256 levels.
  EXPECT_EQ(g_sliders.blocks[1].largeStep, 255.0f / 25.6f);
  // A slider at the top of the range is level 65535 / 256.
  EXPECT_FLOAT_EQ(ThresholdLevel(im, 255.0f), 65535.0f / 256.0f);
}

TEST_F(ContrastTest, PreviewThenApplyContrast) {
  ImageHeaderType* src = Topography({100, 200, 300});
  // Taken before the first movement, as the preview overwrites the output table and closing has to
  // bring exactly this back.
  const std::vector<u16> before = OutputTable();
  EXPECT_EQ(dl_Horz_Scroll_Bar3_Callback(500, kAdjustPreview, 0.0f, 256.0f, 1.0f), 0);
  ImageHeaderType* im = GetCurrentData();
  ASSERT_NE(im, src) << "the first movement makes the new item";
  EXPECT_NE(OutputTable(), before) << "the preview is in the output table";
  EXPECT_EQ(dl_Horz_Scroll_Bar3_Callback(500, kAdjustApply, 0.0f, 256.0f, 1.0f), 0);
  EXPECT_EQ(OutputTable(), before) << "closing restores the saved table";
  // Contrast 256: an angle of 2 degrees, 1 / tan = 28.6; all levels but
  // 124..132 clip.
  const std::vector<int> lut = Lut(im);
  EXPECT_EQ(lut[0], 0);
  EXPECT_EQ(lut[123], 0);
  // The distance from 128 is cut towards zero: -28.6 becomes -28 and gives 100, while +28.6
  // becomes 28 and gives 156. Five levels away the distance is 143, which clips to 0 or 255.
  EXPECT_EQ(lut[127], 100);
  EXPECT_EQ(lut[128], 128);
  EXPECT_EQ(lut[129], 156);
  EXPECT_EQ(lut[133], 255);
  EXPECT_EQ(lut[255], 255);
  EXPECT_EQ(im->brightness, 256.0f) << "contrast at 2730";
  EXPECT_EQ(im->contrast, 0.0f) << "brightness at 2726";
  EXPECT_EQ(LastCode(im), kCodeContrast);
  EXPECT_EQ(LinesWith(ReadFile(kLogFile), "Adjust contrast and brightness of 'scan 7'").size(), 1u);

  // Gamma 10 at contrast 128 pushes the levels down; cancel drops the item.
  SetCurrentData(src);
  // Contrast can also be moved through the two-slider callback with id 500; the cancel through the
  // three-slider one ends the same adjustment.
  EXPECT_EQ(dl_Horz_Scroll_Bar2_Callback(500, kAdjustPreview, 0.0f, 128.0f), 0);
  ImageHeaderType* second = GetCurrentData();
  EXPECT_EQ(dl_Horz_Scroll_Bar3_Callback(500, kAdjustCancel, 0.0f, 128.0f, 10.0f), 0);
  EXPECT_EQ(GetCurrentData(), src);
  // Only addresses are compared: second has been erased by now and must not be dereferenced.
  for (ImageHeaderType* p = GetDataListHead(); p; p = p->next) EXPECT_NE(p, second);
}

TEST_F(ContrastTest, ThresholdWindowOfTenToTwenty) {
  // Raw 2560 to 5120: the upper end itself becomes 65535.
  ImageHeaderType* src = Topography({2559, 2560, 3840, 5120, 5121});
  // Queued before the question comes up. OK lets the window be worked into the pixels; the next
  // test answers Cancel and keeps them.
  vorlan::platform::DefaultUi().QueueAnswer(vorlan::platform::kIdOk);
  // The slider values in nm (raw / 256 here): low and high in either order.
  EXPECT_EQ(dl_Horz_Scroll_Bar2_Callback(201, kAdjustPreview, 20.0f * 256 / 257, 10.0f * 256 / 257),
            0);
  EXPECT_EQ(GetCurrentData(), src) << "the new item is not current before the apply";
  // This call takes levels where the slider callback takes nm: level 20 is raw 5120, which is 5120
  // / 257 = 19.92 nm.
  EXPECT_EQ(AdjustContrastBrightnessData(20.0f, 10.0f, kAdjustApply, 0), 0);
  ImageHeaderType* im = GetCurrentData();
  ASSERT_NE(im, src);
  // The window is stretched over the full range: 3840 lies halfway, 1280 / 2560 x 65535 = 32767.5,
  // and is rounded to 32768. Values outside clip to the ends.
  EXPECT_EQ(std::vector<u16>(im->pixelData, im->pixelData + 5),
            (std::vector<u16>{0, 0, 32768, 65535, 65535}));
  EXPECT_EQ(Lut(im)[15], 15) << "the transform leaves the identity";
  // Heights now count from the window's lower end, so the range runs from 0 to 2560 x 255 / 65535
  // = 9.96 nm.
  EXPECT_EQ(im->dataAtRaw0, 0.0f);
  EXPECT_NEAR(im->dataAtRaw65535, 2560.0 * 255 / 65535, 1e-4) << "the window's width in nm";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(im->history)),
            std::string({char(kCodeThresholdWindow), char(kCodeThresholdWindow)}));
}

TEST_F(ContrastTest, ThresholdTableWithoutTheDataTransform) {
  Topography({0, 65535});
  vorlan::platform::DefaultUi().QueueAnswer(vorlan::platform::kIdCancel);
  AdjustContrastBrightnessData(10.0f, 20.0f, kAdjustPreview, 0);
  AdjustContrastBrightnessData(10.0f, 20.0f, kAdjustApply, 0);
  // Ten levels are spread over 256, so each adds 25.6, cut to whole numbers: level 11 gives 25, 12
  // gives 51 and 13 gives 76. Level 20 would give 256 and is limited to 255.
  const std::vector<int> lut = Lut(GetCurrentData());
  EXPECT_EQ(std::vector<int>(lut.begin() + 9, lut.begin() + 14),
            (std::vector<int>{0, 0, 25, 51, 76}));
  EXPECT_EQ(lut[20], 255);
  EXPECT_EQ(lut[21], 255);
  EXPECT_EQ(GetCurrentData()->brightness, 251.0f);
  EXPECT_EQ(GetCurrentData()->contrast, 56.5f);
  EXPECT_EQ(std::vector<u16>(GetCurrentData()->pixelData, GetCurrentData()->pixelData + 2),
            (std::vector<u16>{0, 65535}));
}

TEST_F(ContrastTest, EmptyWindowIsRefusedAndChangedTableLinearisedFirst) {
  ImageHeaderType* src = Topography({0, 65535});
  // Equal ends leave a window of no width, which is refused before an item is made.
  AdjustContrastBrightnessData(15.0f, 15.0f, kAdjustApply, 0);
  EXPECT_EQ(GetCurrentData(), src);
  EXPECT_EQ(GetDataListHead()->next, nullptr) << "nothing made";
  EXPECT_EQ(LinesWith(ReadFile(kLogFile), "Invalid data entry").size(), 1u);

  // One changed entry is enough for the table to count as altered. The history then shows code 85
  // ahead of the threshold code, so the order of the two steps is checked as well.
  src->lut[3] = 9;
  vorlan::platform::DefaultUi().QueueAnswer(vorlan::platform::kIdCancel);
  AdjustContrastBrightnessData(0.0f, 255.0f, kAdjustApply, 0);
  ImageHeaderType* im = GetCurrentData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(im->history)),
            std::string({char(85), char(kCodeThresholdWindow)}));
  EXPECT_EQ(Lut(im)[255], 255) << "trunc(256 / 255 x 255) limited to 255";
  bool told = false;
  // Searches all boxes, because the question about the data transform can be among them; the text
  // has to begin with the phrase.
  for (const auto& box : Boxes())
    told = told || box.text.find("Original LUT had been changed") == 0;
  EXPECT_TRUE(told);
}

TEST_F(ContrastTest, WithoutAnImageNothingOpens) {
  EXPECT_EQ(dl_Horz_Scroll_Bar3_Callback(500, kAdjustPreview, 0.0f, 128.0f, 1.0f), 1);
  EXPECT_EQ(dl_Horz_Scroll_Bar2_Callback(201, kAdjustPreview, 1.0f, 2.0f), 1);
  dl_AdjustLUT();
  dl_SetWindow();
  EXPECT_TRUE(g_sliders.blocks.empty());
  EXPECT_EQ(dl_Horz_Scroll_Bar3_Callback(499, 0, 1.0f, 2.0f, 1.0f), 1);
  // Values that are no numbers open nothing either.
  Topography({0, 65535});
  // An image is current now, so the value itself causes the refusal. NaN fails every ordered
  // comparison, so a test for "too low" or "too high" would not catch it.
  EXPECT_EQ(dl_Horz_Scroll_Bar3_Callback(500, 0, NAN, 128.0f, 1.0f), 1);
  EXPECT_EQ(AdjustContrastBrightnessData(INFINITY, 20.0f, kAdjustApply, 0), 1);
  EXPECT_EQ(GetDataListHead()->next, nullptr);
}

}  // namespace

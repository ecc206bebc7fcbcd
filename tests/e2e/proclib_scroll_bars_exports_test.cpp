// proclib's answers to the host's sliders as the host reports them: the
// contrast, brightness and gamma sliders of a stored scan previewed and
// applied into a new item that saves and opens with its display table, an
// unknown slider refused, and the slider forms proclib never opens.
#include <gtest/gtest.h>

#include <cstdint>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_lut.h"
#include "vorlan/proclib_scroll_bars.h"
#include "vorlan/scroll_bars.h"

namespace {

class ProclibScrollBarsExports : public ProclibExports {
 protected:
  ProclibScrollBarsExports() : ProclibExports("proclib-scroll-bars-exports") {}
};

TEST_F(ProclibScrollBarsExports, ContrastSlidersAndTheFormsNeverOpened) {
  Run([&] {
    ImageHeaderType* scan = OpenImage("scan", 16, [](int x, int) { return x * 4000; });
    for (int i = 0; i < 256; ++i) scan->lut[i] = static_cast<std::uint8_t>(i);
    CALL(dl_AdjustLUT);
    // Contrast 256 previewed (the new item), then applied: the levels
    // around the middle spread over the whole table.
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar3_Callback, 500, 0, 0.0f, 256.0f, 1.0f), 0);
    ImageHeaderType* adjusted = Current();
    ASSERT_NE(adjusted, scan);
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar3_Callback, 500, 1, 0.0f, 256.0f, 1.0f), 0);
    EXPECT_EQ(adjusted->lut[0], 0);
    EXPECT_EQ(adjusted->lut[128], 128);
    EXPECT_EQ(adjusted->lut[133], 255);
    EXPECT_EQ(LastCode(adjusted), 81);
    EXPECT_TRUE(Logged("Adjust contrast and brightness of 'scan'"));
    EXPECT_EQ(SaveAndReopen("adjusted")->lut[133], 255);

    // An id proclib never opened, and the forms it never opens.
    const int items = Items();
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar3_Callback, 499, 0, 1.0f, 2.0f, 3.0f), 1);
    EXPECT_TRUE(Logged("dl_Horz_Scroll_Bar3_Callback (499,0,"));
    EXPECT_EQ(CALL(dl_Horz_Vert_Scroll_Bar_Callback, 7, 1, 2.0f, 3.0f), 0);
    EXPECT_TRUE(Logged("dl_Horz_Vert_Scroll_Bar_Callback (7,1,3.000000,2.000000)"));
    EXPECT_EQ(CALL(dl_Horz_Vert_Scroll_Bar1_Callback, 7, 1, 1.0f, 2.0f, 3.0f, 4.0f), 1);
    EXPECT_EQ(CALL(dl_Horz2_Vert_Scroll_Bar1_Callback, 7, 1, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f), 1);
    EXPECT_EQ(Items(), items);
  });
}

}  // namespace

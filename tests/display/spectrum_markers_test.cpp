// The marks of spectra on their image: crosses with mode labels and
// labelled lines, placed in marker units of the display rectangle.
#include <gtest/gtest.h>

#include "base/data_items.h"
#include "base/image_header.h"
#include "display/display_test_support.h"
#include "display/image_layout.h"
#include "display/spectrum_markers.h"

namespace {

class SpectrumMarkers : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ASSERT_EQ(Open(1, &window_), 0);
    VFS_set_current_vfs(1);
  }
  static const std::vector<DrawItem>& Items() { return CurrentVFS()->displayList->Items(); }
  static std::vector<const DrawItem*> Of(u32 kind) {
    std::vector<const DrawItem*> out;
    for (const DrawItem& it : Items())
      if (it.kind == kind) out.push_back(&it);
    return out;
  }

  vorlan::platform::SurfaceWindow window_{512, 512};
};

TEST_F(SpectrumMarkers, PointSpectraGetACrossAndTheirModeLabel) {
  ImageHeaderType spectrum{};
  spectrum.mode = 12;
  // Pixel (255, 0) of a 256 x 256 image: marker units (1020, 0), screen
  // x 511 * 1020 / 1022 = 510.
  DrawSPSPointMarkers(0, 0, 511, 511, 1020, 0, 0x0000FF, &spectrum);
  auto lines = Of(kItemLine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->x0, 510 - 8);
  EXPECT_EQ(lines[0]->y0, -8);
  EXPECT_EQ(lines[0]->x1, 510 + 8);
  EXPECT_EQ(lines[0]->penWidth, 2);
  EXPECT_EQ(lines[0]->colour, 0x0000FFu);
  auto texts = Of(kItemText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "I-V");
  EXPECT_EQ(texts[0]->y0, 10) << "below the cross near the top";

  // Row 255 of the same image: the label goes above.
  DrawSPSPointMarkers(0, 0, 511, 511, 0, 1020, 0x0000FF, &spectrum);
  texts = Of(kItemText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1]->y0, 510 - 10);

  // Another mode has no label; units from 1023 on draw nothing.
  spectrum.mode = 20;
  const std::size_t before = Items().size();
  DrawSPSPointMarkers(0, 0, 511, 511, 100, 100, 0xFF00, &spectrum);
  EXPECT_EQ(Items().size(), before + 2);
  DrawSPSPointMarkers(0, 0, 511, 511, 1023, 0, 0xFF00, &spectrum);
  DrawSPSPointMarkers(0, 0, 511, 511, 0, -1, 0xFF00, &spectrum);
  EXPECT_EQ(Items().size(), before + 2);
}

TEST_F(SpectrumMarkers, LineSpectraGetAGreenLineWithCrossesAndALabel) {
  DrawLineSPSMarkers(0, 0, 511, 511, 0, 0, 1022, 511);
  auto lines = Of(kItemLine);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0]->x1, 511);
  EXPECT_EQ(lines[0]->y1, 255);
  for (const DrawItem* l : lines) {
    EXPECT_EQ(l->colour, 0x00FF00u);
    EXPECT_EQ(l->penWidth, 1);
  }
  auto texts = Of(kItemText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "LINE");
  EXPECT_EQ(texts[0]->y0, -10) << "above the start, which lies above the end";
  DrawLineSPSMarkers(0, 0, 511, 511, 1023, 0, 0, 0);
  EXPECT_EQ(Of(kItemLine).size(), 5u);
}

}  // namespace

// The rubber-band outlines of a pick over the current frame store.
#include "display/selection_outline.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/point_pick.h"
#include "display_test_support.h"

namespace {

class SelectionOutline : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ASSERT_EQ(Open(1, &window_), 0);
    VFS_set_current_vfs(1);
    for (std::size_t i = 0; i < index_.size(); ++i) index_[i] = u8(40 + i * 7 % 101);
    DisplayState.areaLeft = 100;
    DisplayState.areaTop = 50;
    DisplayState.areaRight = 355;
    DisplayState.areaBottom = 305;
    SetViewportRect(100, 50, 355, 305);
    SetPixelColour(22);
    ResetSelection();
    BeginFrameDrawing();
  }
  void TearDown() override {
    EndFrameDrawing();
    DisplayTest::TearDown();
  }
  int Drawn(const std::vector<u8>& before) const {
    int n = 0;
    for (std::size_t i = 0; i < index_.size(); ++i) n += index_[i] != before[i];
    return n;
  }

  vorlan::platform::SurfaceWindow window_{512, 512};
  std::vector<u8> buffer_ = std::vector<u8>(kSelectionBufferBytes);
};

// Whatever shape follows the cursor, each move puts back what the last one
// covered, and the erase leaves the frame as it was.
TEST_F(SelectionOutline, MovingAndErasingLeaveNoTrace) {
  const std::vector<u8> before = index_;
  struct Case {
    i16 type, count;
  };
  const Case cases[] = {{kRegionLine, 1},        {kRegionRectangle, 1}, {kRegionParallelogram, 2},
                        {kRegionLatticeCell, 2}, {kRegionAngle, 1},     {kRegionAngle, 2},
                        {kRegionCircle, 1},      {kRegionLine, 2}};
  for (const Case& c : cases) {
    i16 x[3] = {120, 10, 30}, y[3] = {100, 10, 200};
    for (int step = 0; step < 20; ++step) {
      x[c.count] = i16(10 + step * 12);
      y[c.count] = i16(240 - step * 11);
      ShowSelectedRegion(x, y, c.count, c.type, buffer_.data(), kOutlineDraw);
      EXPECT_GT(Drawn(before), 0) << c.type;
      if (c.type != kRegionCircle) {
        EXPECT_EQ(Pixel(100 + x[c.count], 50 + y[c.count]), 22) << c.type << " " << step;
      }
    }
    ShowSelectedRegion(x, y, c.count, c.type, buffer_.data(), kOutlineErase);
    EXPECT_EQ(Drawn(before), 0) << "type " << c.type;
  }
  // Erasing again, or with a count below 1, changes nothing.
  i16 x[2] = {1, 2}, y[2] = {1, 2};
  ShowSelectedRegion(x, y, 1, kRegionLine, buffer_.data(), kOutlineErase);
  ShowSelectedRegion(x, y, 0, kRegionLine, buffer_.data(), kOutlineDraw);
  EXPECT_EQ(Drawn(before), 0);
}

TEST_F(SelectionOutline, ShapesAndTheirLimits) {
  const std::vector<u8> before = index_;
  // A lattice cell whose third point lies on the second has one edge.
  i16 x[3] = {10, 40, 40}, y[3] = {10, 10, 10};
  ShowSelectedRegion(x, y, 2, kRegionLatticeCell, buffer_.data(), kOutlineDraw);
  EXPECT_EQ(Drawn(before), 30);
  ShowSelectedRegion(x, y, 2, kRegionLatticeCell, buffer_.data(), kOutlineErase);

  // A circle of radius 0.5 draws no row; of radius 1.5 rows -1 and 0.
  i16 cx[2] = {100, 100}, cy[2] = {100, 100};
  const auto circle = [&] {
    DrawSelectionCircle(0, cx, cy, buffer_.data());
    const int n = Drawn(before);
    const bool corner = Pixel(100 + cx[0] - 1, 50 + cy[0] - 1) == 22;
    DrawSelectionCircle(1, cx, cy, buffer_.data());
    return corner ? n : -n;
  };
  EXPECT_EQ(circle(), 0);
  cx[1] = 101;
  cy[1] = 101;  // r = 1.41: rows -1 and 0, one pixel either side
  EXPECT_EQ(circle(), 4);
  EXPECT_EQ(Drawn(before), 0);

  // A large circle stops at 3070 pixels and is still put back whole.
  cx[0] = 128, cy[0] = 128, cx[1] = 128 + 2000, cy[1] = 128;
  DrawSelectionCircle(0, cx, cy, buffer_.data());
  DrawSelectionCircle(1, cx, cy, buffer_.data());
  EXPECT_EQ(Drawn(before), 0);

  // An unknown region type is reported and draws nothing.
  i16 ux[2] = {1, 50}, uy[2] = {1, 50};
  ShowSelectedRegion(ux, uy, 1, 7, buffer_.data(), kOutlineDraw);
  EXPECT_EQ(Drawn(before), 0);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"Program error - ShowSelectedRegion type = 7"}));
  ShowSelectedRegion(ux, uy, 1, kRegionLine, buffer_.data(), kOutlineDraw);
  ShowSelectedRegion(ux, uy, 1, kRegionLine, buffer_.data(), kOutlineErase);
  EXPECT_EQ(Drawn(before), 0);
}

// A forgotten outline stays: the finished pick's last outline remains until
// the display is redrawn.
TEST_F(SelectionOutline, ResetSelectionForgetsWithoutErasing) {
  const std::vector<u8> before = index_;
  i16 x[2] = {5, 60}, y[2] = {5, 5};
  ShowSelectedRegion(x, y, 1, kRegionLine, buffer_.data(), kOutlineDraw);
  ResetSelection();
  ShowSelectedRegion(x, y, 1, kRegionLine, buffer_.data(), kOutlineErase);
  EXPECT_EQ(Drawn(before), 55);
}

}  // namespace

// A display fixture with one frame store on a 512 x 512 window, made
// current, and the graphics and chart libraries at their state at load
// with the graphics initialised.
#pragma once
#include <string>
#include <vector>

#include "display/chart.h"
#include "display/graphics.h"
#include "display_test_support.h"

class ChartFixture : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ASSERT_EQ(Open(1, &window_), 0);
    VFS_set_current_vfs(1);
    gr_InitGraph(0);
  }

  const std::vector<DrawItem>& Items() const { return CurrentVFS()->displayList->Items(); }
  std::vector<const DrawItem*> ItemsOf(u32 kind) const {
    std::vector<const DrawItem*> out;
    for (const DrawItem& item : Items())
      if (item.kind == kind) out.push_back(&item);
    return out;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const DrawItem* item : ItemsOf(kItemText)) out.push_back(item->text);
    return out;
  }

  vorlan::platform::SurfaceWindow window_{512, 512};
};

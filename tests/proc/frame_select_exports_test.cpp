// The display exports that act on the current frame store's contents: the
// click on a shown mapping set and the threshold window.
#include <string>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "display/display_test_support.h"
#include "vorlan/proclib_display.h"

namespace {

// Sets up items, the current item and the frame store's contents, calls a display export, then
// checks which item is current and what was logged. Image adds an 8 x 8 item with pixels at the
// end of the list.
class FrameSelectExports : public WindowDisplayTest {
 protected:
  static ImageHeaderType* Image() {
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, 8, 8);
    EXPECT_TRUE(AllocImageData(im));
    return im;
  }
};

TEST_F(FrameSelectExports, AClickSelectsOnlyWhileTheCurrentItemShowsItsMappingSet) {
  ImageHeaderType* mapped = Image();
  ImageHeaderType* shown = Image();
  SetFSContentsAll(shown);
  SetCurrentData(mapped);

  dl_SelectImageFromFS(10, 10, 1);
  EXPECT_EQ(GetCurrentData(), mapped) << "no mapping set: nothing happens";
  EXPECT_TRUE(Errors().empty());

  // Once the current item has a mapping set, the same click is acted on: button 0 is reported and
  // changes nothing, button 1 selects.
  SetMappingSet(mapped, AllocateCITSDataSet(2, 8, 8));
  dl_SelectImageFromFS(10, 10, 0);
  EXPECT_EQ(GetCurrentData(), mapped);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Program error - SelectFromFS but=0"});
  dl_SelectImageFromFS(10, 10, 1);
  EXPECT_EQ(GetCurrentData(), shown) << "button 1 makes the item shown there current";
}

TEST_F(FrameSelectExports, TheThresholdWindowNeedsAnImage) {
  dl_SetWindow();
  EXPECT_EQ(Errors(), std::vector<std::string>{"No images in memory"});
}

}  // namespace

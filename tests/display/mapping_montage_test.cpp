// The montage of a mapping set in both libraries: the tiling both share,
// and the difference images that only proclib draws.
#include <gtest/gtest.h>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/flavour.h"
#include "base/image_header.h"
#include "display/display_test_support.h"
#include "display/mapping_montage.h"

namespace {

class MappingMontage : public DisplayTest {
 protected:
  // Empties the list from its head and clears the current item before the base class takes the
  // display down, so the next test starts without data.
  void TearDown() override {
    while (ImageHeaderType* head = GetDataListHead()) EraseCurrentData(head);
    SetCurrentData(nullptr);
    DisplayTest::TearDown();
  }
};

TEST_F(MappingMontage, TilingAndTileSizes) {
  // 512 / 64 = 8 tiles fit across, so tile 11 sits in row 11 / 8 = 1 at column 11 % 8 = 3.
  const CITSMontageTiling t = MontageTiling(64, 16);
  EXPECT_EQ(t.across, 8);
  EXPECT_EQ(t.Column(11), 3);
  EXPECT_EQ(t.Row(11), 1);
  EXPECT_EQ(MontageTiling(128, 2).across, 2) << "fewer tiles than a row holds";
  EXPECT_EQ(MontageTileSize(0, 1, 256), 256);
  EXPECT_EQ(MontageTileSize(0, 4, 256), 256);
  // Size 0 lets the tile count decide: 16 tiles make 4 x 4 of 128, while 65 no longer fit in 8 x 8
  // of 64 and drop to 32. A given size, as in the last check, is used as it is.
  EXPECT_EQ(MontageTileSize(0, 16, 256), 128);
  EXPECT_EQ(MontageTileSize(0, 65, 256), 32);
  EXPECT_EQ(MontageTileSize(64, 2, 256), 64);
}

// Image 1 - image 0 in difference mode 1: proclib shows the raw difference,
// scanlib's older montage the plain image 1.
TEST_F(MappingMontage, DifferenceModesAreProclibs) {
  OpenWindow();
  ImageHeaderType* im = NewDataItem(nullptr);
  InitImageHeader(im, 64, 64);
  im->kind = kKindImage;
  ASSERT_TRUE(AllocImageData(im));
  CITSHeaderType* set = AllocateCITSDataSet(2, 64, 64);
  ASSERT_NE(set, nullptr);
  // Constant planes make the expected level exact: 40000 - 10000 = 30000 for the difference,
  // against the level of 10000 in the flavour without difference modes.
  for (int i = 0; i < 2; ++i) {
    CITSRecord(set, i)->DataSource = 4;
    CITSRecord(set, i)->Voltage = static_cast<f32>(i);
    u16* plane = GetCITSImagePtr(set, i, 0);
    for (int k = 0; k < 64 * 64; ++k) plane[k] = static_cast<u16>(i == 0 ? 10000 : 40000);
  }
  SetMappingSet(im, set);
  SetCurrentData(im);
  set->Display.Flags = 0;
  set->Display.Count = 1;
  set->Display.MontageMode = 2;
  set->Display.DifferenceMode = 1;
  DisplayCITSDataSet1(im, 0);
  const u8 expected =
      vorlan::flavour::kMontageDifferenceModes ? MontageLevel(30000) : MontageLevel(10000);
  EXPECT_EQ(Pixel(20, 20), expected);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

}  // namespace

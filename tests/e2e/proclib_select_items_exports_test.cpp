// proclib's item-dialog exports as the host calls them: the list of a group
// plot of stored spectra filled, rows selected in their colours and
// plotted; a common Z scale of stored scans applied to the selected images,
// which then save and open with their new scale; and the reference spectra
// of a stored image picked up as items of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_image_math.h"
#include "vorlan/proclib_select_items.h"
#include "vorlan/proclib_spectra.h"

namespace {

namespace fs = std::filesystem;

class ProclibSelectItemsExports : public ProclibExports {
 protected:
  ProclibSelectItemsExports() : ProclibExports("proclib-select-items-exports") {}
  void Add(wint_SelectItemCol& r, int row) {
    r.selectionIndex = row;
    EXPECT_EQ(CALL(dl_pb_SelectItemCol_Add, &r), 0);
  }
};

TEST_F(ProclibSelectItemsExports, GroupPlotAndZScaleLists) {
  Run([&] {
    auto r = std::make_unique<wint_SelectItemCol>();
    EXPECT_EQ(CALL(dl_GetSelectItemCol, r.get(), 1, 0), 1) << "no current item";

    ImageHeaderType* one = OpenSpectrum("one", Ramp(16, 0, 1), Ramp(16, 0, 1));
    OpenSpectrum("two", Ramp(16, 0, 1), Ramp(16, 0, 2));
    CALL(dl_SetCurrentImagePtr, one);
    CALL(dl_GroupSpecPlot);
    ASSERT_EQ(CALL(dl_GetSelectItemCol, r.get(), 1, 0), 0);
    ASSERT_EQ(r->count, 2u);
    EXPECT_EQ(std::string(r->text[0][0].c_str()), "1 S:(" + std::to_string(one->itemId) + ")");
    EXPECT_STREQ(r->text[1][1].c_str(), "two");
    EXPECT_STREQ(r->text[1][2].c_str(), "two.spc");
    EXPECT_EQ(r->addButton, 1u);
    Add(*r, 0);
    Add(*r, 1);
    EXPECT_EQ(r->paletteEntry[0], 7u);
    EXPECT_EQ(r->paletteEntry[1], 8u);
    r->selectionIndex = 1;
    EXPECT_EQ(CALL(dl_pb_SelectItemCol_Remove, r.get()), 0);
    EXPECT_EQ(r->selected[1], 0u);
    Add(*r, 1);
    EXPECT_EQ(CALL(dl_SetSelectItemCol, r.get()), 0);
    EXPECT_TRUE(Logged(">  dl_GroupSpecPlot"));
    EXPECT_EQ(Ys(one), Ramp(16, 0, 1)) << "plotting changes no item";
    ASSERT_EQ(CALL(dl_GetSelectItemCol, r.get(), 0, 1), 0);

    // Two scans of 100 nm and 50 nm height scaled to 200 nm.
    ImageHeaderType* tall = OpenImage("tall", 64, [](int, int) { return 40000; });
    ImageHeaderType* low = OpenImage("low", 64, [](int, int) { return 40000; });
    for (ImageHeaderType* im : {tall, low}) {
      im->source = 1;
      im->scanParamsValid = 1;
      im->dataAtRaw0 = 0.0f;
    }
    tall->dataAtRaw65535 = 100.0f;
    low->dataAtRaw65535 = 50.0f;
    CALL(dl_SetCurrentImagePtr, tall);
    CALL(dl_FixImageZScale);
    auto z = std::make_unique<wint_SelectItemCol>();
    ASSERT_EQ(CALL(dl_GetSelectItemCol, z.get(), 1, 0), 0);
    // Every topography is listed (the image under the spectra first).
    ASSERT_EQ(z->count, 3u);
    EXPECT_STREQ(z->text[1][1].c_str(), "tall");
    EXPECT_STREQ(z->text[2][1].c_str(), "low");
    Add(*z, 1);
    Add(*z, 2);
    EXPECT_EQ(z->colour[2], 0xFF0000u);
    z->selectionIndex = 2;
    EXPECT_EQ(CALL(dl_SetSelectItemCol, z.get()), 0);
    EXPECT_EQ(Current(), low) << "the pointed row is shown";
    Answers().QueueAnswer("200");
    ASSERT_EQ(CALL(dl_GetSelectItemCol, z.get(), 0, 1), 0);
    EXPECT_EQ(tall->pixelData[0], 20000);
    EXPECT_EQ(low->pixelData[0], 10000);
    EXPECT_FLOAT_EQ(low->dataAtRaw65535, 200.0f);
    EXPECT_TRUE(Logged("Set Z Scale of 'low' to 200.00"));
    CALL(dl_SetCurrentImagePtr, low);
    ImageHeaderType* saved = SaveAndReopen("low-scaled");
    EXPECT_FLOAT_EQ(saved->dataAtRaw65535, 200.0f);
    EXPECT_EQ(saved->pixelData[0], 10000);
  });
}

TEST_F(ProclibSelectItemsExports, ReferenceSpectraArePickedUp) {
  Run([&] {
    const fs::path seed =
        fs::path(VORLAN_EXAMPLES_DIR).parent_path() / "fuzz/corpus/image_file/sections.tif";
    fs::copy_file(seed, home_ / "refs.tif");
    ASSERT_EQ(CALL(dl_OpenSTMData, 1, P("refs.tif").c_str()), 0);
    ImageHeaderType* image = Current();
    ASSERT_NE(image->spsRefData, nullptr);
    CALL(dl_ShowSPSSpectrum);
    auto r = std::make_unique<wint_SelectItemCol>();
    ASSERT_EQ(CALL(dl_GetSelectItemCol, r.get(), 1, 0), 0);
    ASSERT_EQ(r->count, 2u);
    EXPECT_EQ(r->listKind, 1u);
    const int items = Items();
    r->selectionIndex = 1;
    EXPECT_EQ(CALL(dl_pb_SelectItemCol_Pickup, r.get()), 0);
    EXPECT_EQ(Items(), items + 1);
    EXPECT_EQ(Current(), image) << "not made current";
    EXPECT_EQ(CALL(dl_SetSelectItemCol, r.get()), 0);
    // Applied with one row selected: its copy is one more item.
    Add(*r, 0);
    ASSERT_EQ(CALL(dl_GetSelectItemCol, r.get(), 0, 1), 0);
    EXPECT_EQ(Items(), items + 2);
  });
}

}  // namespace

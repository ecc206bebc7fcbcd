// The 3-D view exports: the record of an image's 3-D window, the settings
// block kept in the image's header, one window per image, the texture
// image, and the announcement of an image saved in the 3-D view.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/image_file.h"
#include "image_ops_test_support.h"
#include "proc/interface/view3d_record.h"
#include "vorlan/proclib_view3d.h"

namespace {

template <typename T>
T At(const u8* block, std::size_t offset) {
  T v;
  std::memcpy(&v, block + offset, sizeof v);
  return v;
}

class View3D : public ImageOpsTest {
 protected:
  // A current topography of n x n points, 1000 x 500 nm, 65.535 nm high.
  ImageHeaderType* Topography(int n) {
    ImageHeaderType* im = Source(n, n, Random(n, n, 9));
    im->scanParamsValid = 1;
    im->source = 1;
    im->scanSizeX = 1000.0f;
    im->scanSizeY = 500.0f;
    im->dataAtRaw0 = 0.0f;
    im->dataAtRaw65535 = 65.535f;
    std::memset(im->view3D, 0, sizeof im->view3D);
    return im;
  }
  std::unique_ptr<C3DParam> record_ = std::make_unique<C3DParam>();
  C3DParam& rec() { return *record_; }
};

TEST_F(View3D, OpeningFillsTheRecordAndSetsTheDefaults) {
  ImageHeaderType* im = Topography(64);
  rec().textureItemId = -1;
  ASSERT_EQ(dl_Get3DParam(&rec(), 1, 0), 1);
  // The defaults of a block that was never set.
  EXPECT_EQ(At<i32>(im->view3D, 0), 32);
  EXPECT_EQ(At<f32>(im->view3D, 4), 30.0f);
  EXPECT_EQ(At<f32>(im->view3D, 24), 1.21f);
  EXPECT_EQ(im->view3D[60], 255);
  EXPECT_EQ(At<i32>(im->view3D, 108 + 16), 400);
  EXPECT_STREQ(reinterpret_cast<const char*>(im->view3D + 136), "MS Shell Dlg");
  EXPECT_EQ(At<u32>(im->view3D, 168), 0xFFFFFFu);
  EXPECT_EQ(At<f32>(im->view3D, 182), 0.75f);
  EXPECT_EQ(im->view3D[200], 1);

  EXPECT_EQ(rec().itemId, static_cast<i32>(im->itemId));
  EXPECT_EQ(rec().nx, 64);
  EXPECT_EQ(rec().xMax, 1000.0f);
  EXPECT_EQ(rec().yMax, 500.0f);
  EXPECT_FLOAT_EQ(rec().zMax, 65.535f);
  EXPECT_EQ(At<f32>(rec().settings, k3DAspectOffset), 0.5f);
  EXPECT_EQ(rec().heightData, im->pixelData);
  EXPECT_EQ(rec().textureColourMap, im->lut);
  EXPECT_STREQ(rec().title.c_str(), "scan 7");
  EXPECT_STREQ(rec().size.c_str(), "1000.0 x 500.0 x 65.5 nm");
  EXPECT_STREQ(rec().xLabel.c_str(), "[nm]");
  EXPECT_EQ(At<i16>(rec().settings, k3DWindowOpenOffset), 1);
  EXPECT_EQ(At<i16>(im->view3D, k3DWindowOpenOffset), 0) << "until the host stores the block";
}

TEST_F(View3D, OneWindowPerImageUntilClosed) {
  ImageHeaderType* im = Topography(32);
  rec().textureItemId = -1;
  ASSERT_EQ(dl_Get3DParam(&rec(), 1, 0), 1);
  // The host edits its view and stores it with the open flag.
  const f32 angle = 45.0f;
  std::memcpy(rec().settings + 4, &angle, sizeof angle);
  EXPECT_EQ(dl_Set3DParam(&rec()), 0);
  EXPECT_EQ(At<f32>(im->view3D, 4), 45.0f);

  auto second = std::make_unique<C3DParam>();
  EXPECT_EQ(dl_Get3DParam(second.get(), 1, 0), 0);
  EXPECT_EQ(Logged("ERROR : Only one 3D display window allowed per image"), 1u);

  // A refresh of the record's image makes it current again.
  Source(8, 8, Random(8, 8, 1));
  EXPECT_EQ(dl_Get3DParam(&rec(), 0, 0), 1);
  EXPECT_EQ(GetCurrentData(), im);
  // Closing clears the flag in the header; a new window may open.
  EXPECT_EQ(dl_Get3DParam(&rec(), 0, 1), 1);
  EXPECT_EQ(At<i16>(im->view3D, k3DWindowOpenOffset), 0);
  EXPECT_EQ(dl_Get3DParam(second.get(), 1, 0), 1);
}

TEST_F(View3D, RefusalsLeaveTheHeaderAlone) {
  ImageHeaderType* spectrum = Spectrum(nullptr);
  SetCurrentData(spectrum);
  EXPECT_EQ(dl_Get3DParam(&rec(), 1, 0), 0);
  EXPECT_EQ(Reports("dl_Get3DParam 1 "), 1u);
  rec().itemId = static_cast<i32>(spectrum->itemId);
  EXPECT_EQ(dl_Get3DParam(&rec(), 0, 0), 0);
  EXPECT_EQ(Reports("dl_Get3DParam 2 "), 1u);
  EXPECT_EQ(dl_Set3DParam(&rec()), 1);
  EXPECT_EQ(Reports("dl_Set3DParam ImId=" + std::to_string(spectrum->itemId)), 1u);
  EXPECT_EQ(dl_Set3DParam(nullptr), 1);
  EXPECT_EQ(Reports("dl_Set3DPAram p=null"), 1u);
  EXPECT_EQ(Populate3DParam(spectrum, &rec()), 0);
  EXPECT_EQ(Reports("Populate3DParam p3d="), 1u);
}

TEST_F(View3D, TheTextureIsAnImageOfTheSameSize) {
  ImageHeaderType* other = Topography(32);
  ImageHeaderType* same = Topography(64);
  ImageHeaderType* im = Topography(64);
  rec().textureItemId = static_cast<i32>(other->itemId);
  ASSERT_EQ(Populate3DParam(im, &rec()), 1);
  EXPECT_EQ(rec().textureData, im->pixelData) << "another size keeps the image's own";
  rec().textureItemId = static_cast<i32>(same->itemId);
  ASSERT_EQ(Populate3DParam(im, &rec()), 1);
  EXPECT_EQ(rec().textureData, same->pixelData);
  EXPECT_EQ(rec().textureColourMap, same->lut);

  // The host's choice among the images of the same size and source: the
  // second offered is `im` itself.
  HostAnswers().choices = {1, -1};
  HostString title;
  EXPECT_EQ(dl_3D_SelectImage(&rec(), &title), static_cast<i32>(im->itemId));
  EXPECT_EQ(rec().textureItemId, static_cast<i32>(im->itemId));
  EXPECT_EQ(title.c_str(), std::to_string(im->itemId) + ") scan 7");
  EXPECT_EQ(dl_3D_SelectImage(&rec(), &title), -1) << "cancelled";
  EXPECT_EQ(rec().textureItemId, -1);
}

// The host's announcement of a loaded image, with the title of its record.
std::string g_announced;
i32 Announce(void* view, i32 flag) {
  g_announced = std::to_string(flag) + " " + static_cast<C3DParam*>(view)->title.c_str();
  return 0;
}

TEST_F(View3D, AnImageSavedIn3DIsAnnouncedWhenLoaded) {
  namespace ap = vorlan::proc::ap;
  ApCallbackFunctionTableType table{};
  table.slot[ApSlot(ap::kAnnounceDataItem)] = reinterpret_cast<ApCallbackSlot>(&Announce);
  (void)ApCopyCallbackTable(&table);
  g_announced.clear();
  ImageHeaderType* im = Topography(16);
  // The writer keeps the 3-D view as the display mode of the file.
  const i16 shown = 1;
  std::memcpy(im->view3D + k3DWindowOpenOffset, &shown, sizeof shown);
  const std::string path = (home_ / "view3d.tif").string();
  ASSERT_EQ(saveTiffImage(im, path.c_str(), 0), 0);
  ASSERT_EQ(loadImage(path.c_str(), true, false, false), 0);
  EXPECT_EQ(g_announced, "1 scan 7");
}

}  // namespace

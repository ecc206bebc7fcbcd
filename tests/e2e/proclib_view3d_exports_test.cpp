// proclib's 3-D view exports as the host calls them: the record of a
// stored scan filled for a new window, a texture image picked, the host's
// view settings stored in the scan's header, kept through a save and a new
// open, and a second window on the same scan refused until the first
// closes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_view3d.h"

namespace {

class ProclibView3dExports : public ProclibExports {
 protected:
  ProclibView3dExports() : ProclibExports("proclib-view3d-exports") {}
};

TEST_F(ProclibView3dExports, RecordTextureAndSettingsThroughASave) {
  Run([&] {
    ImageHeaderType* texture = OpenImage("texture", 64, [](int x, int) { return x; });
    ImageHeaderType* scan = OpenImage("scan", 64, [](int x, int y) { return x * 100 + y; });
    auto view = std::make_unique<C3DParam>();
    view->textureItemId = -1;
    ASSERT_EQ(CALL(dl_Get3DParam, view.get(), 1, 0), 1);
    EXPECT_EQ(view->itemId, static_cast<std::int32_t>(scan->itemId));
    EXPECT_EQ(view->nx, 64);
    EXPECT_EQ(view->heightData, scan->pixelData);

    // The host picks the texture: the first image of the same size.
    Answers().QueueAnswer("0");
    HostString title;
    const int id = CALL(dl_3D_SelectImage, view.get(), &title);
    ASSERT_GE(id, 0);
    EXPECT_EQ(view->textureItemId, id);
    EXPECT_EQ(std::string(title.c_str()), std::to_string(texture->itemId) + ") texture");

    // The host's settings go into the header and are saved with it.
    view->settings[10] = 0x42;
    EXPECT_EQ(CALL(dl_Set3DParam, view.get()), 0);
    EXPECT_EQ(scan->view3D[10], 0x42);
    auto second = std::make_unique<C3DParam>();
    EXPECT_EQ(CALL(dl_Get3DParam, second.get(), 1, 0), 0) << "its window is open";
    ImageHeaderType* again = SaveAndReopen("viewed");
    EXPECT_EQ(again->view3D[10], 0x42);

    // Closing the first window lets a second open on the scan.
    ASSERT_EQ(CALL(dl_Get3DParam, view.get(), 0, 1), 1);
    CALL(dl_SetCurrentImagePtr, scan);
    EXPECT_EQ(CALL(dl_Get3DParam, second.get(), 1, 0), 1);
    auto bad = std::make_unique<C3DParam>();
    bad->itemId = -5;
    EXPECT_EQ(CALL(dl_Set3DParam, bad.get()), 1) << "no such image";
  });
}

}  // namespace

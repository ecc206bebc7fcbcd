// proclib's frame-store and display exports as the host calls them: a
// second window opened as a frame store, a stored scan shown, cleared,
// shown again in full, repainted through the display list with the text
// overlay of the display record, its threshold window moved by the host's
// slider, the window saved as a bitmap block and as an image file that
// opens again, the mesh report taken back, and the frame store closed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "e2e/proclib_exports_fixture.h"
#include "platform/device_context.h"
#include "proc/interface/ap_slots.h"
#include "vorlan/display_param.h"
#include "vorlan/proclib_display.h"
#include "vorlan/scroll_bars.h"

namespace {

namespace ap = vorlan::proc::ap;
using vorlan::host::DisplayWindow;
using vorlan::host::Flavour;

class ProclibDisplayExports : public ProclibExports {
 protected:
  ProclibDisplayExports() : ProclibExports("proclib-display-exports") {}
  static std::size_t Levels(const DisplayWindow& w) {
    return std::set<std::uint8_t>(w.Pixels().begin(), w.Pixels().end()).size();
  }
};

TEST_F(ProclibDisplayExports, FrameStoreShowsClearsRepaintsAndSaves) {
  Run([&] {
    // Window 2 as a second frame store, made current.
    DisplayWindow& two = Proc().EnsureWindow(2);
    two.Register(vorlan::host::WindowHandle(Flavour::kProc, 2));
    const VFSBufferPairType buffers{two.IndexBuffer(), nullptr};
    ASSERT_EQ(CALL(dl_VFS_open_vfs, &buffers, 2, two.Handle()), 0);
    CALL(dl_VFS_set_current_vfs, 2);
    Proc().SelectWindow(2);

    ImageHeaderType* scan = OpenImage(
        "gradient", 64, [](int x, int y) { return static_cast<std::uint16_t>(x * 1000 + y * 16); });
    CALL(dl_pb_DisplayImage);
    EXPECT_GT(Levels(two), 16u) << "the gradient is drawn";
    CALL(dl_ClearFrameStore);
    EXPECT_EQ(Levels(two), 1u);
    CALL(dl_DisplayData);
    EXPECT_GT(Levels(two), 16u);
    EXPECT_TRUE(Logged("Display time = "));
    CALL(dl_ClearFrameStore);
    CALL(dl_FullDisplay);
    EXPECT_GT(Levels(two), 16u);

    // The display record: the text overlay on, a bad overlay value kept
    // out; the title is then drawn by the display list on a repaint.
    wint_DisplayParamType d{};
    CALL(dl_GetDisplayParam, &d);
    d.textOverlay = 1;
    d.factor = 2.5f;
    CALL(dl_SetDisplayParam, &d);
    d.textOverlay = 7;
    CALL(dl_SetDisplayParam, &d);
    wint_DisplayParamType got{};
    CALL(dl_GetDisplayParam, &got);
    EXPECT_EQ(got.textOverlay, 1u);
    EXPECT_EQ(got.factor, 2.5f);
    CALL(dl_pb_DisplayImage);
    vorlan::platform::DeviceContext dc(512, 512);
    const VFSRectType rect{0, 0, 511, 511};
    CALL(dl_RedrawVFS, &rect, &dc, 2);
    const std::vector<std::uint8_t>& painted = dc.Surface();
    EXPECT_NE(std::count(painted.begin(), painted.end(), 0), static_cast<long>(painted.size()))
        << "the display list is replayed";
    const std::size_t boxes = Boxes().size();
    CALL(dl_RedrawVFS, &rect, &dc, 9);  // not open: reported
    EXPECT_TRUE(Logged("dl_RedrawVFS VFSno=9"));
    EXPECT_GE(Boxes().size(), boxes);

    // The threshold window's slider pair (id 201), in nm (the scan spans
    // 0 to 10 nm): a window of 4 to 6 nm fills the range, the rest at its
    // ends.
    CALL(dl_SetWindow);
    const auto pairs = Proc().GetJournal().Calls(ap::kCreateSliderPair);
    ASSERT_FALSE(pairs.empty());
    EXPECT_NE(pairs.back().find("201"), std::string::npos);
    const int items = Items();
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar2_Callback, 201, 0, 4.0f, 6.0f), 0);
    host_->Ui().QueueAnswer(vorlan::platform::kIdOk);  // the data fill the range
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar2_Callback, 201, 1, 4.0f, 6.0f), 0);
    ImageHeaderType* windowed = Current();
    ASSERT_NE(windowed, scan);
    EXPECT_EQ(Items(), items + 1);
    EXPECT_EQ(windowed->pixelData[0], 0) << "raw 0 lies below the window";
    EXPECT_EQ(windowed->pixelData[63], 65535) << "raw 63000 (9.6 nm) lies above it";
    CALL(dl_SetCurrentImagePtr, scan);
    EXPECT_EQ(CALL(dl_Horz_Scroll_Bar2_Callback, 999, 0, 1.0f, 2.0f), 1) << "an unknown id";

    // Kind 1 writes the host's bitmap block as it is; kind 2 saves the
    // current item as an image file; others are refused.
    std::vector<std::uint8_t> block(64, 7);
    const std::uint32_t length = 64;
    std::memcpy(block.data(), &length, 4);
    EXPECT_EQ(CALL(dl_SaveWindow, P("window.bmp").c_str(), block.data(), 8, 0, kSaveWindowBitmap),
              1);
    EXPECT_EQ(ReadFile(home_ / "window.bmp"), std::string(block.begin(), block.end()));
    EXPECT_EQ(CALL(dl_SaveWindow, P("view").c_str(), nullptr, 8, 0, kSaveWindowTiff), 0);
    EXPECT_EQ(
        CALL(dl_SaveWindow, P("other").c_str(), nullptr, 8, 0, static_cast<SaveWindowType>(3)), 1);
    EXPECT_EQ(CALL(dl_OpenSTMData, 1, P("view.tif").c_str()), 0);
    EXPECT_EQ(Pixels(Current()), Pixels(scan));

    // The host's mesh reports: the right angle and equal spacings asked.
    MeshInfoType mesh{};
    mesh.spacing1 = mesh.spacing2 = 32;
    CALL(dl_ApMeshInfo, &mesh, 0);
    mesh.rightAngle = 1;
    mesh.equalSpacing = 1;
    mesh.angle = 45;
    mesh.spacing1 = 40;
    mesh.spacing2 = 33;
    CALL(dl_ApMeshInfo, &mesh, 0);
    EXPECT_EQ(mesh.angle, 90.0);
    EXPECT_EQ(mesh.spacing1, 40.0);
    EXPECT_EQ(mesh.spacing2, 40.0);

    // Closed, frame store 2 is no longer drawn into.
    CALL(dl_VFS_close_vfs, 2);
    CALL(dl_VFS_set_current_vfs, 1);
    Proc().SelectWindow(1);
    two.Clear();
    CALL(dl_pb_DisplayImage);
    EXPECT_EQ(Levels(two), 1u);
    EXPECT_GT(Levels(*Proc().Window(1)), 16u);
  });
}

}  // namespace

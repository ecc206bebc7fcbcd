// scanlib's display exports through the loaded library, after a scan made a
// topography image on the simulated instrument: the data windows, the memory
// list with its thumbnail strip, the preview, the redisplay, the header text,
// the image's bitmap, the item's parameters, the mesh record and the live
// display parameters; then the picks on the shown image (zoom, drag of the
// offset, drift points).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/daq_board.h"
#include "scan/hardware/ap_slots.h"
#include "scan/interface/param_param_exports.h"
#include "support/started_scanlib_run.h"
#include "vorlan/pick_callbacks.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_display.h"
#include "vorlan/scanlib_live.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_settings.h"
#include "vorlan/scanlib_spectroscopy.h"

namespace {

namespace fs = std::filesystem;
namespace ol = vorlan::platform;
namespace ap = vorlan::scan::ap;

class ScanlibDisplayExports : public StartedScanlibTest {
 protected:
  ScanlibDisplayExports() : StartedScanlibTest("scanlib-display") {}

  // The scan menu opened and one small topography scan taken, the host's
  // tick forwarding the driver's messages.
  void ScanOneImage() {
    CALL(dl_SetDataDirectoryName, (home_ / "data").string().c_str());
    ol::SetDaqMessageSink([this](std::uint32_t, std::uint32_t m, std::uint32_t w, std::uint32_t l) {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back({m, w, l});
    });
    wint_SPMParamInitType opened{};
    ASSERT_EQ(CALL(dl_SPMParamInitialise, &opened), 0);
    CALL(dl_pb_SingleScan);
    const auto scanning = [&] {
      return StatusIs("Scan in progress.") || StatusIs("Scan finished.");
    };
    for (int i = 0; i < 100 && !scanning(); ++i) Tick();
    ASSERT_TRUE(scanning()) << host_->Scan().ScanStatusText();
    for (int i = 0; i < 3000 && scanning(); ++i) Tick();
    ASSERT_FALSE(scanning()) << host_->Scan().ScanStatusText();
    ol::SetDaqMessageSink(nullptr);
  }
  void Tick() {
    clock_->AdvanceMs(65);
    ol::DaqService();
    std::deque<std::array<std::uint32_t, 3>> taken;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      taken.swap(queue_);
    }
    for (const auto& m : taken)
      if (m[0] >= 1124 && m[0] <= 1135)
        CALL(dl_DTScanMessages, static_cast<std::int32_t>(m[0]), static_cast<std::int32_t>(m[1]),
             static_cast<std::int32_t>(m[2]));
    wint_MainScanFunctionType record{};
    CALL(dl_MainScanFunction1, &record);
  }
  bool StatusIs(const char* status) { return host_->Scan().ScanStatusText().rfind(status, 0) == 0; }
  std::size_t Calls(int slot) { return host_->Scan().GetJournal().Count(slot); }
  // Every call the library made into the host.
  std::size_t Drawn() { return host_->Scan().GetJournal().Records().size(); }
  // A press at (x, y) after a move there, as the host reports the pointer.
  std::int16_t Click(std::int16_t type, std::int16_t x, std::int16_t y, std::int16_t buttons) {
    CALL(dl_SelectPointInVFS_Callback, type, x, y, 0, 0);
    return CALL(dl_SelectPointInVFS_Callback, type, x, y, buttons, 0);
  }

  std::mutex mutex_;
  std::deque<std::array<std::uint32_t, 3>> queue_;
};

TEST_F(ScanlibDisplayExports, ScannedImageThroughTheDisplayExports) {
  RunStarted([&] {
    std::vector<std::uint8_t> pixels(512 * 512, 0);
    EXPECT_FALSE(CALL(dl_GetBitmapDataFromCurrentImage, pixels.data())) << "no image yet";

    // The four data windows of an acquisition code, titled by their signals.
    wint_SPMParamSourceType sources{};
    ASSERT_EQ(CALL(dl_GetSPMParamSource, &sources, nullptr), 0);
    const std::size_t opened = Calls(ap::kOpenDisplayWindow);
    CALL(dl_OpenMultiVFSWindow, sources, 9);
    EXPECT_EQ(Calls(ap::kOpenDisplayWindow), opened + 4);

    ScanOneImage();

    ASSERT_TRUE(CALL(dl_GetBitmapDataFromCurrentImage, pixels.data()));
    int lo = 255, hi = 0;
    for (std::uint8_t p : pixels) lo = std::min<int>(lo, p), hi = std::max<int>(hi, p);
    EXPECT_GE(lo, 35);
    EXPECT_LE(hi, 162);
    EXPECT_LT(lo, hi) << "the sample's relief";

    // The header as text beside the path given.
    EXPECT_EQ(CALL(dl_SaveDataHeader, (home_ / "head").string().c_str()), 0);
    ASSERT_TRUE(fs::exists(home_ / "head.HDR"));
    EXPECT_GT(fs::file_size(home_ / "head.HDR"), 100u);

    // The item's parameters: a title edited and read back.
    wint_ParamParamType param{};
    CALL(dl_GetParamParam, &param);
    EXPECT_EQ(param.kind, 1u) << "an image";
    std::strcpy(param.title, "Terraces");
    CALL(dl_SetParamParam, &param);
    wint_ParamParamType again{};
    CALL(dl_GetParamParam, &again);
    EXPECT_STREQ(again.title, "Terraces");

    // The memory list: the strip's frame store on the host's buffers.
    std::vector<std::uint8_t> strip8(512 * 128, 0), strip24(512 * 128 * 3, 0);
    std::uint8_t* buffers[2] = {strip8.data(), strip24.data()};
    CALL(dl_ImageBrowser_Status, ImageBroswerStatusType{1, buffers, 0, 9});
    const std::int32_t count = CALL(dl_pb_BuildMemDataList);
    ASSERT_GE(count, 1);
    CALL(dl_pb_DisplayMemDataList, 0);
    bool drawn = false;
    for (std::uint8_t b : strip8) drawn |= b != 0;
    EXPECT_TRUE(drawn) << "the thumbnail drawn into the strip";
    EXPECT_EQ(CALL(dl_FindFile_VFS, 10, 10, 0), 0) << "the first cell";
    EXPECT_EQ(CALL(dl_FindFile_VFS, 130, 10, 0), 1) << "the second cell";
    const std::size_t announced = Calls(ap::kAnnounceDataItem);
    CALL(dl_pb_SetCurrentDataFromMemDataList, 0, 0);
    EXPECT_GT(Calls(ap::kAnnounceDataItem), announced) << "the entry's item made current";
    const std::size_t lines = Drawn();
    CALL(dl_pb_ShowPreviewVFSWindow, 0, 0);
    EXPECT_GT(Drawn(), lines) << "shown in window 0";
    CALL(dl_pb_FreeMemDataList);

    const std::size_t redrawn = Drawn();
    CALL(dl_DisplayData);
    EXPECT_GT(Drawn(), redrawn);

    // The mesh record comes back square.
    MeshInfoType mesh{30.0, 80.0, 256, 256, 40.0, 20.0, 0, 0};
    CALL(dl_ApMeshInfo, &mesh, 0);
    EXPECT_DOUBLE_EQ(mesh.angle, 90.0);
    EXPECT_DOUBLE_EQ(mesh.spacingX, mesh.spacingY);

    // The live display parameters, brightness clamped.
    wint_SPMParamDisplayType live{};
    EXPECT_EQ(CALL(dl_GetSPMParamDisplay, &live), 0);
    live.brightness = 5000.0;
    live.tiltX = 2.5;
    EXPECT_EQ(CALL(dl_SetSPMParamDisplay, &live), 0);
    EXPECT_DOUBLE_EQ(live.brightness, 2047.0);
    wint_SPMParamDisplayType live_back{};
    EXPECT_EQ(CALL(dl_GetSPMParamDisplay, &live_back), 0);
    EXPECT_DOUBLE_EQ(live_back.brightness, 2047.0);
    EXPECT_NEAR(live_back.tiltX, 2.5, 0.1);
  });
}

TEST_F(ScanlibDisplayExports, PicksOnTheShownImage) {
  RunStarted([&] {
    ScanOneImage();
    auto& pick = host_->Scan().Pick();

    // A drift point picked on the scanned image.
    int serial = pick.serial;
    CALL(dl_pb_SetDriftPoint);
    ASSERT_GT(pick.serial, serial);
    EXPECT_NE(
        CALL(dl_SelectPointInVFS_Callback, static_cast<std::int16_t>(pick.type), 100, 100, 1, 0),
        0);
    wint_SPMParamAdvScanType adv{};
    ASSERT_EQ(CALL(dl_GetSPMParam_AdvScan, &adv), 0);
    EXPECT_EQ(adv.driftPointsState, 1);
    EXPECT_NE(adv.driftPoint[0][0], '\0');
    CALL(dl_pb_ClearDriftPoint);
    ASSERT_EQ(CALL(dl_GetSPMParam_AdvScan, &adv), 0);
    EXPECT_EQ(adv.driftPointsState, 2);
    EXPECT_EQ(adv.driftPoint[0][0], '\0');

    // Dragging the offset with the pointer.
    host_->Scan().OpenWindow(0, 512, 512, "scan");
    const double x0 = Controller().OffsetXNm();
    serial = pick.serial;
    CALL(dl_pb_Drag);
    ASSERT_GT(pick.serial, serial);
    const auto type = static_cast<std::int16_t>(pick.type);
    EXPECT_EQ(Click(type, 256, 256, 1), 0);
    EXPECT_EQ(CALL(dl_SelectPointInVFS_Callback, type, 156, 256, 1, 0), 0) << "held: dragging";
    EXPECT_NE(Click(type, 156, 256, 4), 0);
    EXPECT_GT(Controller().OffsetXNm(), x0 + 1.0) << "dragged to the right";

    // The rubber-band zoom: a quarter of the size.
    const double size = CALL(dl_GetScanSize);
    serial = pick.serial;
    EXPECT_EQ(CALL(dl_pb_Zoom), 0) << "the host's answer to the pick";
    ASSERT_GT(pick.serial, serial);
    const auto zoom = static_cast<std::int16_t>(pick.type);
    EXPECT_EQ(Click(zoom, 100, 300, 1), 0) << "the first corner";
    EXPECT_EQ(CALL(dl_SelectPointInVFS_Callback, zoom, 164, 300, 0, 0), 0);
    EXPECT_NE(Click(zoom, 228, 300, 1), 0) << "the second corner ends the pick";
    EXPECT_NEAR(CALL(dl_GetScanSize), size * 128.0 / 512.0, size * 0.01);
  });
}

}  // namespace

// scanlib's display records and image exports as the host calls them: the
// colour record with scanlib's overlay entries, the bitmap of the current
// image, the SPM display parameters, the distance-adjustment mesh with its
// window and overlay, and a macro's data windows.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/log_test_support.h"
#include "base/memory.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/display_reset.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/display_exports.h"
#include "scan/interface/measurement_windows.h"
#include "scan/interface/mesh_overlay.h"
#include "scan/lifecycle/macro_engine.h"
#include "vorlan/base_exports.h"
#include "vorlan/colour_records.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_display.h"

namespace {

namespace ap = vorlan::scan::ap;

struct HostRecord {
  std::vector<std::string> calls;
  std::map<int, std::string> rows;  // the mesh window's rows
  MeshInfoType drawn{};
  bool meshShown = false;
  std::vector<u16> opened;
};
HostRecord g_host;

class ScanDisplayParam : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    dl_InitLogFileName();
    g_host = HostRecord{};
    ResetDisplay();
    ResetBoard();
    InitialiseColourTables();
    ResetMeshOverlay();
    ResetDisplayParamExports();
    ApCallbackFunctionTableType t{};
    Set(
        t, ap::kOpenInfoWindow, +[](u16 rows, u16 columns, u16, u16, const char* title) -> u32 {
          g_host.calls.push_back("open " + std::string(title) + " " + std::to_string(rows) + "x" +
                                 std::to_string(columns));
          return 42;
        });
    Set(
        t, ap::kInfoWindowText, +[](u32 handle, u16 row, u16 column, const char* text) {
          if (handle == 42 && column == 2) g_host.rows[row] = text;
        });
    Set(
        t, ap::kCloseInfoWindow,
        +[](u32 handle) { g_host.calls.push_back("close " + std::to_string(handle)); });
    Set(
        t, ap::kMeshOverlay, +[](u16, u16 x0, u16 y0, u16 x1, u16 y1, u16 kind, const void* mesh) {
          g_host.calls.push_back("mesh " + std::to_string(x0) + " " + std::to_string(y0) + " " +
                                 std::to_string(x1) + " " + std::to_string(y1) + " " +
                                 std::to_string(kind));
          g_host.meshShown = mesh != nullptr;
          if (mesh) std::memcpy(&g_host.drawn, mesh, sizeof g_host.drawn);
        });
    Set(
        t, ap::kOpenDisplayWindow,
        +[](u16 w, i32, i32, const char*) { g_host.opened.push_back(w); });
    ApCopyCallbackTable(&t);
  }
  void TearDown() override {
    while (ImageHeaderType* head = GetDataListHead()) EraseCurrentData(head);
    SetCurrentData(nullptr);
    ResetMeshOverlay();
    ApCopyCallbackTable(nullptr);
    ResetDisplay();
    LogTest::TearDown();
  }
  template <typename Fn>
  static void Set(ApCallbackFunctionTableType& t, int offset, Fn fn) {
    t.slot[ApSlot(offset)] = reinterpret_cast<ApCallbackSlot>(fn);
  }
  static ImageHeaderType* Image(int nx, int ny, u16 value) {
    ImageHeaderType* item = NewDataItem(GetLastDataItem());
    InitImageHeader(item, nx, ny);
    item->kind = 1;
    EXPECT_TRUE(AllocImageData(item));
    for (int i = 0; i < nx * ny; ++i) item->pixelData[i] = value;
    SetCurrentData(item);
    return item;
  }
};

// scanlib turns the overlay choice into its own palette entry (choice 3 is
// entry 21) and entry 34 takes that entry's colour.
TEST_F(ScanDisplayParam, ColourRecordUsesScanlibsOverlayEntries) {
  ASSERT_EQ(SetOutputLUTEntry(4, 21, 200, 100, 50), 0);
  ColourTables[4].red[21] = 200, ColourTables[4].green[21] = 100, ColourTables[4].blue[21] = 50;
  const wint_ColourParamType record{4, 3, 0, 2, 2};
  dl_SetColourParam(&record);
  u16 r = 0, g = 0, b = 0;
  ASSERT_EQ(GetOutputLUTEntry(4, 34, &r, &g, &b), 0);
  EXPECT_EQ(r, 200);
  EXPECT_EQ(g, 100);
  EXPECT_EQ(b, 50);
  EXPECT_EQ(ColourTableNo, 4);
}

// The bitmap is the current image resampled to 512 x 512 in the grey
// entries 35 .. 162; without an image the host is told and gets false.
TEST_F(ScanDisplayParam, BitmapOfTheCurrentImage) {
  std::vector<std::uint8_t> bitmap(512 * 512, 0);
  EXPECT_FALSE(dl_GetBitmapDataFromCurrentImage(bitmap.data()));
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().text, "No ImageData");

  ImageHeaderType* item = Image(128, 128, 0xFF00);
  for (int x = 0; x < 128; ++x) item->pixelData[x] = 0;  // the item's first row
  const std::size_t items = [] {
    std::size_t n = 0;
    for (ImageHeaderType* i = GetDataListHead(); i; i = i->next) ++n;
    return n;
  }();
  ASSERT_TRUE(dl_GetBitmapDataFromCurrentImage(bitmap.data()));
  EXPECT_EQ(bitmap[0], 35 + item->lut[0] / 2) << "the item's first row comes first";
  EXPECT_EQ(bitmap[511 * 512 + 511], 35 + item->lut[0xFF] / 2);
  EXPECT_EQ(GetCurrentData(), item);
  std::size_t after = 0;
  for (ImageHeaderType* i = GetDataListHead(); i; i = i->next) ++after;
  EXPECT_EQ(after, items) << "the resampled copy is freed";
}

// The set clamps tilt and brightness, keeps the display word and captures
// the controller state; the get hands them back with the units of the
// second channel's source.
TEST_F(ScanDisplayParam, SpmDisplayParametersRoundTrip) {
  ADCChannels.Init();
  wint_SPMParamDisplayType r{};
  r.displayWord = 0x55;
  r.displayMode = 2;
  r.tiltX = 30.0;
  r.tiltY = -5.5;
  r.brightness = 5000.0;
  r.contrast = 1.0;
  EXPECT_EQ(dl_SetSPMParamDisplay(&r), 0);
  EXPECT_DOUBLE_EQ(r.brightness, 2047.0) << "clamped in the host's record";
  EXPECT_DOUBLE_EQ(stm_getTiltX(), 20.0);
  wint_SPMParamDisplayType back{};
  EXPECT_EQ(dl_GetSPMParamDisplay(&back), 0);
  EXPECT_EQ(back.displayWord, 0x55u);
  EXPECT_EQ(back.displayMode, 2);
  EXPECT_DOUBLE_EQ(back.tiltX, 20.0);
  EXPECT_DOUBLE_EQ(back.tiltY, -5.5);
  EXPECT_DOUBLE_EQ(back.brightness, 2047.0);
  EXPECT_DOUBLE_EQ(qvSTM.tiltY, -5.5);
  EXPECT_NE(std::string(back.units, strnlen(back.units, sizeof back.units)), "UNITS");
}

// A moved spacing takes the pair and the angle becomes a right angle; the
// distance adjustment's flag shows the mesh with its window and hides both.
TEST_F(ScanDisplayParam, MeshFollowsTheDistanceAdjustment) {
  MeshInfoType mesh{};
  mesh.orientation = 12.5;
  mesh.angle = 80.0;
  mesh.centreX = 100, mesh.centreY = 120;
  mesh.spacingX = mesh.spacingY = 32.0;
  dl_ApMeshInfo(&mesh, 0);
  mesh.spacingX = 40.0;
  dl_ApMeshInfo(&mesh, 0);
  EXPECT_DOUBLE_EQ(mesh.spacingX, 40.0);
  EXPECT_DOUBLE_EQ(mesh.spacingY, 40.0);
  EXPECT_DOUBLE_EQ(mesh.angle, 90.0);
  EXPECT_TRUE(g_host.rows.empty()) << "no window open: nothing shown";

  wint_DistAdjType adj{};
  adj.meshFlag = 1;
  ASSERT_EQ(dl_SetSPMCalDistAdjParam(&adj), 0);
  ASSERT_TRUE(g_host.meshShown);
  EXPECT_EQ(g_host.drawn.show, 1u);
  EXPECT_EQ(g_host.drawn.centreX, 100);
  EXPECT_EQ(g_host.rows[0], "Centre point (100, 120).  ");
  EXPECT_EQ(g_host.rows[1], "Spacing (40.0, 32.0).  ");
  EXPECT_EQ(g_host.rows[3], "Orientation 12.5        ");
  EXPECT_EQ(g_host.calls.front(), "open Mesh Parameters 5x30");
  EXPECT_EQ(g_host.calls.back(), "mesh 0 0 511 511 22");

  wint_DistAdjType back{};
  ASSERT_EQ(dl_GetSPMCalDistAdjParam(&back, 1), 0);
  EXPECT_FALSE(g_host.meshShown);
  EXPECT_EQ(g_host.calls.back(), "close 42");
}

// A macro's scan opens the data windows of its acquisition.
TEST_F(ScanDisplayParam, MacroScansOpenTheirDataWindows) {
  const MacroLinks saved = GetMacroLinks();
  InstallMeasurementWindowLinks();
  ASSERT_NE(GetMacroLinks().open_multi_vfs_window, nullptr);
  wint_SPMParamSourceType sources{};
  sources.source[0] = 1;
  GetMacroLinks().open_multi_vfs_window(&sources, 0);
  EXPECT_EQ(g_host.opened, (std::vector<u16>{0, 1, 2, 3}));
  SetMacroLinks(saved);
}

}  // namespace

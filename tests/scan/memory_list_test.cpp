// The memory data list, the thumbnail strip and the measurement windows as
// the host calls them: the list of the items in memory (newest first, an
// empty node at the end), the strip's cell states and point mapping, the
// data windows of an acquisition and the measurement window of a title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/log_test_support.h"
#include "base/memory.h"
#include "display/frame_store.h"
#include "scan/engine/mem_data_list.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/interface/measurement_windows.h"
#include "vorlan/base_exports.h"
#include "vorlan/scanlib_display.h"

namespace {

namespace ap = vorlan::scan::ap;

struct Opened {
  u16 window;
  i32 width, height;
  std::string title;
};
// The host callbacks are plain function pointers and cannot capture the fixture, so they record
// into globals. SetUp empties both, since they outlive a test.
std::vector<Opened> g_opened;
std::vector<u16> g_closed;

class MemoryList : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    dl_InitLogFileName();
    g_opened.clear();
    g_closed.clear();
    ApCallbackFunctionTableType t{};
    // The plus sign turns the lambda into a plain function pointer, which the cast to the slot
    // type needs. The cast drops the signature, so the parameters must match those the library
    // calls the slot with.
    t.slot[ApSlot(ap::kOpenDisplayWindow)] =
        reinterpret_cast<ApCallbackSlot>(+[](u16 w, i32 width, i32 height, const char* title) {
          g_opened.push_back({w, width, height, title});
        });
    t.slot[ApSlot(ap::kCloseDisplayWindow)] =
        reinterpret_cast<ApCallbackSlot>(+[](u16 w) { g_closed.push_back(w); });
    ApCopyCallbackTable(&t);
  }
  void TearDown() override {
    // The list goes first, because its nodes point at the items erased next. Erasing the head
    // brings up the next item until none is left, and then the current item, which is gone by now,
    // is set to null.
    FreeMemDataList();
    while (ImageHeaderType* head = GetDataListHead()) EraseCurrentData(head);
    SetCurrentData(nullptr);
    VFS_close_vfs(-1);
    ApCopyCallbackTable(nullptr);
    AcqMode = 4;
    LogTest::TearDown();
  }
  // Adds an 8 x 8 item behind the last one and makes it current, so the newest item stands at the
  // end of the data list. The id counter is static and goes on across tests, so no two items share
  // an id.
  ImageHeaderType* Item(u32 source) {
    ImageHeaderType* item = NewDataItem(GetLastDataItem());
    InitImageHeader(item, 8, 8);
    item->source = source;
    item->mode = 3;
    item->itemId = ++next_id_;
    EXPECT_TRUE(AllocImageData(item));
    SetCurrentData(item);
    return item;
  }
  // The thumbnail strip's frame store on buffers of the test's own.
  void OpenStrip() {
    // The buffer is a member because the strip's store draws into it after this function has
    // returned. The fill of 0xAB makes the clearing visible: byte 100 must change to 0.
    strip_.assign(512 * 128, 0xAB);
    std::uint8_t* pair[2] = {strip_.data(), nullptr};
    ImageBroswerStatusType status{1, pair, 0, 0};
    dl_ImageBrowser_Status(status);
    // The strip is found under window number -1, which TearDown closes again.
    ASSERT_NE(FindVFS(-1), nullptr);
    EXPECT_EQ(strip_[100], 0) << "the host's buffer is cleared";
  }
  std::vector<std::uint8_t> strip_;
  static inline u32 next_id_ = 100;
};

TEST_F(MemoryList, ListsItemsNewestFirstWithAnEmptyEnd) {
  // The result counts the items and leaves out the empty node that ends the list.
  EXPECT_EQ(dl_pb_BuildMemDataList(), 0) << "no items: only the empty node";
  EXPECT_EQ(GetMemDataListItem(0)->state, kMemNodeEmpty);
  ImageHeaderType* a = Item(1);
  Item(8);
  ImageHeaderType* c = Item(1);
  // Makes the oldest item current, to show that the order follows the age of the items and not the
  // current one.
  SetCurrentData(a);
  // With three items, nodes 0 to 2 hold c, the Force item and a, node 3 is the empty end, and
  // index 4 gives null.
  ASSERT_EQ(dl_pb_BuildMemDataList(), 3) << "built again without a free first";
  EXPECT_EQ(GetMemDataListItem(0)->item, c);
  EXPECT_EQ(GetMemDataListItem(2)->item, a);
  EXPECT_STREQ(GetMemDataListItem(1)->title, "Force");
  EXPECT_EQ(GetMemDataListItem(1)->kind, kMemNodeImage);
  EXPECT_EQ(GetMemDataListItem(3)->state, kMemNodeEmpty);
  EXPECT_EQ(GetMemDataListItem(4), nullptr);
  EXPECT_EQ(FindMemDataItemById(c->itemId), c);
  // The inner function refuses to build over an existing list and logs an error, whereas the
  // exported call above can be repeated without a free.
  EXPECT_EQ(BuildMemDataList(), -1);
  ASSERT_FALSE(Errors().empty());
  EXPECT_NE(Errors().back().find("BuildMemDataList"), std::string::npos);
}

TEST_F(MemoryList, StripShowsFourCellsAndMapsPointsFromTheFirstShown) {
  for (int i = 0; i < 6; ++i) Item(1);
  ASSERT_EQ(dl_pb_BuildMemDataList(), 6);
  OpenStrip();
  dl_pb_DisplayMemDataList(0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetMemDataListItem(i)->state, kMemNodeShown) << i;
  EXPECT_EQ(GetMemDataListItem(4)->state, kMemNodeListed);
  // Moving the first shown item to 2 must also set the nodes that left the strip back to listed,
  // or node 0 would still count as shown.
  dl_pb_DisplayMemDataList(2);
  EXPECT_EQ(GetMemDataListItem(0)->state, kMemNodeListed);
  EXPECT_EQ(GetMemDataListItem(2)->state, kMemNodeShown);
  // The four cells share a width of 512, so x = 130 falls in cell 1. The result is not held to the
  // list: 7 lies past the six items, whose indexes end at 5.
  EXPECT_EQ(dl_FindFile_VFS(130, 140, 1), 7) << "1 + 4 + the first shown 2";
  EXPECT_EQ(dl_FindFile_VFS(0, 0, 0), 2);
}

TEST_F(MemoryList, DataWindowsOfAnAcquisition) {
  wint_SPMParamSourceType sources{};
  sources.source[0] = 1;
  sources.source[1] = 16;
  sources.source[2] = 0x200000;
  sources.bandwidth[1] = 1;  // backward
  AcqMode = 9;
  OpenMultiVFSWindows(sources, 2, 256, 256);
  EXPECT_EQ(g_closed.front(), 4);
  EXPECT_EQ(g_closed.back(), 12);
  // Four windows are opened although the count is 2. Those past the count get no signal, even
  // where a source is set, as for the third one here.
  ASSERT_EQ(g_opened.size(), 4u);
  EXPECT_EQ(g_opened[0].title, "Topography(FW)");
  EXPECT_EQ(g_opened[1].title, "Force(BW)");
  EXPECT_EQ(g_opened[2].title, "No Signal");
  EXPECT_EQ(g_opened[2].width, 0) << "past the count: opened 0 x 0";

  g_opened.clear();
  // The same sources as before, but Force now comes first and loses its backward mark, although
  // bandwidth[1] is still 1.
  AcqMode = 24;  // the two MFM passes swap their windows and run forward
  OpenMultiVFSWindows(sources, 2, 256, 256);
  EXPECT_EQ(g_opened[0].title, "Force(FW)");
  EXPECT_EQ(g_opened[1].title, "Topography(FW)");
}

// The title picks the window, and an unknown title gets 5, the same as the pre-scan.
TEST_F(MemoryList, MeasurementWindowByTitle) {
  const struct {
    const char* title;
    u16 window;
  } cases[] = {{"Pre-scan", 5},
               {"Phase Sweep", 8},
               {"DPAT Measurement (Signal 2)", 7},
               {"Something else", 5}};
  for (const auto& c : cases) {
    g_opened.clear();
    OpenMeasurementWindow(300, 200, c.title);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].window, c.window) << c.title;
  }
  g_opened.clear();
  // With an empty title the spectroscopy mode decides instead: mode 12 gives window 4 and the
  // title "I-V".
  sts_param.SPSAcqMode = 12;
  OpenMeasurementWindow(512, 400, "");
  EXPECT_EQ(g_opened[0].window, 4);
  EXPECT_EQ(g_opened[0].title, "I-V");
  u32 w = 0, h = 0;
  // The plot size is that of the window just opened, 512 x 400, not the 300 x 200 of the cases
  // above.
  MeasurementPlotSize(&w, &h);
  EXPECT_EQ(w, 512u);
  EXPECT_EQ(h, 400u);
}

TEST_F(MemoryList, SaveDataHeaderAddsTheExtensionOnlyToTheName) {
  Item(1);
  // The dot in the folder name is the point of the test. A search for a dot through the whole path
  // would take "header" for a name with an extension and leave out ".HDR".
  const std::string folder = (home_ / "a.b").string();
  std::filesystem::create_directories(folder);
  EXPECT_EQ(dl_SaveDataHeader((folder + "/header").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(folder + "/header.HDR"));
  EXPECT_EQ(dl_SaveDataHeader((home_ / "named.txt").string().c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(home_ / "named.txt"));
}

}  // namespace

// Frame stores, display-state switching and contents maps.
#include <memory>

#include "base/data_items.h"
#include "base/flavour.h"
#include "base/image_header.h"
#include "display/frame_memory.h"
#include "display_test_support.h"

namespace {

// These tests follow a frame store from opening through switching to closing, and check which data
// item its contents map names at a point. Opening fills in a store's record; VFS_set_current_vfs
// then loads its buffers, display state and map into shared globals such as DisplayState and
// FSContents, so a test makes a store current before it changes them. Items made by MakeItem carry
// distinct times, offsets and sizes that can be recognised in the map cells. The maps hold plain
// pointers, so the items have to outlive their use there.
std::unique_ptr<ImageHeaderType> MakeItem(int nx, int ny, u32 kind) {
  auto item = std::make_unique<ImageHeaderType>();
  InitImageHeader(item.get(), nx, ny);
  item->kind = kind;
  item->acqStart = 1111;
  item->acqEnd = 2222;
  item->offsetX = 1.5f;
  item->offsetY = -2.5f;
  item->scanSizeX = 100.0f;
  item->scanSizeY = 50.0f;
  return item;
}

class FrameStores : public DisplayTest {};

TEST_F(FrameStores, OpeningANumberTwiceIsRefusedAndKeepsTheFirst) {
  vorlan::platform::SurfaceWindow window(512, 512);
  ASSERT_EQ(Open(3, &window), 0);
  VFSType* first = FindVFS(3);
  std::vector<u8> other(512 * 512, 7);
  // The number is checked before the buffers are touched, so the 7s put into the second buffer
  // survive the refusal.
  EXPECT_EQ(Open(3, &window, other.data()), 1);
  EXPECT_EQ(FindVFS(3), first);
  EXPECT_EQ(first->indexBuffer, index_.data());
  EXPECT_EQ(other[0], 7) << "the refused buffer is not cleared";
  EXPECT_EQ(Errors(), std::vector<std::string>{"Program error - VFS_open_vfs 3"});
  // The first frame store opened is current, its buffers loaded only when
  // it is made current.
  EXPECT_EQ(CurrentVFS(), first);
  EXPECT_EQ(CurrentIndexBuffer(), nullptr);
  VFS_set_current_vfs(3);
  EXPECT_EQ(CurrentIndexBuffer(), index_.data());
}

TEST_F(FrameStores, OpeningClearsTheBuffersAndStartsWithTheOpeningState) {
  index_.assign(index_.size(), 9);
  vorlan::platform::SurfaceWindow window(600, 512);
  ASSERT_EQ(Open(1, &window), 0);
  EXPECT_EQ(std::count(index_.begin(), index_.end(), 0), 512 * 512);
  const DisplayStateType& s = FindVFS(1)->displayState;
  EXPECT_EQ(s.fixedDisplaySize, vorlan::flavour::kFixedDisplaySize);
  EXPECT_EQ(s.displayedWidth, 256);
  EXPECT_EQ(s.displayedHeight, 256);
  EXPECT_EQ(s.annotationStyle, 1u);
  EXPECT_EQ(FindVFS(1)->displayList->WindowWidth(), 600);
  // With true colour off, as the base fixture leaves it, a store may be opened without an RGB
  // buffer.
  EXPECT_EQ(Open(2, &window, index_.data(), nullptr), 0);
}

TEST_F(FrameStores, TrueColourWithoutAHostRgbBufferGetsOneOfItsOwn) {
  SetTrueColourFlag(true);
  vorlan::platform::SurfaceWindow window(512, 512);
  // Exactly one frame of index bytes: nothing may be written past it.
  std::vector<u8> index(512 * 512, 5);
  ASSERT_EQ(Open(4, &window, index.data(), nullptr), 0);
  // Passing the index buffer as the RGB buffer counts as giving none. Three bytes per pixel would
  // need 786,432 bytes where the index buffer has 262,144.
  ASSERT_EQ(Open(5, &window, index.data(), index.data()), 0);
  for (i16 n : {4, 5}) {
    VFSType* record = FindVFS(n);
    ASSERT_NE(record->rgbBuffer, nullptr);
    EXPECT_NE(record->rgbBuffer, index.data());
    EXPECT_EQ(record->ownRgb.size(), 512u * 512 * 3);
  }
  VFS_set_current_vfs(4);
  BeginFrameDrawing();
  FrameFillLine(40, 512, 0, 0);
  EndFrameDrawing();
  EXPECT_EQ(index[511 * 512], 40);
  EXPECT_EQ(CurrentRgbBuffer(), FindVFS(4)->rgbBuffer);
}

TEST_F(FrameStores, ClosingHandsOverToTheSuccessorThenThePredecessor) {
  vorlan::platform::SurfaceWindow window(512, 512);
  auto a = MakeItem(64, 64, 1), b = MakeItem(64, 64, 1), c = MakeItem(64, 64, 1);
  std::vector<u8> i2(512 * 512), i3(512 * 512);
  ASSERT_EQ(Open(1, &window), 0);
  ASSERT_EQ(Open(2, &window, i2.data()), 0);
  ASSERT_EQ(Open(3, &window, i3.data()), 0);
  // SetFSContentsAll fills the current store's map, so each store is made current before its item
  // is set. The order ends on store 1, the first to be closed.
  VFS_set_current_vfs(3);
  SetFSContentsAll(c.get());
  VFS_set_current_vfs(2);
  SetFSContentsAll(b.get());
  VFS_set_current_vfs(1);
  SetFSContentsAll(a.get());

  VFS_close_vfs(1);  // successor 2 becomes current with its own map
  EXPECT_EQ(CurrentVFS(), FindVFS(2));
  EXPECT_EQ(CurrentIndexBuffer(), i2.data());
  EXPECT_EQ(GetFSContentsCoords(0, 0), b.get());
  EXPECT_EQ(FindVFS(1), nullptr);

  VFS_set_current_vfs(3);
  VFS_close_vfs(3);  // the last: its predecessor 2
  EXPECT_EQ(CurrentVFS(), FindVFS(2));
  EXPECT_EQ(GetFSContentsCoords(100, 100), b.get());

  VFS_close_vfs(2);  // the only one
  EXPECT_EQ(CurrentVFS(), nullptr);
  EXPECT_EQ(CurrentIndexBuffer(), nullptr);
  // Closing a number that is no longer open is reported and changes nothing.
  VFS_close_vfs(2);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Program error - VFS_close_vfs 2"});
}

TEST_F(FrameStores, SwitchingSavesAndLoadsTheDisplayStateAndClearsImageShown) {
  vorlan::platform::SurfaceWindow window(512, 512);
  ASSERT_EQ(Open(1, &window), 0);
  ASSERT_EQ(Open(2, &window), 0);
  VFS_set_current_vfs(1);
  DisplayState.originX = 77;
  DisplayState.imageShown = 1;
  DisplayState.renderModeSetting = 3;
  // The switch saves the live state to store 1's record and loads store 2's. On the way back 77
  // and render mode 3 return, but imageShown does not, although it was 1 when store 1 was left.
  VFS_set_current_vfs(2);
  EXPECT_EQ(DisplayState.originX, 0);
  DisplayState.originX = 5;
  VFS_set_current_vfs(1);
  EXPECT_EQ(DisplayState.originX, 77);
  EXPECT_EQ(DisplayState.renderModeSetting, 3u);
  EXPECT_EQ(DisplayState.imageShown, 0);
  // The 5 was written to DisplayState and reached store 2's record when store 1 became current
  // again.
  EXPECT_EQ(FindVFS(2)->displayState.originX, 5);
  VFS_set_current_vfs(9);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Program error - VFS_set_current_vfs 9"});
  EXPECT_EQ(CurrentVFS(), FindVFS(1));
}

TEST_F(FrameStores, ContentsCellsFollowTheSteppingFromTheAreaCorner) {
  vorlan::platform::SurfaceWindow window(512, 512);
  ASSERT_EQ(Open(1, &window), 0);
  VFS_set_current_vfs(1);
  auto item = MakeItem(90, 16, 1);
  DisplayState.areaLeft = 10, DisplayState.areaTop = 0;
  DisplayState.areaRight = 100, DisplayState.areaBottom = 16;
  // Cells are 64 x 16 points, but the steps start at the area's corner and not at a cell edge.
  // From x = 10 they reach 10 and 74, and 138 is past the right edge at 100. In y the bottom edge,
  // 16, is not itself a step, so row 1 stays empty.
  SetFSContents(item.get(), 1);
  // x steps 10 and 74: cells (0, 0) and (1, 0); y steps 0 only.
  EXPECT_EQ(FSContents[0][0].item, item.get());
  EXPECT_EQ(FSContents[1][0].item, item.get());
  EXPECT_EQ(FSContents[2][0].item, nullptr);
  EXPECT_EQ(FSContents[0][1].item, nullptr);
  const FSContentsParamType& cell = FSContents[1][0];
  // Each marked cell holds the whole area, not its own share of it: cell 1 begins at x = 64 but
  // its left is 10.
  EXPECT_EQ(cell.left, 10);
  EXPECT_EQ(cell.right, 100);
  EXPECT_EQ(cell.bottom, 16);
  EXPECT_EQ(cell.kind, 1u);
  EXPECT_EQ(cell.timeCreated, 1111u);
  EXPECT_EQ(cell.timeSaved, 2222u);
  EXPECT_EQ(cell.pointsX, 90);
  EXPECT_EQ(cell.pointsY, 16);
  EXPECT_EQ(cell.offsetY, -2.5f);
  EXPECT_EQ(cell.sizeX, 100.0f);
  // Without keeping the area, the cells name the item with an empty area.
  SetFSContents(item.get(), 0);
  EXPECT_EQ(FSContents[0][0].right, 0);
  EXPECT_EQ(FSContents[0][0].item, item.get());
}

TEST_F(FrameStores, ClearingEveryCellAndLookingUpAtTheEdges) {
  vorlan::platform::SurfaceWindow window(512, 512);
  ASSERT_EQ(Open(1, &window), 0);
  VFS_set_current_vfs(1);
  auto item = MakeItem(512, 512, 1);
  SetFSContentsAll(item.get());
  // Setting null does not zero the cells: they get the cleared kind and an area covering the whole
  // frame.
  SetFSContentsAll(nullptr);
  for (auto& column : FSContents)
    for (const FSContentsParamType& cell : column) {
      EXPECT_EQ(cell.item, nullptr);
      EXPECT_EQ(cell.kind, kContentsClearedKind);
      EXPECT_EQ(cell.right, 511);
      EXPECT_EQ(cell.bottom, 511);
      EXPECT_EQ(cell.timeCreated, 0u);
    }
  SetFSContentsAll(item.get());
  int left = -1, bottom = -1;
  // Edges the caller does not want may be passed as null.
  EXPECT_EQ(GetFSContentsCoordsArea(511, 511, &left, nullptr, nullptr, &bottom), item.get());
  // 511 / 64 is 7 and 511 / 16 is 31, the last column and row. One point further is reported and
  // answered with null.
  EXPECT_EQ(GetFSContentsParamPtrCoords(511, 511), &FSContents[7][31]);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(bottom, 511);
  EXPECT_EQ(GetFSContentsCoords(512, 0), nullptr);
  EXPECT_EQ(GetFSContentsParamPtrCoords(0, -1), nullptr);
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"Program error - GetFSContentsCoords (512 0)",
                                      "Program error - GetFSContentsParamPtrCoords (0 -1)"}));
  EXPECT_EQ(GetFSContentsMap(1), FSContents);
  EXPECT_EQ(GetFSContentsMap(2), nullptr);
}

TEST_F(FrameStores, RemovingAnItemForgetsItInEveryMapButKeepsTheCells) {
  vorlan::platform::SurfaceWindow window(512, 512);
  ASSERT_EQ(Open(1, &window), 0);
  ASSERT_EQ(Open(2, &window), 0);
  auto item = MakeItem(512, 512, 1), other = MakeItem(512, 512, 1);
  VFS_set_current_vfs(1);
  SetFSContentsAll(item.get());
  VFS_set_current_vfs(2);
  SetFSContentsAll(item.get());
  // One cell names another item, to show that removal goes by pointer and does not empty the map.
  FSContents[3][3].item = other.get();
  // Store 1 is not current, yet its map is searched too. Only the item pointer is dropped; the
  // saved time and the area stay readable in the cell.
  RemoveFSContents(item.get());
  RemoveFSContents(nullptr);
  for (i16 n : {1, 2}) {
    auto map = GetFSContentsMap(n);
    for (int c = 0; c < kContentsColumns; ++c)
      for (int r = 0; r < kContentsRows; ++r) {
        EXPECT_NE(map[c][r].item, item.get());
        EXPECT_EQ(map[c][r].timeSaved, 2222u);
        EXPECT_EQ(map[c][r].right, 511);
      }
  }
  EXPECT_EQ(GetFSContentsCoords(3 * 64, 3 * 16), other.get());
}

TEST_F(FrameStores, FreeingADataItemForgetsItInTheContentsMaps) {
  vorlan::platform::SurfaceWindow window(512, 512);
  ASSERT_EQ(Open(1, &window), 0);
  VFS_set_current_vfs(1);
  ImageHeaderType* item = NewDataItem(nullptr);
  ASSERT_NE(item, nullptr);
  SetFSContentsAll(item);
  EXPECT_EQ(GetFSContentsCoords(10, 10), item);
  // Erasing the item also takes it out of the map, so the lookup afterwards gives null and not a
  // pointer to a freed header.
  EraseCurrentData(item);
  EXPECT_EQ(GetFSContentsCoords(10, 10), nullptr);
}

TEST_F(FrameStores, OnlyTheOutermostEndOfFrameDrawingRefreshes) {
  vorlan::platform::SurfaceWindow window(512, 512);
  ASSERT_EQ(Open(1, &window), 0);
  VFS_set_current_vfs(1);
  EXPECT_EQ(BeginFrameDrawing(), 1);
  EXPECT_EQ(BeginFrameDrawing(), 2);
  // Clearing must leave the count as it found it, here 2, or the ends below would no longer match
  // their begins.
  ClearFrameStore();
  EXPECT_EQ(FrameDrawingCount.Value(), 2);
  EXPECT_EQ(EndFrameDrawing(), 1);
  // One level is still open at this point, so the host must not have been asked for an update yet.
  for (const std::string& call : Host().calls) EXPECT_EQ(call.find("update"), std::string::npos);
  EXPECT_EQ(EndFrameDrawing(), 0);
  // An end without a begin is reported, and the count stays at 0 instead of going negative.
  EXPECT_EQ(EndFrameDrawing(), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Program error - EndFrameDrawing 0"});
}

}  // namespace

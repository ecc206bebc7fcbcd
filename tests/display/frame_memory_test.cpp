// The memory fast path of the pixel wrappers, and the replay of a frame
// store into a picture a person can look at.
#include <filesystem>

#include "base/flavour.h"
#include "display/frame_memory.h"
#include "display_test_support.h"

namespace {

// Pixel writes take one of two paths: into the current frame store's buffers while frame drawing
// is on and the buffers are loaded, otherwise to the host's callbacks. The fixture turns true
// colour on before it opens frame store 1, so each pixel has an index byte and three colour bytes
// taken from a known palette. Tests bracket their writes with BeginFrameDrawing and
// EndFrameDrawing, then look at the buffers and at the host's record of calls.
class FrameMemory : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    SetTrueColourFlag(true);
    ASSERT_EQ(Open(1, &window_), 0);
    VFS_set_current_vfs(1);
    u16 red[256] = {}, green[256] = {}, blue[256] = {};
    // Each index gives a different red and green, so a colour shows which index it came from. Blue
    // 0x1FF reaches the buffer as 0xFF: only the low byte is kept.
    for (int i = 0; i < 256; ++i) red[i] = u16(i), green[i] = u16(255 - i), blue[i] = 0x1FF;
    FrameSetPalette(red, green, blue);
    Host().calls.clear();
  }
  // Rows are stored bottom-up, so y = 0 is row 511 of the buffer. The three bytes are blue, green,
  // red.
  const u8* Rgb(int x, int y) const { return &rgb_[3 * (std::size_t(511 - y) * 512 + x)]; }

  vorlan::platform::SurfaceWindow window_{512, 512};
};

TEST_F(FrameMemory, WithoutFrameDrawingOrABufferThePixelsGoToTheHost) {
  FramePutPixel(5, 0, 1, 2);
  BeginFrameDrawing();
  VFS_close_vfs(1);
  vorlan::platform::SurfaceWindow other(512, 512);
  std::vector<u8> index(512 * 512);
  // Drawing is on here, but the store became current by being opened, which does not load its
  // buffers, so the fill still goes to the host.
  ASSERT_EQ(Open(2, &other, index.data(), nullptr), 0);  // current, buffers not yet loaded
  FrameFillLine(6, 10, 0, 0);
  EndFrameDrawing();
  EXPECT_EQ(Host().calls, (std::vector<std::string>{"pixel 5 0 1 2", "fill 6 10 0 0"}));
  EXPECT_EQ(index[511 * 512], 0);
}

TEST_F(FrameMemory, RowsAreStoredBottomUpAndMirroredThroughThePaletteBytes) {
  BeginFrameDrawing();
  const u8 row[3] = {10, 20, 30};
  FramePutLine(row, 3, 4, 0);
  FrameFillLine(200, 2, 0, 511);
  FramePutPixel(100, 0, 511, 511);
  EndFrameDrawing();
  EXPECT_EQ(index_[511 * 512 + 4], 10);
  EXPECT_EQ(index_[511 * 512 + 6], 30);
  EXPECT_EQ(index_[0], 200);
  EXPECT_EQ(index_[511], 100);
  const u8* p = Rgb(5, 0);
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{0xFF, 235, 20}));
  EXPECT_EQ(Host().calls, std::vector<std::string>{});
}

TEST_F(FrameMemory, BlendAddsAThirdOfTheColourAndSaturates) {
  BeginFrameDrawing();
  FramePutPixel(90, 0, 7, 7);  // blue 255, green 165, red 90
  // A third of each byte is added: 165 + 55 = 220 and 90 + 30 = 120, while blue would pass 255 and
  // is held there.
  FramePutPixel(90, 1, 7, 7);
  PutPixelRGB(0x00204060, 0, 8, 8);
  // PutPixelRGB blends in either flavour. Thirds are rounded down: 0x20 is 32 and adds 10, 0x40 is
  // 64 and adds 21.
  PutPixelRGB(0x00204060, 1, 8, 8);
  EndFrameDrawing();
  const u8* p = Rgb(7, 7);
  if constexpr (vorlan::flavour::kFramePixelsBlend)
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{255, 165 + 55, 90 + 30}));
  else  // the second pixel replaces the first
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{255, 165, 90}));
  EXPECT_EQ(Pixel(8, 8), 0x60);
  const u8* q = Rgb(8, 8);
  EXPECT_EQ((std::vector<int>{q[0], q[1], q[2]}),
            (std::vector<int>{0x20 + 10, 0x40 + 21, 0x60 + 32}));
  PutPixelRGB(0xFF, 0, 9, 9);  // only while drawing in memory
  EXPECT_EQ(Pixel(9, 9), 0);
}

TEST_F(FrameMemory, EveryWriteIsClippedToTheFrame) {
  BeginFrameDrawing();
  std::vector<u8> row(600, 77);
  FramePutLine(row.data(), 600, -50, 3);
  FrameFillLine(66, 1000, 500, 4);
  FrameFillLine(66, 10, 0, 512);
  FrameFillLine(66, 10, 0, -1);
  FramePutPixel(66, 0, 512, 0);
  FramePutPixel(66, 0, -1, 0);
  PutPixelRGB(1, 0, 0, -5);
  EndFrameDrawing();
  // A line starting left of the frame is cut at its edge where coordinates
  // are signed; as an unsigned word it starts far to the right.
  const bool signedWords = !vorlan::flavour::kFrameWordsUnsigned;
  EXPECT_EQ(Pixel(0, 3), signedWords ? 77 : 0);
  EXPECT_EQ(Pixel(511, 3), signedWords ? 77 : 0);
  EXPECT_EQ(Pixel(499, 4), 0);
  EXPECT_EQ(Pixel(511, 4), 66);
  EXPECT_EQ(
      std::count(index_.begin(), index_.end(), 77) + std::count(index_.begin(), index_.end(), 66),
      (signedWords ? 512 : 0) + 12);
  EXPECT_TRUE(Host().calls.empty());
}

TEST_F(FrameMemory, PixelsAreReadFromTheIndexBufferWhateverTheCounter) {
  index_[std::size_t(511 - 20) * 512 + 10] = 123;
  u16 value = 9;
  ap_GetPixel(&value, 10, 20);
  EXPECT_EQ(value, 123);
  value = 9;
  // A read outside the frame, or with no frame store open, leaves the caller's variable as it was,
  // so the caller must set it first.
  ap_GetPixel(&value, 512, 20);
  EXPECT_EQ(value, 9);
  VFS_close_vfs(1);
  ap_GetPixel(&value, 10, 20);
  EXPECT_EQ(value, 9);
}

TEST_F(FrameMemory, ARefreshReplaysTheDisplayListOnlyWhenTheCounterIsZero) {
  CVfs& list = *CurrentVFS()->displayList;
  BeginFrameDrawing();
  list.DrawLine(10, 10, 50, 10, 0xFF, 1);
  // The host hears of the refresh in both states; only the replay of the list depends on the
  // count.
  FrameUpdateRect(0, 0, 100, 100);
  EXPECT_TRUE(window_.Surface().Journal().empty());
  EndFrameDrawing();
  FrameUpdateRect(0, 0, 100, 100);
  EXPECT_EQ(Host().calls, (std::vector<std::string>{"update 0 0 100 100", "update 0 0 100 100"}));
  EXPECT_EQ(window_.Surface().JournalText(),
            std::vector<std::string>{"line 10 10 50 10 c=0000ff w=1"});
  EXPECT_FALSE(CurrentFrameIsBrowser());
}

// What the stand-in host does on a repaint: the frame store's pixels through
// the palette, then the display list replayed over them, at the window's size.
TEST_F(FrameMemory, AFrameStoreReplaysIntoAPicture) {
  BeginFrameDrawing();
  for (int y = 0; y < 512; ++y) {
    std::vector<u8> row(512);
    for (int x = 0; x < 512; ++x) row[x] = u8(35 + ((x + y) / 4) % 128);
    FramePutLine(row.data(), 512, 0, y);
  }
  EndFrameDrawing();
  // From here on the count is zero, so the primitives are drawn at once as well as recorded for
  // the replay.
  SetPixelColour(4);
  MoveToPoint(20, 20);
  LineToDouble(490, 20, 2);
  DrawRectangle(2, 40, 40, 200, 120);
  DrawMarker(300, 300, 0x00FFFF, 3);
  const u8 align[3] = {0, 0, 2};
  CurrentVFS()->displayList->DrawText(40, 480, DisplayFonts[5], nullptr, "Scan 12.5 nm", align,
                                      0xFFFFFF, 0);

  vorlan::platform::DeviceContext picture(1024, 1024);
  std::vector<u8> bitmap(1024 * 1024 * 3);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      u16 v = 0;
      ap_GetPixel(&v, i16(x / 2), i16(y / 2));
      const u32 c = ColourTableRgb(v);
      u8* p = &bitmap[3 * (std::size_t(y) * 1024 + x)];
      p[0] = u8(c), p[1] = u8(c >> 8), p[2] = u8(c >> 16);
    }
  ASSERT_TRUE(picture.LoadSurface(bitmap));
  // A bitmap that does not match the picture's size is refused.
  EXPECT_FALSE(picture.LoadSurface(std::vector<u8>(12)));
  CurrentVFS()->displayList->RedrawVFS({0, 0, 1023, 1023}, {0, 0, 1023, 1023}, &picture);
  const auto journal = picture.JournalText();
  ASSERT_EQ(journal.size(), 7u);
  EXPECT_EQ(journal[0], vorlan::flavour::kLinesKeepPenWidth ? "line 40 40 980 40 c=0000ff w=4"
                                                            : "line 40 40 980 40 c=0000ff w=1");
  // Ten characters cut the number short: y = 480 doubles to 960, of which only 96 is compared.
  EXPECT_EQ(journal.back().substr(0, 10), "text 80 96");
  const std::filesystem::path png = home_ / "frame.png";
  std::filesystem::create_directories(home_);
  ASSERT_TRUE(picture.SavePng(png.string()));
  // The bound is the size of the raw pixels, 3,145,728 bytes, so it relies on the picture being
  // written without effective compression.
  EXPECT_GT(std::filesystem::file_size(png), 1024u * 1024 * 3);
}

}  // namespace

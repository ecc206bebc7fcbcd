// The wallpaper exports and the bitmap file reader under them.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "base/items_test_support.h"
#include "display/bmp_file.h"
#include "display/wallpaper.h"
#include "platform/device_context.h"
#include "platform/file_dialog.h"
#include "vorlan/proclib.h"
#include "vorlan/wallpaper.h"

namespace {

namespace fs = std::filesystem;
namespace ui = vorlan::platform;
using Bytes = std::vector<std::uint8_t>;

// Builds small bitmap files byte by byte, low byte first, and passes them to DecodeBmp directly or
// through the Wallpaper folder to the exports. Those take a record of source, layout and file name
// and correct it when the picture cannot be had. The loaded picture and the queued dialog answers
// live outside the fixture, so SetUp and TearDown clear them around each test. Pixel colours
// encode their own position, which lets a painted point tell where in the picture it came from.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A 24-bit bitmap file of w x h pixels, bottom-up; pixel (x, y) of the
// picture (y from the top) is red x, green y, blue 7.
Bytes Bmp24(int w, int h) {
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and fill 16.
  const std::size_t stride = (std::size_t(w) * 3 + 3) / 4 * 4;
  Bytes b(54 + stride * h, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, std::uint32_t(b.size()));
  // The pixels start at 54, after the file header of 14 bytes and the info header of 40.
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, std::uint32_t(w));
  Put32(b, 22, std::uint32_t(h));
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The last row of the picture comes first in the file: with h = 3, row 0 is the third stored
      // row.
      std::uint8_t* p = &b[54 + stride * std::size_t(h - 1 - y) + 3 * std::size_t(x)];
      // The bytes are in the order blue, green, red.
      p[0] = 7, p[1] = std::uint8_t(y), p[2] = std::uint8_t(x);
    }
  return b;
}

// A 4-bit top-down bitmap of 3 x 2 pixels through a palette of two colours.
Bytes Bmp4() {
  // Headers, two palette entries of four bytes and two rows; three pixels of four bits need 12
  // bits, padded to four bytes.
  Bytes b(54 + 8 + 8, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, std::uint32_t(b.size()));
  Put32(b, 10, 62);
  Put32(b, 14, 40);
  Put32(b, 18, 3);
  // A negative height marks the rows as stored from the top down.
  Put32(b, 22, std::uint32_t(-2));
  Put16(b, 26, 1);
  Put16(b, 28, 4);
  Put32(b, 46, 2);                    // two colours
  b[54] = 255, b[55] = 0, b[56] = 0;  // blue
  b[58] = 0, b[59] = 0, b[60] = 255;  // red
  // The high half of a byte is the left pixel, so 0x01 is colour 0, then colour 1. The low half of
  // the second byte is padding.
  b[62] = 0x01, b[63] = 0x00;         // blue, red, blue
  b[66] = 0x11, b[67] = 0x00;         // red, red, blue
  return b;
}

class Wallpaper : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    // The wallpaper block is stored per user, so a user is set before a test loads or stores one.
    dl_UserID("Lab1");
    ui::DefaultFileDialogs().Clear();
    fs::create_directories(home_ / "Wallpaper");
  }
  void TearDown() override {
    // Comes before the base TearDown, and with null because there is no record to store.
    dl_DestroyWallpaper(nullptr);
    ui::DefaultFileDialogs().Clear();
    ItemsTest::TearDown();
  }
  void Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static WallpaperParamType Record(u16 source, u16 layout, const char* name) {
    WallpaperParamType r{};
    r.source = source;
    r.layout = layout;
    std::strcpy(r.fileName, name);
    return r;
  }
};

TEST_F(Wallpaper, WithoutAStoredBlockTheTiledBuiltInPicture) {
  // Filled with other values, so that the checks show all three fields being overwritten.
  WallpaperParamType record = Record(2, 0, "junk");
  dl_InitWallpaper(&record);
  EXPECT_EQ(record.source, 0);
  EXPECT_EQ(record.layout, 1);
  EXPECT_STREQ(record.fileName, "");
  EXPECT_EQ(LoadedWallpaper(), 1015);

  // The block stored on the way out is read on the way in.
  WallpaperParamType mine = Record(2, 0, "");
  // Given a record, the call stores it before it unloads the picture; the next dl_InitWallpaper
  // reads it back.
  dl_DestroyWallpaper(&mine);
  EXPECT_EQ(LoadedWallpaper(), 0);
  dl_InitWallpaper(&record);
  EXPECT_EQ(record.source, 2);
  EXPECT_EQ(record.layout, 0);
  EXPECT_EQ(LoadedWallpaper(), 1014);
}

TEST_F(Wallpaper, AMissingFileAndTheAnswerNoEndWithoutWallpaper) {
  WallpaperParamType record = Record(1, 1, "gone.bmp");
  ui_.QueueAnswer(ui::kIdNo);
  EXPECT_EQ(dl_LoadBitmapWallpaper(&record), 1);
  // The record falls back to source 2, so that it no longer names a missing file.
  EXPECT_EQ(record.source, 2);
  EXPECT_EQ(LoadedWallpaper(), 1014);
  const auto boxes = ui_.Journal();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text,
            "The wallpaper image has not been set, or was not found.\nWould you like to select a "
            "BMP image for wallpaper?");
  // The low byte holds the buttons and the icon; other style bits are not compared.
  EXPECT_EQ(boxes.back().style & 0xFFu, ui::kMbYesNo | ui::kMbIconHand);
}

TEST_F(Wallpaper, AChosenFileIsCopiedIntoTheFolderAndLoaded) {
  const fs::path elsewhere = home_ / "pictures";
  fs::create_directories(elsewhere);
  Write(elsewhere / "sky.bmp", Bmp24(5, 3));
  WallpaperParamType record = Record(1, 0, "gone.bmp");
  // Both answers are needed in advance: the Yes to the question, then the path for the file dialog
  // it opens.
  ui_.QueueAnswer(ui::kIdYes);
  ui::DefaultFileDialogs().QueuePath((elsewhere / "sky.bmp").string());
  dl_LoadBitmapWallpaper(&record);
  EXPECT_EQ(record.source, 1);
  // Only the bare name is kept, since the picture is now found in the Wallpaper folder.
  EXPECT_STREQ(record.fileName, "sky.bmp");
  EXPECT_EQ(LoadedWallpaper(), kFileWallpaper);
  EXPECT_TRUE(fs::exists(home_ / "Wallpaper" / "sky.bmp"));
  const auto requests = ui::DefaultFileDialogs().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Selection of Wallpaper Image (BMP Image)");
  EXPECT_EQ(requests[0].filter, "Bitmap Image (*.BMP) |*.bmp||");
  EXPECT_EQ(requests[0].initialFolder, "C:\\Vorlan\\Wallpaper\\");
  EXPECT_EQ(requests[0].initialName, "gone.bmp");

  // Cancelled: the name stays.
  EXPECT_EQ(dl_GetBitmapWallpaperFilename(&record), 0);
  EXPECT_STREQ(record.fileName, "sky.bmp");
}

TEST_F(Wallpaper, PaintingCentredTiledAndStretched) {
  Write(home_ / "Wallpaper" / "wide.bmp", Bmp24(100, 50));
  WallpaperParamType record = Record(1, 0, "wide.bmp");
  dl_LoadBitmapWallpaper(&record);
  ASSERT_EQ(LoadedWallpaper(), kFileWallpaper);

  ui::DeviceContext dc(300, 60);
  const ui::Rect strip{0, 0, 300, 20};
  // Centred across, the picture starts at (300 - 100) / 2 = 100. It is higher than the strip, so
  // (50 - 20) / 2 = 15 rows are cut off at the top and as many at the bottom.
  dl_PaintBitmapWallpaper(&dc, &strip, &record, false);
  ASSERT_EQ(dc.JournalText().size(), 1u);
  EXPECT_EQ(dc.JournalText()[0], "blit 100 0 200 20 from 0 15 100 35");
  EXPECT_EQ(dc.GetPixel(100, 0), ui::Rgb(0, 15, 7)) << "the middle rows, from row 15";
  // The last painted point is column 99 and row 15 + 19 = 34 of the picture.
  EXPECT_EQ(dc.GetPixel(199, 19), ui::Rgb(99, 34, 7));

  dc.ClearJournal();
  record.layout = 1;
  const ui::Rect window{0, 0, 150, 60};
  // Tiles of 100 x 50 need two columns and two rows to cover 150 x 60. They go row by row and at
  // full size, even where they pass the window's edge.
  dl_PaintBitmapWallpaper(&dc, &window, &record, false);
  EXPECT_EQ(dc.JournalText(),
            (std::vector<std::string>{
                "blit 0 0 100 50 from 0 0 100 50", "blit 100 0 200 50 from 0 0 100 50",
                "blit 0 50 100 100 from 0 0 100 50", "blit 100 50 200 100 from 0 0 100 50"}));

  // Source 2 paints only when forced, then stretched, the layout kept.
  WallpaperParamType none = Record(2, 1, "");
  dl_LoadBitmapWallpaper(&none);
  dc.ClearJournal();
  dl_PaintBitmapWallpaper(&dc, &window, &none, false);
  EXPECT_TRUE(dc.Journal().empty());
  // Forced, the 16 x 16 picture fills the whole window although the record says tiled.
  dl_PaintBitmapWallpaper(&dc, &window, &none, true);
  EXPECT_EQ(dc.JournalText(), (std::vector<std::string>{"stretch 0 0 150 60 from 0 0 16 16"}));
  EXPECT_EQ(none.layout, 1);
  EXPECT_EQ(dc.GetPixel(75, 30), ui::Rgb(128, 128, 128));
}

TEST_F(Wallpaper, BitmapsThroughAPaletteAndTopDown) {
  ui::Bitmap bitmap;
  const Bytes b = Bmp4();
  ASSERT_EQ(DecodeBmp(b.data(), b.size(), &bitmap), 0u);
  ASSERT_EQ(bitmap.width, 3);
  ASSERT_EQ(bitmap.height, 2);
  const ui::Colour red = ui::Rgb(255, 0, 0), blue = ui::Rgb(0, 0, 255);
  // Were the rows taken as bottom-up, this pixel would be red.
  EXPECT_EQ(bitmap.Pixel(0, 0), blue);
  EXPECT_EQ(bitmap.Pixel(1, 0), red);
  EXPECT_EQ(bitmap.Pixel(2, 0), blue);
  EXPECT_EQ(bitmap.Pixel(0, 1), red);
  EXPECT_EQ(bitmap.Pixel(2, 1), blue);
}

TEST_F(Wallpaper, HeadersThatDisagreeWithTheFileAreRefused) {
  const Bytes good = Bmp24(4, 4);
  // Each case overwrites the four bytes at one offset of a good header and names the code expected
  // for it.
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    unsigned code;
  } cases[] = {
      {"file size beyond the end", 2, 1000, vorlan::err::kDataFileTooShort},
      {"pixels beyond the end", 10, 60, vorlan::err::kDataFileTooShort},
      {"image size beyond the end", 34, 4096, vorlan::err::kDataFileTooShort},
      {"taller than the file", 22, 400, vorlan::err::kDataFileTooShort},
      {"huge width", 18, 0x7FFFFFFF, vorlan::err::kInvalidHeader},
      {"header size unknown", 14, 41, vorlan::err::kInvalidHeader},
      {"run-length compressed", 30, 1, vorlan::err::kInvalidHeader},
      {"pixels inside the headers", 10, 20, vorlan::err::kInvalidHeader},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that exactly one field is wrong. The good file has 54 + 4 *
    // 12 = 102 bytes; pixels from 60 on, for example, would end at 108.
    Bytes bad = good;
    Put32(bad, c.at, c.value);
    ui::Bitmap bitmap;
    EXPECT_EQ(DecodeBmp(bad.data(), bad.size(), &bitmap), c.code) << c.what;
    // A refused file must leave the bitmap empty, not half set up.
    EXPECT_EQ(bitmap.width, 0) << c.what;
  }
  // Nothing at all, a part of the file header, one byte less than both headers, and one pixel byte
  // missing.
  for (std::size_t cut : {std::size_t{0}, std::size_t{13}, std::size_t{53}, good.size() - 1}) {
    ui::Bitmap bitmap;
    EXPECT_NE(DecodeBmp(good.data(), cut, &bitmap), 0u) << cut;
  }
  Bytes palette = Bmp4();
  // Four bits index 16 colours at most, so 17 is the first count to refuse.
  Put32(palette, 46, 17);  // more colours than four bits index
  ui::Bitmap bitmap;
  EXPECT_EQ(DecodeBmp(palette.data(), palette.size(), &bitmap), vorlan::err::kInvalidHeader);

  // Through the exports: reported with the file's name, then the question.
  Bytes cut = good;
  // Both headers are whole, but only 6 of the 48 pixel bytes are left.
  cut.resize(60);
  Write(home_ / "Wallpaper" / "cut.bmp", cut);
  WallpaperParamType record = Record(1, 0, "cut.bmp");
  ui_.QueueAnswer(ui::kIdNo);
  dl_LoadBitmapWallpaper(&record);
  EXPECT_EQ(record.source, 2);
  const auto reports = LinesWith(ReadFile(kLogFile), "Data file too short");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("cut.bmp"), std::string::npos);
}

}  // namespace

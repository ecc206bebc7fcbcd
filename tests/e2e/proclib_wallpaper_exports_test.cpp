// proclib's wallpaper exports as the host calls them: the stored settings
// read at the start, a bitmap the user chooses copied into the wallpaper
// folder and loaded, painted centred over a window, the settings saved on
// the way out and read again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "e2e/proclib_exports_fixture.h"
#include "platform/device_context.h"
#include "platform/file_dialog.h"
#include "vorlan/wallpaper.h"

namespace {

namespace fs = std::filesystem;
namespace ui = vorlan::platform;

// A 24-bit bitmap file of w x h pixels, bottom-up; pixel (x, y) of the
// picture (y from the top) is red x, green y, blue 7.
std::vector<std::uint8_t> Bmp24(int w, int h) {
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> b(54 + stride * static_cast<std::size_t>(h), 0);
  auto put = [&b](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, static_cast<std::uint32_t>(b.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(w), 4);
  put(22, static_cast<std::uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &b[54 + stride * static_cast<std::size_t>(h - 1 - y) + 3 * x];
      p[0] = 7, p[1] = static_cast<std::uint8_t>(y), p[2] = static_cast<std::uint8_t>(x);
    }
  return b;
}

class ProclibWallpaperExports : public ProclibExports {
 protected:
  ProclibWallpaperExports() : ProclibExports("proclib-wallpaper-exports") {}
};

TEST_F(ProclibWallpaperExports, ChosenBitmapIsCopiedPaintedAndKept) {
  Run([&] {
    WallpaperParamType record{2, 0, "junk"};
    CALL(dl_InitWallpaper, &record);
    EXPECT_EQ(record.source, 0) << "nothing stored: the built-in picture";
    EXPECT_EQ(record.layout, 1);
    EXPECT_STREQ(record.fileName, "");

    fs::create_directories(home_ / "pictures");
    fs::create_directories(home_ / "Wallpaper");  // made at installation
    const std::vector<std::uint8_t> bmp = Bmp24(100, 50);
    std::ofstream(home_ / "pictures" / "sky.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    ui::DefaultFileDialogs().QueuePath((home_ / "pictures" / "sky.bmp").string());
    EXPECT_EQ(CALL(dl_GetBitmapWallpaperFilename, &record), 1);
    EXPECT_STREQ(record.fileName, "sky.bmp");
    EXPECT_TRUE(fs::exists(home_ / "Wallpaper" / "sky.bmp"));
    EXPECT_EQ(CALL(dl_GetBitmapWallpaperFilename, &record), 0) << "cancelled";
    EXPECT_STREQ(record.fileName, "sky.bmp");

    record.source = 1;
    record.layout = 0;
    EXPECT_EQ(CALL(dl_LoadBitmapWallpaper, &record), 1);
    EXPECT_EQ(record.source, 1);
    ui::DeviceContext dc(300, 60);
    const ui::Rect strip{0, 0, 300, 20};
    CALL(dl_PaintBitmapWallpaper, &dc, &strip, &record, false);
    EXPECT_EQ(dc.GetPixel(100, 0), ui::Rgb(0, 15, 7)) << "centred: the middle rows";
    EXPECT_EQ(dc.GetPixel(199, 19), ui::Rgb(99, 34, 7));

    // Saved on the way out, read on the next start.
    CALL(dl_DestroyWallpaper, &record);
    WallpaperParamType next{2, 2, ""};
    CALL(dl_InitWallpaper, &next);
    EXPECT_EQ(next.source, 1);
    EXPECT_EQ(next.layout, 0);
    EXPECT_STREQ(next.fileName, "sky.bmp");
    CALL(dl_DestroyWallpaper, nullptr);
  });
}

}  // namespace

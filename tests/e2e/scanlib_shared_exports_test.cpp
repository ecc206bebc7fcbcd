// The exports scanlib shares with proclib, called on the loaded scanlib as
// the host calls them: the host's error and log lines, the file check, the
// colour dialog and its table file, the display and plot records, the
// wallpaper, and scanlib's switch-off warning box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "support/started_scanlib_run.h"
#include "vorlan/base_exports.h"
#include "vorlan/colour_records.h"
#include "vorlan/display_param.h"
#include "vorlan/file_checks.h"
#include "vorlan/plot_param.h"
#include "vorlan/scanlib_warning.h"
#include "vorlan/settings.h"
#include "vorlan/wallpaper.h"

namespace {

namespace fs = std::filesystem;
namespace ui = vorlan::platform;

class ScanlibSharedExports : public StartedScanlibTest {
 protected:
  ScanlibSharedExports() : StartedScanlibTest("scanlib-shared") {}
  std::string P(const std::string& name) const { return (home_ / name).string(); }
};

TEST_F(ScanlibSharedExports, HostLinesFileCheckDisplayAndPlotRecords) {
  RunStarted([&] {
    CALL(dl_Log2Disk, "host line %d", 42);
    EXPECT_NE(Log().find(">  host line 42"), std::string::npos) << Log();
    // The host's own error: shown and logged through the library.
    CALL(dl_Error, vorlan::err::kHostApplicationError, "host says %d", 7);
    EXPECT_NE(Log().find("host says 7"), std::string::npos) << Log();

    std::ofstream(home_ / "there.tif") << "x";
    EXPECT_NE(CALL(dl_CanOpenFile, P("there.tif").c_str(), 1), 0);
    EXPECT_EQ(CALL(dl_CanOpenFile, P("none.tif").c_str(), 1), 0);
    EXPECT_NE(CALL(dl_CanOpenFile, P("new.tif").c_str(), 0), 0);
    EXPECT_FALSE(fs::exists(home_ / "new.tif")) << "the probe leaves nothing";
    EXPECT_EQ(CALL(dl_CanOpenFile, P("no/such/new.tif").c_str(), 0), 0);

    wint_DisplayParamType display{};
    CALL(dl_GetDisplayParam, &display);
    display.textOverlay = 1;
    display.displaySize = 256;
    CALL(dl_SetDisplayParam, &display);
    display.textOverlay = 7;  // refused, the overlay stays
    CALL(dl_SetDisplayParam, &display);
    wint_DisplayParamType shown{};
    CALL(dl_GetDisplayParam, &shown);
    EXPECT_EQ(shown.textOverlay, 1u);
    EXPECT_EQ(shown.displaySize, 256u) << "kept for the host";
    EXPECT_EQ(shown.factor, 5.0f) << "scanlib's fixed answer";

    wint_PlotParamType plot{};
    CALL(dl_GetPlotParam, &plot);
    plot.xMin = 5.0f;  // out of order
    plot.xMax = -5.0f;
    plot.xStep = 0.0f;
    plot.logY = 1;
    CALL(dl_SetPlotParam, &plot);
    wint_PlotParamType kept{};
    CALL(dl_GetPlotParam, &kept);
    EXPECT_EQ(kept.xMin, -5.0f);
    EXPECT_EQ(kept.xMax, 5.0f);
    EXPECT_GE(kept.xStep, 0.1f) << "at least a hundredth of the range";
    EXPECT_EQ(kept.logY, 1u);
  });
}

TEST_F(ScanlibSharedExports, ColourTableFileAndColourDialog) {
  RunStarted([&] {
    // A table file: entry i is (i, 255 - i, i / 2).
    std::string table(768, '\0');
    for (int i = 0; i < 256; ++i) {
      table[i] = static_cast<char>(i);
      table[256 + i] = static_cast<char>(255 - i);
      table[512 + i] = static_cast<char>(i / 2);
    }
    std::ofstream(home_ / "mine.lut", std::ios::binary) << table;
    // The file goes into the user table the dialog selected.
    const std::size_t palettes = host_->Scan().GetJournal().Count(16);
    wint_ColourParamType colour{};
    colour.colourTable = 6;
    colour.overlayColour = 3;
    CALL(dl_SetColourParam, &colour);
    EXPECT_GT(host_->Scan().GetJournal().Count(16), palettes) << "the host got the table";
    CALL(dl_pb_ColourOpen, P("mine.lut").c_str());
    const auto& palette = host_->Scan().GetPalette();
    // Entries from 36 come from the file; the overlay colour sits at 34.
    const auto level = [](std::uint16_t v) { return v > 255 ? v >> 8 : v; };
    EXPECT_EQ(level(palette.red[100]), 100);
    EXPECT_EQ(level(palette.green[100]), 155);
    EXPECT_EQ(level(palette.blue[200]), 100);
    const std::uint32_t overlay = palette.red[34] ^ palette.green[34] << 1 ^ palette.blue[34] << 2;
    colour.overlayColour = 5;
    CALL(dl_SetColourParam, &colour);
    const auto& again = host_->Scan().GetPalette();
    EXPECT_NE(again.red[34] ^ again.green[34] << 1 ^ again.blue[34] << 2, overlay)
        << "entry 34 follows the overlay colour";
  });
}

TEST_F(ScanlibSharedExports, WallpaperAndWarningBox) {
  RunStarted([&] {
    // A 16 x 8 24-bit bitmap, bottom-up.
    constexpr int kW = 16, kH = 8;
    std::vector<std::uint8_t> bmp(54 + kW * 3 * kH, 7);
    const auto put = [&bmp](std::size_t at, std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::fill(bmp.begin(), bmp.begin() + 54, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(bmp.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, kW, 4);
    put(22, kH, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    fs::create_directories(home_ / "pictures");
    std::ofstream(home_ / "pictures" / "sky.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    char data_dir[260];
    CALL(dl_InitializeDataDirectoryName, data_dir);  // the host's start makes the folders
    WallpaperParamType record{0, 1, ""};
    ui::DefaultFileDialogs().QueuePath((home_ / "pictures" / "sky.bmp").string());
    EXPECT_EQ(CALL(dl_GetBitmapWallpaperFilename, &record), 1);
    EXPECT_STREQ(record.fileName, "sky.bmp");
    EXPECT_TRUE(fs::exists(home_ / "Wallpaper" / "sky.bmp"));
    EXPECT_EQ(CALL(dl_GetBitmapWallpaperFilename, &record), 0) << "cancelled";
    record.source = 1;
    EXPECT_EQ(CALL(dl_LoadBitmapWallpaper, &record), 1);
    EXPECT_EQ(record.source, 1) << "the user's file loaded";
    // A user file that is gone: the person declines to choose another.
    fs::remove(home_ / "Wallpaper" / "sky.bmp");
    host_->Ui().SetRule("", ui::kIdNo);
    EXPECT_EQ(CALL(dl_LoadBitmapWallpaper, &record), 1);
    EXPECT_FALSE(host_->Ui().Journal().empty()) << "asked whether to choose another";

    // The warning: the check box's state is written into the host's flag.
    host_->Ui().QueueDialogInput(361, 1059);
    host_->Ui().QueueDialogInput(361, ui::kIdOk);
    std::int16_t flag = 0;
    CALL(dl_ShowWarningDlg, "Careful now", &flag, 0u);
    EXPECT_NE(flag, 0);
    bool shown = false;
    for (const ui::DialogRecord& d : host_->Ui().Dialogs()) shown |= d.template_id == 361;
    EXPECT_TRUE(shown);
  });
}

}  // namespace

// proclib's colour-dialog exports as the host calls them: the dialog's
// record set and read back, the overlay and marker colours reaching the
// host's palette, the colour table copied into a stored scan that is saved
// and opened again, a user table saved, changed as a file and opened, and
// the colour-table editor started on a new and on the current table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_colour.h"

namespace {

class ProclibColourExports : public ProclibExports {
 protected:
  ProclibColourExports() : ProclibExports("proclib-colour-exports") {}
  std::vector<int> Entry(int i) {
    const vorlan::host::Palette& p = Proc().GetPalette();
    return {p.red[i] & 0xFF, p.green[i] & 0xFF, p.blue[i] & 0xFF};
  }
};

TEST_F(ProclibColourExports, DialogRecordColoursAndTables) {
  Run([&] {
    const wint_ColourParamType param{6, 16, 0, 0, 0};
    CALL(dl_SetColourParam, &param);
    wint_ColourParamType back{};
    CALL(dl_GetColourParam, &back);
    EXPECT_EQ(back.colourTable, 6);
    EXPECT_EQ(back.overlayColour, 16);
    EXPECT_EQ(back.colourMode, 2u) << "no true colour";
    EXPECT_EQ(back.colourMode2, 2u);

    // Overlay choice 16 is palette entry 12; entry 34 takes it too; the
    // marker colour is entry 33 and leaves 34 alone.
    CALL(dl_pb_ColourDefine, 10, 20, 30);
    EXPECT_EQ(Entry(12), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(Entry(34), (std::vector<int>{10, 20, 30}));
    EXPECT_TRUE(Logged("ColourDefine (10 20 30)"));
    CALL(dl_pb_ColourDefine, 256, 0, 0);
    EXPECT_EQ(Entry(12), (std::vector<int>{10, 20, 30})) << "a component above 255 is refused";
    CALL(dl_pb_ColourSet, 1, 2, 3);
    EXPECT_EQ(Entry(33), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Entry(34), (std::vector<int>{10, 20, 30}));

    // The table into a stored scan's header, kept through a save.
    CALL(dl_pb_Colour_CopyToImage);
    EXPECT_TRUE(Logged("dl_pb_Colour_CopyToImage")) << "no current item: reported";
    ImageHeaderType* scan = OpenImage("scan", 64, [](int x, int) { return x * 1000; });
    CALL(dl_pb_Colour_CopyToImage);
    EXPECT_TRUE(Boxed("Look up table copied to image"));
    EXPECT_EQ(scan->colourRed[12], 10);
    EXPECT_EQ(scan->colourBlue[33], 3);
    ImageHeaderType* again = SaveAndReopen("coloured");
    EXPECT_EQ(std::vector<std::uint8_t>(again->colourGreen, again->colourGreen + 256),
              std::vector<std::uint8_t>(scan->colourGreen, scan->colourGreen + 256));

    // A user table: saved (768 bytes), changed in the file beyond the first
    // 36 entries, opened, and saved again as it was opened.
    CALL(dl_pb_ColourSave, P("mine.lut").c_str());
    std::string table = ReadFile(home_ / "mine.lut");
    ASSERT_EQ(table.size(), 768u);
    table[600] = static_cast<char>(table[600] ^ 0x55);
    std::ofstream(home_ / "changed.lut", std::ios::binary) << table;
    CALL(dl_pb_ColourOpen, P("changed.lut").c_str());
    CALL(dl_pb_ColourSave, P("again.lut").c_str());
    EXPECT_EQ(ReadFile(home_ / "again.lut"), table);
    // A path the library cannot keep whole is refused, not cut.
    CALL(dl_pb_ColourOpen, (P("mine.lut") + std::string(300, '/')).c_str());
    CALL(dl_pb_ColourSave, P("third.lut").c_str());
    EXPECT_EQ(ReadFile(home_ / "third.lut"), table);

    // The editor starts with its pick over the colour bar.
    const int serial = Proc().Pick().serial;
    EXPECT_EQ(CALL(dl_pb_ColourNew), 0);
    EXPECT_GT(Proc().Pick().serial, serial);
    CALL(dl_pb_ColourEdit);
    EXPECT_GT(Proc().Pick().serial, serial + 1);
  });
}

}  // namespace

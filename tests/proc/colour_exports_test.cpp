// The buttons of the host's colour dialog: overlay and marker colours, the
// copy of the colour table into the current item, user colour-table files
// and the editor's start.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "display/colour_table_editor.h"
#include "display/display_test_support.h"
#include "vorlan/proclib_colour.h"

namespace {

// Drives the colour dialog's exports on colour table 6 and checks the two places that hold a
// colour: the output table, read back entry by entry, and the ColourTables array. Refusals and
// notices are looked for in the log and among the message boxes. The fixture selects table 6
// before each test; afterwards it erases the data items, resets the editor and selects the earlier
// table again, since all of these are shared between tests.
class ColourExports : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    kept_table_ = ColourTableNo;
    SetColourTable(6);
  }
  // The loop takes the head of the list until none is left, so it relies on each erase unlinking
  // the item it is given.
  void TearDown() override {
    while (GetDataListHead() != nullptr) EraseCurrentData(GetDataListHead());
    SetCurrentData(nullptr);
    ResetColourTableEditor();
    SetColourTable(kept_table_);
    DisplayTest::TearDown();
  }

  static std::vector<u16> Output(int entry) {
    u16 r = 0, g = 0, b = 0;
    // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
    // function that returns one. After a failed read the result is whatever r, g and b hold.
    EXPECT_EQ(GetOutputLUTEntry(6, static_cast<i16>(entry), &r, &g, &b), 0);
    return {r, g, b};
  }
  static std::vector<u16> Table(int entry) {
    const ColourTableType& t = ColourTables[6];
    return {t.red[entry], t.green[entry], t.blue[entry]};
  }
  std::string LogText() const { return ReadFile(kLogFile); }
  i32 kept_table_ = 0;
};

using Rgb = std::vector<u16>;

TEST_F(ColourExports, OverlayColourGoesToTheChosenEntryAndEntry34) {
  // Overlay choice 16 is not entry 16: the colour lands in entry 12, the same pair that
  // GetColurLUTIndex gives.
  wint_ColourParamType param{6, 16, 0, 0, 0};
  dl_SetColourParam(&param);
  // Entry 33 belongs to the marker colour, so it is noted first to show that the overlay path
  // leaves it alone.
  const Rgb marker = Output(33);
  dl_pb_ColourDefine(10, 20, 30);
  EXPECT_EQ(Output(12), (Rgb{10, 20, 30}));
  EXPECT_EQ(Output(34), (Rgb{10, 20, 30}));
  EXPECT_EQ(Table(12), (Rgb{10, 20, 30}));
  EXPECT_EQ(Output(33), marker);
  EXPECT_NE(LogText().find("ColourDefine (10 20 30)"), std::string::npos);

  // A component above 255 is refused by the output table and changes nothing.
  dl_pb_ColourDefine(256, 0, 0);
  EXPECT_EQ(Output(12), (Rgb{10, 20, 30}));
  EXPECT_EQ(Table(12), (Rgb{10, 20, 30}));
  EXPECT_NE(LogText().find("Invalid parameter passed to FG routine"), std::string::npos);

  wint_ColourParamType back{};
  dl_GetColourParam(&back);
  EXPECT_EQ(back.colourTable, 6);
  EXPECT_EQ(back.overlayColour, 16);
  EXPECT_EQ(back.colourMode, 2u) << "no true colour";
  EXPECT_EQ(back.colourMode2, 2u);
}

TEST_F(ColourExports, MarkerColourLeavesEntry34) {
  const Rgb overlay = Output(34);
  dl_pb_ColourSet(1, 2, 3);
  EXPECT_EQ(Output(33), (Rgb{1, 2, 3}));
  EXPECT_EQ(Table(33), (Rgb{1, 2, 3}));
  EXPECT_EQ(Output(34), overlay);
}

TEST_F(ColourExports, CopyToImageTakesTheLowBytes) {
  // No item is current yet, so the copy has no target and reports an error.
  dl_pb_Colour_CopyToImage();
  EXPECT_NE(LogText().find("Program error - dl_pb_Colour_CopyToImage"), std::string::npos);

  ImageHeaderType* im = NewDataItem(nullptr);
  im->nx = im->ny = 8;
  im->kind = kKindImage;
  ASSERT_TRUE(AllocImageData(im));
  SetCurrentData(im);
  // Table entries are 16 bits wide and the item's are 8: 0x01FF arrives as 0xFF and 0x0102 as
  // 0x02.
  ColourTables[6].red[200] = 0x01FF;
  ColourTables[6].blue[7] = 0x0102;
  dl_pb_Colour_CopyToImage();
  EXPECT_EQ(im->colourRed[200], 0xFF);
  EXPECT_EQ(im->colourBlue[7], 0x02);
  EXPECT_EQ(im->colourGreen[100], ColourTables[6].green[100]);
  // Fatal on purpose: back() on an empty list is undefined.
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().text, "Look up table copied to image");
  EXPECT_EQ(Boxes().back().caption, "Vorlan");
}

TEST_F(ColourExports, UserTableFilesRoundTripAndLongPathsAreRefused) {
  std::filesystem::create_directories(home_);
  const std::string path = (home_ / "mine.lut").string();
  ColourTables[6].red[100] = 77;
  SetColourTable(6);
  dl_pb_ColourSave(path.c_str());
  // One byte for each of 256 entries in three colours: 3 x 256 = 768.
  ASSERT_EQ(std::filesystem::file_size(path), 768u);
  // Cleared so that the 77 found after the open can only come from the file.
  ColourTables[6].red[100] = 0;
  dl_pb_ColourOpen(path.c_str());
  EXPECT_EQ(Table(100)[0], 77);
  EXPECT_EQ(Output(100)[0], 77);

  // A path the library cannot keep whole is refused, not cut to a file
  // that happens to exist.
  const std::string long_path = path + std::string(300 - path.size(), '/');
  // The file holds 77 here, so a load through a shortened path would replace this 5.
  ColourTables[6].red[100] = 5;
  dl_pb_ColourOpen(long_path.c_str());
  EXPECT_EQ(Table(100)[0], 5);
  dl_pb_ColourSave(long_path.c_str());
  EXPECT_NE(LogText().find("Unable to open file"), std::string::npos);
}

TEST_F(ColourExports, TheEditorStartsOnlyWithItsPick) {
  const i16 answer = dl_pb_ColourNew();
  // Both outcomes are accepted, but they must agree: a nonzero answer means the editor is not
  // active, and the log then names the missing feature.
  EXPECT_EQ(answer != 0, !ColourTableEditActive());
  if (answer != 0) {
    EXPECT_NE(LogText().find("Missing feature: Image point selection"), std::string::npos);
  }
}

}  // namespace

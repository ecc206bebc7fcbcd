// Colour tables by formula, SetColourTable and LUT files.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/flavour.h"
#include "display_test_support.h"

namespace {

class ColourTables : public DisplayTest {
 protected:
  // The fixture's name hides the global array, so the leading :: is needed to reach the tables.
  std::vector<u16> Entry(int table, int i) {
    const ColourTableType& t = ::ColourTables[table];
    return {t.red[i], t.green[i], t.blue[i]};
  }
  // Makes the folder first, so that a file can be written at the returned path; the file itself is
  // not created.
  std::string LutPath(const char* name) {
    std::filesystem::create_directories(home_);
    return (home_ / name).string();
  }
  static void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

using Rgb = std::vector<u16>;

// Entries 35 to 162 hold 128 levels, v = entry - 35. Table 0 is grey 2v, so entry 162 has 2 x 127
// = 254, and table 1 starts from 254 instead. At entry 45, v = 10, table 6 holds 2v, v, 0 and
// table 7 holds 2v, 0, v.
TEST_F(ColourTables, TablesAreBuiltByTheirFormulas) {
  struct Case {
    int table, entry;
    Rgb rgb;
  } cases[] = {
      {0, 35, {0, 0, 0}},
      {0, 162, {254, 254, 254}},
      {1, 35, {254, 254, 254}},
      {2, 36, {50, 50, 50}},
      {3, 35, {0, 6, 0}},
      {3, 134, {198, 134, 8}},
      {3, 162, {254, 255, 255}},
      {4, 36, {0, 1, 2}},
      {5, 36, {2, 2, 0}},
      {6, 45, {20, 10, 0}},
      {7, 45, {20, 0, 10}},
      {0, 163, {0, 0, 0}},
      {0, 164, {8, 8, 8}},
      {0, 194, {255, 255, 255}},
      {0, 226, {255, 0, 0}},
      // Reserved entry 0: black in scanlib, white in proclib.
      {0, 0, vorlan::flavour::kScanLib ? Rgb{0, 0, 0} : Rgb{255, 255, 255}},
      {5, 16, {254, 0, 0}},
      {0, 33, {0, 0, 0}},
      {0, 227, {0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Entry(c.table, c.entry), c.rgb) << c.table << "/" << c.entry;
}

TEST_F(ColourTables, TableThreeIsCurrentAndThePaletteAfterStartUp) {
  EXPECT_EQ(ColourTableNo, 3);
  EXPECT_EQ(GetSelectedOutputLUT(), 3);
  ColourTableNo = 3;
  InitialiseColourTables();
  EXPECT_EQ(Host().red[134], 198);
  EXPECT_EQ(Host().green[35], 6);
  // The packed colour has red in its lowest byte: 0xC6 = 198, 0x86 = 134, 0x08 = 8, the same entry
  // of table 3 as in the test above.
  EXPECT_EQ(ColourTableRgb(134), 0x0886C6u);
}

TEST_F(ColourTables, NumbersAreTakenModuloEightButNeverNegative) {
  // 10 modulo 8 is 2, the table with 50 at entry 36. The -1 below is reported, not wrapped, and
  // table 2 stays selected.
  SetColourTable(10);
  EXPECT_EQ(ColourTableNo, 2);
  EXPECT_EQ(GetSelectedOutputLUT(), 2);
  EXPECT_EQ(Host().red[36], 50);
  SetColourTable(-1);
  EXPECT_EQ(ColourTableNo, 2);
  EXPECT_EQ(GetSelectedOutputLUT(), 2);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Program error - SetColourTable -1"});
}

TEST_F(ColourTables, LoadingReadsOnlyWholeFilesAndKeepsTheReservedEntries) {
  SetColourTable(6);
  const ColourTableType before = ::ColourTables[6];
  const std::string shortFile = LutPath("short.lut");
  // A whole file is 3 x 256 = 768 bytes. With 700 the table must stay unchanged, even in the
  // channels the file does hold completely.
  WriteBytes(shortFile, std::vector<u8>(700, 9));
  LoadLUT(shortFile.c_str());
  EXPECT_EQ(Errors(), std::vector<std::string>{"Data file too short"});
  EXPECT_EQ(std::memcmp(&before, &::ColourTables[6], sizeof before), 0);

  std::vector<u8> bytes(768);
  // The file holds 256 reds, then the greens, then the blues. Red rises while green falls, so
  // swapped channels would show: entry 36 must read 36, 219, 7.
  for (int i = 0; i < 256; ++i) {
    bytes[i] = u8(i);
    bytes[256 + i] = u8(255 - i);
    bytes[512 + i] = 7;
  }
  const std::string good = LutPath("good.lut");
  WriteBytes(good, bytes);
  LoadLUT(good.c_str());
  // Where the overlay colours are kept, entries 0 and 35 stay as they were and 36 comes from the
  // file; otherwise the file replaces all three.
  if constexpr (vorlan::flavour::kLoadedTablesKeepOverlayColours) {
    EXPECT_EQ(Entry(6, 0), (Rgb{before.red[0], before.green[0], before.blue[0]}));
    EXPECT_EQ(Entry(6, 35), (Rgb{before.red[35], before.green[35], before.blue[35]}));
  } else {
    EXPECT_EQ(Entry(6, 0), (Rgb{0, 255, 7}));
    EXPECT_EQ(Entry(6, 35), (Rgb{35, 220, 7}));
  }
  EXPECT_EQ(Entry(6, 36), (Rgb{36, 219, 7}));
  EXPECT_EQ(Entry(6, 255), (Rgb{255, 0, 7}));
  // The table loaded into is the selected one, so the palette follows without another
  // SetColourTable.
  EXPECT_EQ(Host().red[200], 200);

  LoadLUT(LutPath("missing.lut").c_str());
  EXPECT_EQ(Errors().back(), "Unable to open file  " + LutPath("missing.lut"));
  // Table 4 refuses even the good file that table 6 accepted.
  SetColourTable(4);
  LoadLUT(good.c_str());
  EXPECT_EQ(Errors().back(), "Program error - LoadLUT ColourTableNo=4");
}

TEST_F(ColourTables, SavingWritesTheLowBytesOfTheUserTablesOnly) {
  SetColourTable(2);
  const std::string path = LutPath("saved.lut");
  SaveLUT(path.c_str());
  EXPECT_EQ(Errors(), std::vector<std::string>{"Program error - SaveLUT ColourTableNo=2"});
  // The refused save must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(path));

  SetColourTable(7);
  SaveLUT(path.c_str());
  std::ifstream in(path, std::ios::binary);
  std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 768u);
  EXPECT_EQ(bytes[45], 20);        // red of level 10: 2v
  EXPECT_EQ(bytes[256 + 45], 0);   // green
  EXPECT_EQ(bytes[512 + 45], 10);  // blue: v
  EXPECT_EQ(bytes[256 + 194], 255);

  // What was saved loads back unchanged.
  const ColourTableType before = ::ColourTables[7];
  // The file has one byte per value, so this comparison holds because the table's 16-bit values
  // stay within 255.
  LoadLUT(path.c_str());
  EXPECT_EQ(std::memcmp(&before, &::ColourTables[7], sizeof before), 0);
}

}  // namespace

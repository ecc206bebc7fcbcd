// Acquisition-mode, file-type, overlay-colour and plot-colour conversions.
#include "proc/interface/code_conversions.h"

#include "base/log_file.h"
#include "base/log_test_support.h"

namespace {

// Checks the code conversions against literal tables, so a changed entry fails with the value that
// caused it. The tests call the conversion functions directly, in both directions where a way back
// exists, and then probe values outside the tables. The fixture sets the log file name before a
// test runs, and Reports searches that log, which is how a conversion with a reported error is
// told from a silent one.
class CodeConversions : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    dl_InitLogFileName();
  }
  // Counts over the whole log so far, so an expected number includes the reports of earlier calls
  // in the same test.
  std::size_t Reports(const std::string& text) const {
    return LinesWith(ReadFile("VorlanProc310.log"), "ERROR : Program error - " + text).size();
  }
};

TEST_F(CodeConversions, AcquisitionModesBothWays) {
  const u32 internal[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 51, 71};
  const u32 host[] = {23, 9,  6, 7, 8, 22, 21, 20, 18, 19, 28, 10, 11, 12, 15, 14,
                      25, 29, 4, 0, 3, 1,  2,  13, 5,  17, 30, 31, 25, 26, 34};
  for (std::size_t i = 0; i < std::size(internal); ++i) {
    EXPECT_EQ(AcqMode2Wint(internal[i]), host[i]) << internal[i];
    // Modes 20 and 32 both give host code 25, so the way back can only return one of them, and
    // that is 20.
    if (internal[i] != 32) {
      EXPECT_EQ(Wint2AcqMode(host[i]), internal[i]) << host[i];
    }
  }
  EXPECT_EQ(Wint2AcqMode(25), 20u);
  // Host code 16 is no result of the table above, yet it leads to mode 11, whose own host code is
  // 28.
  EXPECT_EQ(Wint2AcqMode(16), 11u);
  EXPECT_EQ(Reports("AcqMode2Wint"), 0u);

  // Unknown codes fall back to a matching pair: 7 towards the host and 4 back, and mode 4 has host
  // code 7.
  EXPECT_EQ(AcqMode2Wint(0), 7u);
  EXPECT_EQ(AcqMode2Wint(17), 7u);
  EXPECT_EQ(Reports("AcqMode2Wint 17"), 1u);
  EXPECT_EQ(Wint2AcqMode(33), 4u);
  EXPECT_EQ(Reports("Wint2AcqMode 33"), 1u);
}

TEST_F(CodeConversions, OpenFileTypesByExtension) {
  // Case does not matter, and a dot in a directory name starts no extension. Whatever is not
  // recognised, "a..spc" included, gives 2.
  const std::pair<const char*, int> cases[] = {
      {"a.TIF", 2}, {"x\\b.Spc", 3}, {"c.bin", 4}, {"d.BFT", 5},       {"e.asc", 6},  {"f.aft", 7},
      {"g.bmp", 8}, {"h.jpg", 2},    {"noext", 2}, {"dir.x\\file", 2}, {"a..spc", 2}, {"", 2}};
  for (auto [name, type] : cases) EXPECT_EQ(FileExt2OpenType(name), type) << name;
  EXPECT_EQ(FileExt2OpenType(nullptr), 2);
}

TEST_F(CodeConversions, OverlayChoicesAndPlotColours) {
  const i16 entries[] = {16, 17, 18, 21, 22, 23, 26, 27, 30, 32, 7, 8, 9, 10, 12, 13, 12, 14};
  // Entry 12 appears at choices 14 and 16, so a choice cannot be recovered from its entry.
  for (i16 i = 0; i < 18; ++i) EXPECT_EQ(GetColurLUTIndex(i), entries[i]);
  EXPECT_EQ(GetColurLUTIndex(18), 0);
  EXPECT_EQ(GetColurLUTIndex(-1), 0);
  EXPECT_EQ(Reports("GetColurLUTIndex (18)"), 1u);

  // Red is in the lowest byte: (68, 114, 196) becomes 0xC47244.
  auto rgb = [](int r, int g, int b) { return static_cast<u32>(r | g << 8 | b << 16); };
  EXPECT_EQ(GetPlotColour(0), rgb(255, 0, 255));
  EXPECT_EQ(GetPlotColour(1), rgb(68, 114, 196));
  EXPECT_EQ(GetPlotColour(23), rgb(0, 255, 0));
  // Blocks are 23 colours long and start at 1: 24 = 1 + 23 opens block 1, the complement of block
  // 0, and 162 = 1 + 7 x 23 opens block 7, the complement of block 6.
  EXPECT_EQ(GetPlotColour(24), rgb(255 - 68, 255 - 114, 255 - 196));
  EXPECT_EQ(GetPlotColour(47), rgb(114, 196, 68));   // block 2: G, B, R
  EXPECT_EQ(GetPlotColour(93), rgb(196, 68, 114));   // block 4: B, R, G
  EXPECT_EQ(GetPlotColour(139), rgb(68, 196, 114));  // block 6: R, B, G
  EXPECT_EQ(GetPlotColour(162), rgb(255 - 68, 255 - 196, 255 - 114));
  // The cycle is 8 x 23 = 184, so colour 184 is colour 0 again.
  for (int n = 0; n < 184; ++n) EXPECT_EQ(GetPlotColour(n + 184), GetPlotColour(n));
}

}  // namespace
